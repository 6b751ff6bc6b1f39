// Loading the window: every option control from the stored settings, what loading writes, and
// the tab it opens on.
#include "fixture.h"

#include <gtest/gtest.h>

using namespace preferences;
using namespace preferences::test;
using registry::Store;

namespace {

struct LoadCase {
    const char *what;
    std::function<void(Store &)> hive;
    const char *control;
    std::string expected; // a box's value as "0"/"1", a text box's text, a list's rows joined by "\n"
};

std::string Shown(const Control &c)
{
    switch (c.kind) {
    case Kind::CheckBox:
        return std::to_string(c.value);
    case Kind::List: {
        std::string rows;
        for (size_t i = 0; i < c.rows.size(); ++i)
            rows += (i ? "\n" : "") + c.rows[i];
        return rows;
    }
    default:
        return c.text;
    }
}

const char *const GamesRow = "<kst_searchoptions><s s_a_type='2' s_e_type='1' s_progress_bar='1' s_message='0'/>"
                             "<s s_a_type='2' s_e_type='2' s_include='0'/>"
                             "<s s_a_type='5' s_e_type='1' s_include='0'/></kst_searchoptions>";

const LoadCase LoadCases[] = {
    {"account", [](Store &s) { Text(s, RootKey, "Username", "ann@example.org"); }, "txtGeneralAccount", "ann@example.org"},
    {"patch folder", [](Store &s) { Text(s, RootKey, "PatchesPath", "/home/ann/Patches"); }, "txtGeneralPatch",
     "/home/ann/Patches"},
    {"patch folder kept in drive form shows as the Linux folder",
     [](Store &s) { Text(s, RootKey, "PatchesPath", "Z:\\home\\ann\\Patches"); }, "txtGeneralPatch",
     "/home/ann/Patches"},
    {"tooltips off", [](Store &s) { Number(s, RootKey, "EnableTooltips", 0); }, "chkGeneralEnableTooltips", "0"},
    {"tooltips by default", {}, "chkGeneralEnableTooltips", "1"},
    {"reminder as 49", [](Store &s) { Number(s, RootKey, "UpdateReminder", 49); }, "chkGeneralUpdateReminder", "1"},
    {"two folders", [](Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games|D:\\Games"); }, "lstSearchInclude",
     "C:\\Games\nD:\\Games"},
    {"trailing bar adds an empty row", [](Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games|"); },
     "lstSearchInclude", "C:\\Games\n"},
    {"progress bar from the games row", [](Store &s) { Text(s, RootKey, "SearchOptions", GamesRow); },
     "chkSearchProgressBar", "1"},
    {"message from the games row", [](Store &s) { Text(s, RootKey, "SearchOptions", GamesRow); }, "chkSearchMessage", "0"},
    {"demos row", [](Store &s) { Text(s, RootKey, "SearchOptions", GamesRow); }, "chkSearchDemos", "0"},
    {"drivers row", [](Store &s) { Text(s, RootKey, "SearchOptions", GamesRow); }, "chkSearchDrivers", "0"},
    {"not XML: progress off", [](Store &s) { Text(s, RootKey, "SearchOptions", "<broken"); }, "chkSearchProgressBar", "0"},
    {"not XML: message on", [](Store &s) { Text(s, RootKey, "SearchOptions", "<broken"); }, "chkSearchMessage", "1"},
    {"not XML: demos on", [](Store &s) { Text(s, RootKey, "SearchOptions", "<broken"); }, "chkSearchDemos", "1"},
    {"not XML: drivers on", [](Store &s) { Text(s, RootKey, "SearchOptions", "<broken"); }, "chkSearchDrivers", "1"},
    {"message 'yes' is not 1",
     [](Store &s) { Text(s, RootKey, "SearchOptions", "<r><s s_a_type='2' s_e_type='1' s_message='yes'/></r>"); },
     "chkSearchMessage", "0"},
    {"scanner path", [](Store &s) { Text(s, RootKey, "AntiVirusTool", "/usr/bin/clamscan"); },
     "txtPluginsAVToolPath", "/usr/bin/clamscan"},
    {"scanner path kept in drive form shows as the Linux path",
     [](Store &s) { Text(s, RootKey, "AntiVirusTool", "Z:\\usr\\bin\\clamscan"); }, "txtPluginsAVToolPath",
     "/usr/bin/clamscan"},
    {"scanner on without a path", [](Store &s) { Number(s, RootKey, "UseAntiVirus", 1); }, "chkPluginsUseAVTool", "0"},
    {"scanner on with a path",
     [](Store &s) {
         Number(s, RootKey, "UseAntiVirus", 1);
         Text(s, RootKey, "AntiVirusTool", "C:\\FSAV.EXE");
     },
     "chkPluginsUseAVTool", "1"},
    {"auto-login", [](Store &s) { Number(s, RootKey, "AutoLogin", 1); }, "chkStartupLogin", "1"},
    {"introduction by default", {}, "chkStartupScreen", "1"},
    {"latest data", [](Store &s) { Number(s, RootKey, "AutoLatest", 1); }, "chkStartupLatest", "1"},
    {"refresh at start", [](Store &s) { Number(s, RootKey, "AutoRefresh", 1); }, "chkStartupRefresh", "1"},
    {"minimise is family B: 49 is off", [](Store &s) { Number(s, RootKey, "Minimise", 49); }, "chkStartupMinimise", "0"},
    {"tray", [](Store &s) {
         Number(s, AutomationKey, "SystemTray", 1);
         Number(s, RootKey, "AutoLogin", 1);
     }, "chkAutoSystemTray", "1"},
    {"check data off", [](Store &s) { Number(s, AutomationKey, "CheckForUpdates", 0); }, "chkAutoCheckData", "0"},
    {"period", [](Store &s) { Number(s, AutomationKey, "UpdatePeriod", 6); }, "txtAutoUpdatePeriod", "6"},
    {"hours", [](Store &s) { Text(s, AutomationKey, "UpdatePeriodUnits", "Hour(s)"); }, "cboAutoUpdatePeriodUnits",
     "Hour(s)"},
    {"units 'd' show as one day",
     [](Store &s) {
         Text(s, AutomationKey, "UpdatePeriodUnits", "d");
         Number(s, AutomationKey, "UpdatePeriod", 5);
     },
     "txtAutoUpdatePeriod", "1"},
    {"units 'd' select days", [](Store &s) { Text(s, AutomationKey, "UpdatePeriodUnits", "d"); },
     "cboAutoUpdatePeriodUnits", "Day(s)"},
    {"download off", [](Store &s) { Number(s, AutomationKey, "DownloadUpdates", 0); }, "chkAutoDownloadData", "0"},
    {"last check n/a", {}, "lblAutoLastCheck", "n/a"},
    {"last data n/a without application data", {}, "lblAutoLastData", "n/a"},
    {"refresh after data: the stored value stands over the tray rule",
     [](Store &s) {
         Number(s, AutomationKey, "SystemTray", 1);
         Number(s, RootKey, "AutoLogin", 1);
         Number(s, AutomationKey, "AutoRefresh", 0);
     },
     "chkAutoRefresh", "0"},
    {"auto-dial", [](Store &s) { Number(s, ConnectionKey, "AutoDial", 1); }, "chkConnectionAutoDial", "1"},
};

} // namespace

TEST(Loading, EachSettingShowsInItsControl)
{
    for (const LoadCase &c : LoadCases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.hive);
        f.P().Form_Load();
        EXPECT_EQ(Shown(f.C(c.control)), c.expected);
        EXPECT_FALSE(f.P().fUnsavedChanges);
        EXPECT_FALSE(f.P().fRestartNeeded);
    }
}

TEST(Loading, DatesShowInTheDisplayFormat)
{
    Fixture f([](Store &s) {
        Text(s, AutomationKey, "LastCheck", "2024-03-06 09:05:00");
        Text(s, AutomationKey, "NextCheck", "soon");
    });
    f.desktop.locale[Kestrune::LocaleShortDate] = "dd/MM/yyyy";
    f.desktop.locale[Kestrune::LocaleTimeFormat] = "HH:mm:ss";
    f.P().Form_Load();
    EXPECT_EQ(f.C("lblAutoLastCheck").text, "06/03/2024 09:05:00");
    EXPECT_EQ(f.C("lblAutoNextCheck").text, "soon") << "a text that is no date shows unchanged";
}

TEST(Loading, OpensOnSearchWithoutFoldersElseOnGeneral)
{
    Fixture empty;
    empty.P().Form_Load();
    EXPECT_EQ(empty.P().intCurrentTab, 2);
    EXPECT_TRUE(empty.C("txtSearchInfo").visible);
    EXPECT_TRUE(empty.C("lstSearchInclude").visible);
    EXPECT_EQ(empty.C("picTabs").picture, "swpTabSearch");

    Fixture one([](Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games"); });
    one.P().Form_Load();
    EXPECT_EQ(one.P().intCurrentTab, 1);
    EXPECT_TRUE(one.C("txtGeneralAccount").visible);
    EXPECT_FALSE(one.C("lstSearchInclude").visible);
}

TEST(Loading, StartupDataOptionsTurnTheIntroductionOffAtOnce)
{
    Fixture f([](Store &s) {
        Number(s, RootKey, "AutoLatest", 1);
        Number(s, RootKey, "StartScreen", 1);
    });
    f.P().Form_Load();
    EXPECT_FALSE(f.Settings().StartupScreen()) << "written while loading, before any Apply";
    EXPECT_EQ(f.C("chkStartupScreen").value, 0);
    EXPECT_FALSE(f.C("chkStartupScreen").enabled);
    EXPECT_TRUE(f.C("lblStartupScreen").enabled);
}

TEST(Loading, TrayWithoutAutoLoginAsksOnceAndLeavesNoMark)
{
    for (const int32_t answer : {kit::AnswerYes, kit::AnswerNo}) {
        SCOPED_TRACE(answer);
        Fixture f([](Store &s) { Number(s, AutomationKey, "SystemTray", 1); });
        f.dialogs.answers = {answer};
        f.P().Form_Load();
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_TRUE(f.dialogs.shown[0].starts_with("?To use the system tray features"));
        EXPECT_EQ(f.dialogs.owners[0], 42);
        EXPECT_FALSE(f.P().fUnsavedChanges);
        EXPECT_EQ(f.C("chkStartupLogin").value, answer == kit::AnswerYes ? 1 : 0);
        EXPECT_EQ(f.C("chkAutoSystemTray").value, answer == kit::AnswerYes ? 1 : 0);
        EXPECT_EQ(f.C("chkStartupMinimise").enabled, answer == kit::AnswerYes);
        EXPECT_EQ(f.C("txtAutoUpdatePeriod").enabled, answer == kit::AnswerYes) << "check data is on by default";
        EXPECT_TRUE(f.Settings().AutoSystemTray()) << "the settings wait for Apply";
        EXPECT_FALSE(f.Settings().StartupLogin());
    }
}

TEST(Loading, TooltipsFollowTheStoredSettingNotTheBox)
{
    Fixture on;
    const auto tips = on.P().Tooltips();
    ASSERT_EQ(tips.size(), 24u);
    EXPECT_EQ(tips[0], (std::pair<std::string, std::string>{"butCheckVersion",
                                                             "Check for the latest\r\nversion of Kestrune"}));
    EXPECT_EQ(tips[3].second, tips[2].second) << "the patch panel shares the patch button's tip";

    Fixture off([](Store &s) { Number(s, RootKey, "EnableTooltips", 0); });
    off.P().Form_Load();
    off.P().BoxClicked("chkGeneralEnableTooltips");
    EXPECT_TRUE(off.P().Tooltips().empty());
}

TEST(Loading, ComposedCaptionsAndTheScannerTable)
{
    Fixture f;
    f.P().Form_Load();
    EXPECT_EQ(f.C("lblGeneralEnableTooltips").text, "Enable Tooltips (Requires re-start of Kestrune)");
    EXPECT_EQ(f.C("lblGeneralUpdateReminder").text, "Remind me about Kestrune updates");
    ASSERT_GE(f.P().AVTools.size(), 2u);
    EXPECT_EQ(f.P().AVTools[0].executable, "FSAV.EXE");
    EXPECT_EQ(f.P().AVTools[0].product, "F-Secure");
    EXPECT_EQ(f.P().AVTools[1].executable, "NAVW32.EXE");
    EXPECT_EQ(f.P().AVTools[1].product, "Norton AntiVirus");
}
