/*
 * Tables of the named window controls each screen shows. A fixed list holds every control the
 * screens manage. For each screen there is the tab to show and the controls visible on it, a few
 * of them chosen by the view or by a flag. Two helpers decide whether the antivirus badge appears
 * and which view the legend follows.
 */
#include "main/screens.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Kestrune {

namespace {

// Every control name the screens below list appears in this table, but the tab names do not. Some
// controls here, such as prgSearching and picBoxCompareStatus, are on no screen's list; the search
// run shows and hides them itself.
constexpr std::string_view AllControls[] = {
    // introduction
    "chkStartupScreen", "lblStartupScreen", "picIntroduction", "butSignUp",
    // search screens
    "PicBoxSearchResults", "PicBoxSearchList", "picBoxSearchPath", "picBoxSearchStatus", "picBoxCompareStatus",
    "mskBoxSearchList", "mskBoxSearchResults", "lstCompareList", "lstSearchResults", "lblSearchStatus",
    "lblSearchingCount", "lblFoundCount", "lblFolderCount", "lblCompareType", "lblResultsType",
    // progress and panels
    "prgGetLatest", "prgSearching", "picBoxGetLatest", "butCancel", "PicFSecure",
    // command buttons
    "butLogin", "butGetLatest", "butGamesSearch", "butGamesRefresh", "butDriversSearch", "butDriversRefresh",
    "butPreferences",
    // view
    "picLegend_MyGames", "picLegend_VMC", "picBoxBrowser", "picStatus", "lblStatus", "cboXSLT(0)", "cboXSLT(1)",
    // banners and partner link
    "banGames", "banDrivers", "banNews", "banDownloads", "butKovexLink",
    // web-page buttons
    "butBrowserRefresh", "butBrowserBack", "butBrowserFwd", "butBrowserHome", "butBrowserNews", "butBrowserForums",
    "butBrowserSupported", "butBrowserLaunch", "butBrowserDemos", "butBrowserOther", "butBrowserAccount",
    "butBrowserEmail",
};

} // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const std::string_view> ScreenControls()
{
    return AllControls;
}

// An unknown screen gives an empty result, with no tab name and no controls. Search and refresh
// share one list; for example, an intView of ScreenDriversView adds butDriversSearch and
// butDriversRefresh before butPreferences, and any other view adds the games buttons.
ScreenShown ControlsOfScreen(int32_t screen, int16_t intView, bool showPartnerLink)
{
    switch (screen) {
    case ScreenIntroduction:
        return {"swpTabBlank",
                {"chkStartupScreen", "lblStartupScreen", "picIntroduction", "butSignUp", "butLogin", "butGetLatest",
                 "butGamesSearch", "butGamesRefresh", "butPreferences"}};
    case ScreenDataUpdate:
        return {"swpTabBlank",
                {"butLogin", "butGetLatest", "butGamesSearch", "butGamesRefresh", "butPreferences", "picBoxGetLatest",
                 "picStatus", "lblStatus"}};
    case ScreenSearch:
    case ScreenRefresh: {
        ScreenShown shown{"swpTabBlank",
                          {"picBoxSearchStatus", "PicBoxSearchResults", "mskBoxSearchResults", "PicBoxSearchList",
                           "mskBoxSearchList", "picBoxSearchPath", "lstCompareList", "lstSearchResults",
                           "lblSearchStatus", "butCancel", "lblSearchingCount", "lblFoundCount", "lblCompareType",
                           "lblResultsType", "butLogin", "butGetLatest"}};
        if (intView == ScreenDriversView) {
            shown.controls.push_back("butDriversSearch");
            shown.controls.push_back("butDriversRefresh");
        } else {
            shown.controls.push_back("butGamesSearch");
            shown.controls.push_back("butGamesRefresh");
        }
        shown.controls.push_back("butPreferences");
        return shown;
    }
    case ScreenGamesView:
        return {"swpTabGames",
                {"butLogin", "butGetLatest", "butGamesSearch", "butGamesRefresh", "butPreferences", "picBoxBrowser",
                 "picStatus", "lblStatus", "cboXSLT(0)", "banGames"}};
    case ScreenDriversView: {
        ScreenShown shown{"swpTabDrivers",
                          {"butLogin", "butGetLatest", "butDriversSearch", "butDriversRefresh", "butPreferences",
                           "picBoxBrowser", "picStatus", "lblStatus", "cboXSLT(1)", "banDrivers"}};
        // The partner link is added only on the drivers view, and only when showPartnerLink is
        // set.
        if (showPartnerLink)
            shown.controls.push_back("butKovexLink");
        return shown;
    }
    case ScreenDownloads:
        return {"swpTabDownloads",
                {"butBrowserDemos", "butBrowserOther", "butBrowserRefresh", "butBrowserBack", "butBrowserFwd",
                 "butBrowserHome", "butBrowserAccount", "butBrowserEmail", "picBoxBrowser", "banDownloads"}};
    case ScreenNews:
        return {"swpTabNews",
                {"butBrowserRefresh", "butBrowserBack", "butBrowserFwd", "butBrowserHome", "butBrowserNews",
                 "butBrowserForums", "butBrowserSupported", "butBrowserLaunch", "butBrowserAccount",
                 "butBrowserEmail", "picBoxBrowser", "picStatus", "lblStatus", "banNews"}};
    default:
        return {};
    }
}

// The first test is case-sensitive and applies to any path. For a path starting with '/', the test
// is repeated on an upper-cased copy. For example, "/opt/scan/fsav" becomes "/OPT/SCAN/FSAV" and
// gives true, while a lower-case "fsav" in a path without a leading '/' gives false.
bool ShowsAntiVirusBadge(bool useAVTool, std::string_view avToolPath)
{
    if (!useAVTool)
        return false;
    if (avToolPath.find("FSAV") != std::string_view::npos)
        return true;
    // A Linux path carries the file's own name, in whatever case the scanner installed it.
    if (!avToolPath.starts_with('/'))
        return false;
    std::string upper(avToolPath);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper.find("FSAV") != std::string::npos;
}

// On the search and refresh screens the legend follows intView, the view the run started from; on
// every other screen it follows the screen itself. For example, ScreenRefresh with intView
// ScreenDriversView gives ScreenDriversView.
int16_t LegendView(int16_t screen, int16_t intView)
{
    return screen == ScreenSearch || screen == ScreenRefresh ? intView : screen;
}

} // namespace Kestrune
