// The window on screen: the layout table at both display factors, and the controls mirroring
// the logic (offscreen).
#include "fakehost.h"
#include "fixture.h"

#include "preferences/frmpreferences.h"

#include "kit/picturebutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace preferences;
using namespace preferences::test;

namespace {

void EnsureApplication()
{
    if (QApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "preferences_tests";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the test program
    }
}

// The kit's recording host, without an account.
class TestHost final : public FakeHost {
public:
    TestHost()
    {
        username.clear();
        password.clear();
    }
};

} // namespace

TEST(Window, LayoutTableAtBothFactors)
{
    EnsureApplication();
    for (const double factor : {1.0, 0.8}) {
        SCOPED_TRACE(factor);
        Fixture f([&](registry::Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games"); });
        TestHost host;
        host.factor = factor;
        frmPreferences window(host, f.P(), nullptr);
        window.Load();
        const kit::FormLayout &layout = window.Layout();
        EXPECT_DOUBLE_EQ(layout.width, 8445 * factor);
        EXPECT_DOUBLE_EQ(layout.height, 5385 * factor);
        for (const LayoutRow &row : LayoutTable()) {
            SCOPED_TRACE(std::string(row.name));
            const kit::FormControl *control = layout.Find(row.name);
            ASSERT_NE(control, nullptr);
            EXPECT_DOUBLE_EQ(*control->left, row.left * factor);
            EXPECT_DOUBLE_EQ(*control->top, row.top * factor);
            EXPECT_DOUBLE_EQ(*control->width, row.width * factor);
            if (row.height)
                EXPECT_DOUBLE_EQ(*control->height, *row.height * factor);
            else
                EXPECT_FALSE(control->height) << "the drop-down list keeps its font's height";
            if (control->fontSize) {
                EXPECT_DOUBLE_EQ(*control->fontSize, (row.name == "txtPluginsAVToolPath" ? 6.75 : 8.25) * factor);
            }
        }
        if (factor == 0.8) {
            const kit::FormControl *strip = layout.Find("picTabs");
            EXPECT_DOUBLE_EQ(*strip->left, 180);
            EXPECT_DOUBLE_EQ(*strip->top, 108);
            EXPECT_DOUBLE_EQ(*strip->width, 3780);
            EXPECT_DOUBLE_EQ(*strip->height, 276);
        }
        EXPECT_EQ(window.Control("lstSearchInclude")->parentWidget(), window.Control("mskSearchPaths"));
        EXPECT_EQ(window.Control("chkAutoSystemTray")->parentWidget(), window.Control("fraAdvancedSysTray"));
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        window.Unload();
    }
}

TEST(Window, ControlsMirrorTheLogic)
{
    EnsureApplication();
    Fixture f([](registry::Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games|D:\\Games"); });
    TestHost host;
    frmPreferences window(host, f.P(), nullptr);
    window.Load();
    window.show();

    auto *list = static_cast<QListWidget *>(window.Control("lstSearchInclude"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "D:\\Games");
    EXPECT_TRUE(window.Control("txtGeneralAccount")->isVisible()) << "opens on General";
    EXPECT_FALSE(window.Control("lstSearchInclude")->isVisible());

    f.P().tmrMain_Timer(true, "butClose");
    window.Sync();
    EXPECT_TRUE(static_cast<kit::PictureButton *>(window.Control("butClose"))->ShowsOver());
    EXPECT_FALSE(static_cast<kit::PictureButton *>(window.Control("butApply"))->ShowsOver());

    // A release over "SEARCH" in the strip (pixels) shows the Search tab.
    window.TabStripMouseUp(Qt::LeftButton, QPointF(1000 / 15.0, 200 / 15.0));
    EXPECT_EQ(f.P().intCurrentTab, 2);
    EXPECT_TRUE(window.Control("lstSearchInclude")->isVisible());
    EXPECT_FALSE(window.Control("txtGeneralAccount")->isVisible());

    // A user's click on a box runs its handler once.
    auto *box = static_cast<QCheckBox *>(window.Control("chkSearchDemos"));
    const bool before = box->isChecked();
    box->click();
    EXPECT_EQ(box->isChecked(), !before);
    EXPECT_EQ(f.C("chkSearchDemos").value, before ? 0 : 1);
    EXPECT_TRUE(f.P().fUnsavedChanges);
    window.Unload();
}

TEST(Window, ShowsLinuxPaths)
{
    EnsureApplication();
    struct Case {
        const char *what;
        const char *value; // what the setting holds
        const char *setting;
        const char *control;
        const char *shown;
    } cases[] = {
        {"patch folder in drive form", "Z:\\home\\ann\\Patches", "PatchesPath", "txtGeneralPatch", "/home/ann/Patches"},
        {"patch folder as chosen", "/home/ann/Patches", "PatchesPath", "txtGeneralPatch", "/home/ann/Patches"},
        {"scanner in drive form", "Z:\\usr\\bin\\clamscan", "AntiVirusTool", "txtPluginsAVToolPath", "/usr/bin/clamscan"},
        {"search folder", "Z:\\mnt\\games", "SearchPath", "lstSearchInclude", "/mnt/games"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f([&](registry::Store &s) {
            Text(s, RootKey, "SearchPath", "Z:\\srv");
            Text(s, RootKey, c.setting, c.value);
        });
        TestHost host;
        frmPreferences window(host, f.P(), nullptr);
        window.Load();
        QWidget *control = window.Control(c.control);
        QString shown;
        if (auto *list = qobject_cast<QListWidget *>(control))
            shown = list->count() > 0 ? list->item(0)->text() : QString();
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(control))
            shown = edit->toPlainText();
        else
            shown = control->property("text").toString();
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_FALSE(shown.contains('\\')) << "no drive-form path is shown";
        window.Unload();
    }
    // The search keeps its folders as stored: showing them changes nothing.
    Fixture f([](registry::Store &s) { Text(s, RootKey, "SearchPath", "Z:\\mnt\\games|Z:\\srv"); });
    TestHost host;
    frmPreferences window(host, f.P(), nullptr);
    window.Load();
    f.P().butApply_Click();
    EXPECT_EQ(f.Settings().SearchPath(), "Z:\\mnt\\games|Z:\\srv");
    window.Unload();
}
