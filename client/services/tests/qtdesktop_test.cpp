#include "services/qtdesktop.h"

#include "fakes.h"
#include "services/basgeneral.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

namespace Kestrune {
namespace {

class QtWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "services_tests";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives for the test program
        }
    }
};

TEST_F(QtWindows, OwnedWindowsCountAndLeadToTheMainWindow)
{
    QWidget main;
    QDialog message(&main);
    QDialog hidden(&main);
    QDialog nested(&message);
    QWidget other;
    main.show();
    message.show();
    nested.show();
    other.show();

    QtDesktop desktop;
    Client *clientPointer = nullptr;
    testing::FakeDialogs dialogs(clientPointer);
    Client client(desktop, dialogs, "/nonexistent");
    clientPointer = &client;
    client.hWndMain = HandleOf(&main);

    EXPECT_EQ(CountChildWindows(client, HandleOf(&main)), 1) << "the message window; hidden and nested do not count";
    EXPECT_EQ(CountChildWindows(client, HandleOf(&message)), 1);

    QApplication::setActiveWindow(&nested);
    EXPECT_EQ(desktop.ForegroundWindow(), HandleOf(&nested));
    EXPECT_EQ(GetCurrentAppWindow(client), HandleOf(&main));
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(GetCurrentAppWindow(client), -1);
}

} // namespace
} // namespace Kestrune
