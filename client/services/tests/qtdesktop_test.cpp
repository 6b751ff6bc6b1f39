#include "services/qtdesktop.h"

#include "services/testsupport/fakes.h"
#include "logger/eventlogger.h"
#include "services/basgeneral.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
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
    test::FakeDialogs dialogs;
    Client client(desktop, dialogs, "/nonexistent");
    test::FakeMainWindow mainWindow(HandleOf(&main));
    client.Program().SetMainWindow(&mainWindow);

    EXPECT_EQ(CountChildWindows(client, HandleOf(&main)), 1) << "the message window; hidden and nested do not count";
    EXPECT_EQ(CountChildWindows(client, HandleOf(&message)), 1);

    QApplication::setActiveWindow(&nested);
    EXPECT_EQ(desktop.ForegroundWindow(), HandleOf(&nested));
    EXPECT_EQ(GetCurrentAppWindow(client), HandleOf(&main));
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(GetCurrentAppWindow(client), -1);
}

// The desktop's own boxes (an object that cannot be made, the error entry's question) come in the
// product's look, never the bare desktop box; the answer still comes back as the button pressed.
TEST_F(QtWindows, TheDesktopsBoxesWearTheProductsLook)
{
    QtDesktop desktop;
    std::vector<std::string> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box != nullptr && box->isVisible()) {
                seen.push_back(box->objectName().toStdString() + (box->styleSheet().isEmpty() ? " unstyled" : ""));
                if (QAbstractButton *retry = box->button(QMessageBox::Ignore))
                    retry->click();
                else
                    box->accept();
            }
    });
    answer.start(20);
    desktop.ShowErrorMessage("Unable to create an instance of the settings", "Kestrune");
    const logger::Report report{1, "server said no", 1, "Kestrune Client", "frmMain", "butLogin_Click", ""};
    EXPECT_EQ(desktop.AskErrorAction(report), logger::ActionGoOn);
    EXPECT_EQ(seen, (std::vector<std::string>{"kstMessageBox", "kstMessageBox"}));
}

} // namespace
} // namespace Kestrune
