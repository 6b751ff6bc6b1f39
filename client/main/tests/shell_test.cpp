// The main window's logic: the load, the screens, the status line, the legend and the hover tick.
#include "main/testsupport/fakekit.h"

#include "main/dataupdate.h"
#include "main/mainshell.h"
#include "main/maintray.h"
#include "main/screens.h"
#include "main/searchrun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

class ShellTest : public ::testing::Test {
protected:
    std::set<std::string> ShownAfter(int32_t screen)
    {
        shell.DisplayGraphics(screen);
        return view.Shown();
    }

    FakeHost host;
    FakeView view;
    MainShell shell{host, view};
};

TEST_F(ShellTest, LoadShowsTheIntroductionWhenTheStartupScreenIsOn)
{
    host.startupScreen = true;
    shell.Form_Load();
    EXPECT_EQ(shell.intScreen, ScreenIntroduction);
    EXPECT_EQ(shell.intView, ScreenGamesView);
    EXPECT_TRUE(view.IsVisible("picIntroduction"));
    EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_FALSE(shell.fBusy);
    EXPECT_FALSE(shell.fAutomatedRun);
    EXPECT_TRUE(view.keyPreview);
    EXPECT_TRUE(shell.Search().Loaded());
    EXPECT_TRUE(shell.Update().Loaded());
    EXPECT_THAT(host.kit.errors, IsEmpty());
}

TEST_F(ShellTest, LoadShowsTheGamesViewWhenTheStartupScreenIsOff)
{
    host.startupScreen = false;
    shell.Form_Load();
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
    EXPECT_EQ(shell.intView, ScreenGamesView);
    EXPECT_THAT(view.main.calls, ElementsAre("Stop", "Navigate2 C:\\Data\\gamedata.xml"));
    EXPECT_TRUE(view.IsVisible("picBoxBrowser"));
    EXPECT_TRUE(view.IsVisible("banGames"));
    // The template lists were filled and the games view's template chosen without a navigation.
    EXPECT_THAT(view.lists["cboXSLT(0)"], ElementsAre("My Games", "Version Management Console"));
    EXPECT_THAT(view.lists["cboXSLT(1)"], ElementsAre("My Drivers", "Version Management Console"));
    EXPECT_TRUE(view.IsVisible("picLegend_MyGames"));
}

TEST_F(ShellTest, LoadBuildsTheTrayBeforeTheWindowShows)
{
    host.autoSystemTray = true;
    shell.Form_Load();
    EXPECT_THAT(host.log, ElementsAre("CreateSystemMenu 0 0", "SysTray", "TrayIcon /share/KS.ico",
                                      "TrayTip Kestrune v1.8", "InTray on"));
    EXPECT_TRUE(shell.InTray());
}

TEST_F(ShellTest, MissingPatchDriveShowsTheErrorWindowAndCreatesNothing)
{
    host.patchPath = "Q:\\Patches";
    shell.Form_Load();
    ASSERT_EQ(view.errorWindows.size(), 1u);
    EXPECT_EQ(view.errorWindows[0],
              "Error|The drive containing your patches folder 'Q:\\Patches' cannot be found.\r\n\r\nPlease select "
              "another location from within 'Preferences' or reconnect the drive.");
    EXPECT_THAT(host.created, IsEmpty());
    // The load went on to the first screen.
    EXPECT_EQ(shell.intScreen, ScreenIntroduction);
}

TEST_F(ShellTest, EmptyPatchPathHasNoDrive)
{
    host.patchPath.clear();
    shell.Form_Load();
    ASSERT_EQ(view.errorWindows.size(), 1u);
    EXPECT_THAT(view.errorWindows[0], ::testing::HasSubstr("patches folder '' cannot"));
    EXPECT_THAT(host.created, IsEmpty());
}

TEST_F(ShellTest, MissingFoldersAreCreatedLastLevelOnly)
{
    host.folders = {"C:\\Kestrune"};
    shell.Form_Load();
    EXPECT_THAT(host.created, ElementsAre("C:\\Kestrune\\Data", "C:\\Kestrune\\Patches"));
    EXPECT_THAT(view.errorWindows, IsEmpty());

    // A patch folder whose parent is missing too: the error entry hears of it and the load goes on.
    FakeHost deep;
    FakeView deepView;
    deep.patchPath = "C:\\Missing\\Patches";
    MainShell deepShell(deep, deepView);
    deepShell.Form_Load();
    EXPECT_THAT(deep.created, IsEmpty());
    ASSERT_EQ(deep.kit.errors.size(), 1u);
    EXPECT_EQ(deep.kit.errors[0], "frmMain.Form_Load: Path not found");
    EXPECT_EQ(deepShell.intScreen, ScreenIntroduction);
}

TEST_F(ShellTest, TooltipsOnlyWhenEnabled)
{
    shell.Form_Load();
    ASSERT_EQ(view.tips.size(), 20u);
    EXPECT_EQ(view.tips[0], std::make_pair(std::string("butLogin"), std::string("Log onto the Kestrune server")));
    EXPECT_EQ(view.tips[1].second, "Download the latest game and patch info\r\nfrom the Kestrune servers");
    EXPECT_EQ(view.tips[19], std::make_pair(std::string("butBrowserEmail"), std::string("e-mail Brindlecote Software")));

    FakeHost quiet;
    quiet.tooltips = false;
    FakeView quietView;
    MainShell(quiet, quietView).Form_Load();
    EXPECT_THAT(quietView.tips, IsEmpty());
}

TEST_F(ShellTest, UnloadReleasesInOrder)
{
    shell.Form_Load();
    host.log.clear();
    shell.Form_Unload();
    EXPECT_THAT(view.log, ElementsAre("ReleaseRegion"));
    EXPECT_THAT(host.log, ElementsAre("DestroySystemMenu", "tray gone"));
    EXPECT_FALSE(shell.Search().Loaded());
    EXPECT_FALSE(shell.Update().Loaded());
    EXPECT_EQ(shell.Tray().kstSysTray, nullptr);
}

struct ScreenCase {
    int32_t screen;
    int16_t fromScreen;
    const char *skin;
    const char *tab;
    std::vector<std::string> shown;
};

class ScreenTable : public ShellTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenTable, ShowsItsControls)
{
    const ScreenCase &c = GetParam();
    host.kit.skin = c.skin;
    shell.DisplayGraphics(c.fromScreen);
    view.pictures.erase("picTabs");
    EXPECT_THAT(ShownAfter(c.screen), UnorderedElementsAreArray(c.shown));
    EXPECT_EQ(view.pictures.contains("picTabs") ? view.pictures["picTabs"] : "", c.tab);
}

const ScreenCase ScreenCases[] = {
    {1, 5, "0", "swpTabBlank",
     {"chkStartupScreen", "lblStartupScreen", "picIntroduction", "butSignUp", "butLogin", "butGetLatest",
      "butGamesSearch", "butGamesRefresh", "butPreferences"}},
    {2, 5, "0", "swpTabBlank",
     {"butLogin", "butGetLatest", "butGamesSearch", "butGamesRefresh", "butPreferences", "picBoxGetLatest",
      "picStatus", "lblStatus"}},
    {3, 6, "0", "swpTabBlank",
     {"picBoxSearchStatus", "PicBoxSearchResults", "mskBoxSearchResults", "PicBoxSearchList", "mskBoxSearchList",
      "picBoxSearchPath", "lstCompareList", "lstSearchResults", "lblSearchStatus", "butCancel", "lblSearchingCount",
      "lblFoundCount", "lblCompareType", "lblResultsType", "butLogin", "butGetLatest", "butDriversSearch",
      "butDriversRefresh", "butPreferences"}},
    {4, 1, "0", "swpTabBlank",
     {"picBoxSearchStatus", "PicBoxSearchResults", "mskBoxSearchResults", "PicBoxSearchList", "mskBoxSearchList",
      "picBoxSearchPath", "lstCompareList", "lstSearchResults", "lblSearchStatus", "butCancel", "lblSearchingCount",
      "lblFoundCount", "lblCompareType", "lblResultsType", "butLogin", "butGetLatest", "butGamesSearch",
      "butGamesRefresh", "butPreferences"}},
    {5, 1, "0", "swpTabGames",
     {"butLogin", "butGetLatest", "butGamesSearch", "butGamesRefresh", "butPreferences", "picBoxBrowser",
      "picStatus", "lblStatus", "cboXSLT(0)", "banGames"}},
    {6, 1, "0", "swpTabDrivers",
     {"butLogin", "butGetLatest", "butDriversSearch", "butDriversRefresh", "butPreferences", "picBoxBrowser",
      "picStatus", "lblStatus", "cboXSLT(1)", "banDrivers", "butKovexLink"}},
    {6, 1, "opla001", "swpTabDrivers",
     {"butLogin", "butGetLatest", "butDriversSearch", "butDriversRefresh", "butPreferences", "picBoxBrowser",
      "picStatus", "lblStatus", "cboXSLT(1)", "banDrivers"}},
    {6, 1, "KVX001", "swpTabDrivers",
     {"butLogin", "butGetLatest", "butDriversSearch", "butDriversRefresh", "butPreferences", "picBoxBrowser",
      "picStatus", "lblStatus", "cboXSLT(1)", "banDrivers", "butKovexLink"}},
    {7, 5, "0", "swpTabDownloads",
     {"butBrowserDemos", "butBrowserOther", "butBrowserRefresh", "butBrowserBack", "butBrowserFwd", "butBrowserHome",
      "butBrowserAccount", "butBrowserEmail", "picBoxBrowser", "banDownloads"}},
    {8, 5, "0", "swpTabNews",
     {"butBrowserRefresh", "butBrowserBack", "butBrowserFwd", "butBrowserHome", "butBrowserNews", "butBrowserForums",
      "butBrowserSupported", "butBrowserLaunch", "butBrowserAccount", "butBrowserEmail", "picBoxBrowser",
      "picStatus", "lblStatus", "banNews"}},
    {9, 5, "0", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTable, ::testing::ValuesIn(ScreenCases));

TEST_F(ShellTest, ScreenNumbersMoveIntoTheView)
{
    shell.DisplayGraphics(6);
    shell.DisplayGraphics(3);
    EXPECT_EQ(shell.intView, 6);
    EXPECT_TRUE(view.IsVisible("butDriversSearch"));
    // Showing the search screen again makes it its own view: the games buttons.
    shell.DisplayGraphics(3);
    EXPECT_EQ(shell.intView, 3);
    EXPECT_TRUE(view.IsVisible("butGamesSearch"));
    EXPECT_FALSE(view.IsVisible("butDriversSearch"));

    // Zero or below changes neither number and shows no screen control.
    shell.DisplayGraphics(0);
    EXPECT_EQ(shell.intScreen, 3);
    EXPECT_EQ(shell.intView, 3);
    EXPECT_THAT(view.Shown(), IsEmpty());
    shell.DisplayGraphics(-4);
    EXPECT_EQ(shell.intScreen, 3);

    // Above 8: stored, and nothing shown.
    shell.DisplayGraphics(12);
    EXPECT_EQ(shell.intScreen, 12);
    EXPECT_EQ(shell.intView, 3);
    EXPECT_THAT(view.Shown(), IsEmpty());
}

TEST_F(ShellTest, StatusLineTellsTheConnection)
{
    struct Case {
        int32_t session;
        std::string user;
        std::string text;
        int32_t colour;
    };
    const Case cases[] = {
        {0, "alice@example.com", "Offline", 102},
        {-3, "alice@example.com", "Offline", 102},
        {1, "alice@example.com", "Online - 'alice@example.com' connected to login.kestrune.example", 0},
        {77, "", "Online - '' connected to login.kestrune.example", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.session);
        host.sessionID = c.session;
        host.username = c.user;
        shell.DisplayGraphics(7); // the text is written where the status line is hidden too
        EXPECT_EQ(view.captions["lblStatus"], c.text);
        EXPECT_EQ(view.colours["lblStatus"], c.colour);
        EXPECT_FALSE(view.IsVisible("lblStatus"));
    }
}

TEST_F(ShellTest, AntiVirusBadge)
{
    struct Case {
        bool use;
        const char *path;
        bool badge;
    };
    const Case cases[] = {
        {true, "/opt/fsav/bin/FSAV.exe", true},   {true, "C:\\FSAV Tools\\scan.exe", true},
        {true, "/opt/f-secure/fsav.exe", true}, // a Linux path keeps the file's own case
        {true, "C:\\Tools\\fsav.exe", false},      {false, "C:\\FSAV\\fsav.exe", false},
        {true, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        host.useAVTool = c.use;
        host.avToolPath = c.path;
        // On every screen, Downloads and News too, where the web-page buttons lie above it.
        for (int32_t screen : {1, 2, 3, 4, 5, 6, 7, 8, 0, 9}) {
            shell.DisplayGraphics(screen);
            EXPECT_EQ(view.IsVisible("PicFSecure"), c.badge) << screen;
        }
    }
}

TEST_F(ShellTest, LegendFollowsTheTemplateList)
{
    struct Case {
        int16_t from;
        int32_t screen;
        const char *list;
        int32_t entry;
        const char *legend; // empty: none
    };
    const Case cases[] = {
        {1, 5, "cboXSLT(0)", 0, "picLegend_MyGames"}, {1, 5, "cboXSLT(0)", 1, "picLegend_VMC"},
        {1, 5, "cboXSLT(0)", -1, ""},                 {1, 6, "cboXSLT(1)", 1, "picLegend_VMC"},
        {6, 3, "cboXSLT(1)", 0, "picLegend_MyGames"}, {1, 3, "cboXSLT(0)", 0, ""},
        {5, 4, "cboXSLT(0)", 1, "picLegend_VMC"},     {1, 7, "cboXSLT(0)", 0, ""},
        {1, 5, "cboXSLT(0)", 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.screen) + " entry " + std::to_string(c.entry));
        view.selected = {{"cboXSLT(0)", -1}, {"cboXSLT(1)", -1}};
        view.selected[c.list] = c.entry;
        shell.DisplayGraphics(c.from);
        shell.DisplayGraphics(c.screen);
        const std::string legend = c.legend;
        EXPECT_EQ(view.IsVisible("picLegend_MyGames"), legend == "picLegend_MyGames");
        EXPECT_EQ(view.IsVisible("picLegend_VMC"), legend == "picLegend_VMC");
    }
}

TEST_F(ShellTest, TemplateListsSelectTheStoresTemplates)
{
    host.gameTemplate = "C:\\Kestrune\\Data\\VMCGames.XSLT";
    host.driverTemplate = "Other.xslt";
    int clicks = 0;
    view.onListClick = [&](std::string_view list, int32_t) {
        ++clicks;
        shell.cboXSLT_Click(static_cast<int16_t>(list == "cboXSLT(1)" ? 1 : 0));
    };
    shell.LoadTemplates();
    EXPECT_EQ(view.ListIndex("cboXSLT(0)"), 1);
    EXPECT_EQ(view.ListIndex("cboXSLT(1)"), -1);
    // The choice made while filling raised a click that did nothing.
    EXPECT_EQ(clicks, 1);
    EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_FALSE(shell.fBusy);

    // The data files name their views by the data folder's Linux path too.
    host.gameTemplate = "/home/ann/.local/share/kestrune/Data/VMCGames.xslt";
    host.driverTemplate = "/home/ann/.local/share/kestrune/Data/MyDrivers.xslt";
    shell.LoadTemplates();
    EXPECT_EQ(view.ListIndex("cboXSLT(0)"), 1);
    EXPECT_EQ(view.ListIndex("cboXSLT(1)"), 0);
    view.main.calls.clear();

    // The user's choice on the games view writes the template and reloads the view.
    shell.DisplayGraphics(5);
    view.SetListIndex("cboXSLT(0)", 0);
    EXPECT_EQ(host.gameTemplate, "MyGames.xslt");
    EXPECT_THAT(view.main.calls, ElementsAre("Stop", "Navigate2 C:\\Data\\gamedata.xml"));
}

TEST_F(ShellTest, HoverTickSwapsPicturesAndSetsThePointer)
{
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictures["butLogin"], "swpLoginDefault");
    EXPECT_EQ(view.pictures["butCancel"], "swpCancelDefault");
    EXPECT_EQ(view.pointer, PointerDefault);
    // 21 picture-swapping rows get a picture on every tick.
    EXPECT_EQ(view.pictureAssignments, 21);

    view.under = "butGetLatest";
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictures["butGetLatest"], "swpGetLatestOver");
    EXPECT_EQ(view.pointer, PointerCustom);

    // Hot-only rows: the hand and no picture.
    for (const char *hot : {"picTabs", "picControlBox", "butAbout", "picLogo", "butKovexLink"}) {
        SCOPED_TRACE(hot);
        view.under = hot;
        view.pictures.erase(hot);
        shell.tmrMain_Timer();
        EXPECT_EQ(view.pointer, PointerCustom);
        EXPECT_FALSE(view.pictures.contains(hot));
        EXPECT_EQ(view.pictures["butGetLatest"], "swpGetLatestDefault");
    }

    view.under.clear();
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pointer, PointerDefault);
}

TEST_F(ShellTest, HoverTickWhileBusy)
{
    shell.fBusy = true;
    view.under = "butCancel";
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pointer, PointerCustom);
    EXPECT_EQ(view.pictures["butCancel"], "swpCancelOver");

    view.under = "butGamesSearch";
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pointer, PointerHourglass);
    EXPECT_EQ(view.pictures["butGamesSearch"], "swpGamesSearchOver");

    view.under.clear();
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pointer, PointerHourglass);
}

TEST_F(ShellTest, LoginFaceFollowsTheSession)
{
    host.sessionID = 5;
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictures["butLogin"], "swpLogoutDefault");
    view.under = "butLogin";
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictures["butLogin"], "swpLogoutOver");
    host.sessionID = 0;
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictures["butLogin"], "swpLoginOver");
}

TEST_F(ShellTest, PartnerPanelFollowsConnectionAndSkin)
{
    struct Case {
        const char *skin;
        bool online;
        bool panel;
    };
    const Case cases[] = {
        {"KVX001", true, true}, {"kvx001", true, true}, {"KVX001", false, false},
        {"0", true, false},     {"OPLA001", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skin);
        host.kit.skin = c.skin;
        host.online = c.online;
        shell.tmrMain_Timer();
        EXPECT_EQ(view.IsVisible("brwBrand"), c.panel);
    }
    // Offline, the skin is not read.
    host.online = false;
    const int reads = host.skinReads;
    shell.tmrMain_Timer();
    EXPECT_EQ(host.skinReads, reads);
}

TEST_F(ShellTest, HiddenWindowTickChangesNothing)
{
    view.shown = false;
    host.kit.skin = "KVX001";
    shell.tmrMain_Timer();
    EXPECT_EQ(view.pictureAssignments, 0);
    EXPECT_FALSE(view.visible.contains("brwBrand"));
    EXPECT_EQ(view.pointer, -1);
}

TEST_F(ShellTest, OutlinePoints)
{
    EXPECT_EQ(MainShell::GP0X(0), 23);
    EXPECT_EQ(MainShell::GP0Y(0), 3);
    EXPECT_EQ(MainShell::GP0X(11), 788);
    EXPECT_EQ(MainShell::GP0Y(11), 544);
    EXPECT_EQ(MainShell::GP0X(40), 21);
    EXPECT_EQ(MainShell::GP0Y(40), 4);
    EXPECT_EQ(MainShell::GP0X(41), 0);
    EXPECT_EQ(MainShell::GP0Y(-1), 0);
}

} // namespace
} // namespace Kestrune::test
