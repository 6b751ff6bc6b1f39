// The tab pages: which controls each tab shows, the strip's hit test, and the hover poll.
#include "fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace preferences;
using namespace preferences::test;
using registry::Store;

namespace {

std::set<std::string> VisibleOptions(Fixture &f)
{
    std::set<std::string> shown;
    for (std::string_view name : HideOrder())
        if (f.C(name).visible)
            shown.insert(std::string(name));
    return shown;
}

std::set<std::string> Names(std::initializer_list<const char *> names) { return {names.begin(), names.end()}; }

struct TabCase {
    int16_t tab;
    const char *searchPath;
    std::set<std::string> expected;
    const char *strip;
};

} // namespace

TEST(Tabs, EachTabShowsExactlyItsControls)
{
    const TabCase cases[] = {
        {1, "C:\\Games",
         Names({"picBoxAccount", "lblGeneralAccount", "txtGeneralAccount", "butGeneralSendDetails", "butGeneralAccount",
                "picPatchPath", "txtGeneralPatch", "butGeneralPatch", "chkGeneralEnableTooltips",
                "lblGeneralEnableTooltips", "chkGeneralUpdateReminder", "lblGeneralUpdateReminder",
                "butGeneralResetDownloadFolder"}),
         "swpTabGeneral"},
        {2, "",
         Names({"picSearchPaths", "lstSearchInclude", "mskSearchPaths", "butSearchAddPath", "butSearchRemovePath",
                "txtSearchInfo", "chkSearchMessage", "lblSearchMessage", "chkSearchProgressBar",
                "lblSearchProgressBar", "chkSearchDemos", "lblSearchDemos", "chkSearchDrivers", "lblSearchDrivers",
                "butSearchAutoTrack", "butSearchAutoManage"}),
         "swpTabSearch"},
        {2, "C:\\Games",
         Names({"picSearchPaths", "lstSearchInclude", "mskSearchPaths", "butSearchAddPath", "butSearchRemovePath",
                "chkSearchMessage", "lblSearchMessage", "chkSearchProgressBar", "lblSearchProgressBar",
                "chkSearchDemos", "lblSearchDemos", "chkSearchDrivers", "lblSearchDrivers", "butSearchAutoTrack",
                "butSearchAutoManage"}),
         "swpTabSearch"},
        {3, "C:\\Games",
         Names({"chkPluginsUseAVTool", "butPluginsAV", "picBoxAntiV", "lblPluginsAVFolder", "txtPluginsAVToolPath",
                "picAVLogo"}),
         "swpTabPlugins"},
        {4, "C:\\Games",
         Names({"chkStartupScreen", "lblStartupScreen", "chkStartupLogin", "lblStartupLogin", "chkStartupLatest",
                "lblStartupLatest", "chkStartupRefresh", "lblStartupRefresh", "chkStartupMinimise",
                "lblStartupMinimise"}),
         "swpTabStartup"},
        {5, "C:\\Games",
         Names({"fraAdvancedSysTray", "chkAutoSystemTray", "lblAutoSystemTray", "chkAutoCheckData", "lblAutoCheckData",
                "lblAutoCheckPeriod", "txtAutoUpdatePeriod", "cboAutoUpdatePeriodUnits", "chkAutoDownloadData",
                "lblAutoDownloadData", "lblAutoLastDataLabel", "lblAutoLastData", "lblAutoLastCheckLabel",
                "lblAutoLastCheck", "lblAutoNextCheckLabel", "lblAutoNextCheck", "chkAutoRefresh", "lblAutoRefresh",
                "chkConnectionAutoDial", "lblConnectionAutoDial", "butMasterReset"}),
         "swpTabAdvanced"},
        {0, "C:\\Games", {}, "swpTabGeneral"},
        {6, "C:\\Games", {}, "swpTabGeneral"},
    };
    for (const TabCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "tab " << c.tab << " search path '" << c.searchPath << "'");
        Fixture f([&](Store &s) { Text(s, RootKey, "SearchPath", c.searchPath); });
        f.P().Form_Load();
        f.P().DisplayGraphics(1);
        f.P().DisplayGraphics(c.tab);
        EXPECT_EQ(VisibleOptions(f), c.expected);
        EXPECT_EQ(f.C("picTabs").picture, c.strip);
        for (const char *always : {"picTabs", "lblStatus", "butCheckVersion", "butApply", "butClose"})
            EXPECT_TRUE(f.C(always).visible) << always;
    }
}

TEST(Tabs, PluginsTabShowsTheLogoOfTheToolInThePath)
{
    struct Case {
        const char *path;
        const char *logo;
        int16_t box;
    } cases[] = {
        {"C:\\Tools\\FSAV.EXE", "swpAVLogoFSecure", 1},
        {"C:\\Tools\\NAVW32.EXE", "swpAVLogoNAV", 1},
        {"Z:\\usr\\bin\\clamscan", "swpAVLogoClamAV", 1},
        {"C:\\Tools\\fsav.exe", "", 0}, // the upper-case name only
        {"/opt/tools/fsav.exe", "swpAVLogoFSecure", 1}, // a Linux path names the file as it is
        {"/usr/bin/clamscan", "swpAVLogoClamAV", 1},
        {"/opt/tools/scan", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Fixture f([&](Store &s) {
            Text(s, RootKey, "SearchPath", "C:\\Games");
            Text(s, RootKey, "AntiVirusTool", c.path);
            Number(s, RootKey, "UseAntiVirus", 1);
        });
        f.P().Form_Load();
        f.P().DisplayGraphics(3);
        EXPECT_EQ(f.C("picAVLogo").picture, c.logo);
        EXPECT_TRUE(f.C("picAVLogo").visible);
        EXPECT_EQ(f.C("chkPluginsUseAVTool").value, c.box);
        EXPECT_EQ(f.P().fUnsavedChanges, c.box == 0) << "unticking marks the window";
    }
}

namespace {

struct HitCase {
    double factor;
    int16_t button;
    double x, y;
    int16_t expectedTab; // 0: nothing redrawn
};

} // namespace

TEST(Tabs, StripHitTest)
{
    const HitCase cases[] = {
        {1.0, 1, 885, 200, 1},   {1.0, 1, 886, 200, 2},   {1.0, 1, 885.5, 200, 3}, {1.0, 1, 1785, 90, 2},
        {1.0, 1, 2000, 345, 3},  {1.0, 1, 3000, 200, 4},  {1.0, 1, 4710, 200, 5},  {1.0, 1, 4711, 200, 3},
        {1.0, 1, 100, 89, 0},    {1.0, 1, 100, 346, 0},   {1.0, 2, 100, 200, 0},   {1.0, 1, -1, 200, 3},
        {0.8, 1, 708, 160, 1},   {0.8, 1, 709, 160, 2},   {0.8, 1, 100, 71, 0},    {0.8, 1, 100, 72, 1},
    };
    for (const HitCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "factor " << c.factor << " button " << c.button << " at " << c.x << ","
                                        << c.y);
        Fixture f([&](Store &s) {
            Text(s, RootKey, "SearchPath", "C:\\Games");
            s.Write(registry::Hive::CurrentUser, "Control Panel\\Desktop\\WindowMetrics", "AppliedDPI",
                    registry::Value(uint32_t(std::lround(96 / c.factor))));
        });
        f.P().Form_Load();
        f.P().intCurrentTab = 3;
        f.P().DisplayGraphics(3);
        f.C("picTabs").picture = "untouched";
        f.P().picTabs_MouseUp(c.button, 0, c.x, c.y);
        if (c.expectedTab == 0) {
            EXPECT_EQ(f.C("picTabs").picture, "untouched");
            EXPECT_EQ(f.P().intCurrentTab, 3);
        } else {
            EXPECT_EQ(f.P().intCurrentTab, c.expectedTab);
            EXPECT_EQ(f.C("picTabs").picture, TabPicture(c.expectedTab));
        }
    }
}

TEST(Tabs, HoverShowsTheOverPictureAndTheHand)
{
    Fixture f;
    f.P().Form_Load();
    f.P().tmrMain_Timer(false, "butClose");
    EXPECT_EQ(f.C("butClose").picture, "") << "no tick while the window is hidden";

    f.P().tmrMain_Timer(true, "butClose");
    EXPECT_EQ(f.C("butClose").picture, "swpCloseOver");
    EXPECT_EQ(f.C("butApply").picture, "swpApplyDefault");
    EXPECT_EQ(f.C("butMasterReset").picture, "swpMasterResetDefault") << "hidden buttons get a picture too";
    EXPECT_EQ(f.P().MousePointer, PointerHand);

    f.P().tmrMain_Timer(true, "picTabs");
    EXPECT_EQ(f.C("butClose").picture, "swpCloseDefault");
    EXPECT_EQ(f.P().MousePointer, PointerHand);

    f.P().tmrMain_Timer(true, "");
    EXPECT_EQ(f.P().MousePointer, PointerDefault);
}

TEST(Tabs, OutlinePoints)
{
    EXPECT_EQ(GP0X(0), 5);
    EXPECT_EQ(GP0Y(3), 353);
    EXPECT_EQ(GP0X(8), 0);
    EXPECT_EQ(GP0Y(-1), 0);
}
