/*
 * Holds the fixed data behind the preferences form and hands it out as read-only spans and small
 * lookups. Layout lists every control with its kind, container and geometry. Five name lists give
 * each tab's controls, and Hide is their union, in the order they are switched off. TabAt maps a
 * horizontal position on the tab strip to a tab number from 1 to 5, with 0 for a miss. The
 * remaining tables pair hover buttons with picture stems, check boxes with their labels and
 * captions, and some labels with fixed text.
 */
#include "preferences/layout.h"

namespace preferences {

namespace {

using K = Kind;

// Each row gives a control name, its kind, a third string that is either empty or the name of
// another row in this table, then four numbers. The combo row leaves its last number as
// std::nullopt. Nesting goes two levels deep: lstSearchInclude names mskSearchPaths, which names
// picSearchPaths.
constexpr LayoutRow Layout[] = {
    {"picTabs", K::Picture, "", 225, 135, 4725, 345},
    {"lblStatus", K::Label, "", 420, 4860, 5280, 210},
    {"butApply", K::PictureButton, "", 5520, 4845, 1380, 225},
    {"butClose", K::PictureButton, "", 7380, 4845, 795, 210},
    {"butCheckVersion", K::PictureButton, "", 5520, 4320, 2655, 225},
    {"picBoxAccount", K::Picture, "", 285, 660, 4485, 1725},
    {"lblGeneralAccount", K::Label, "picBoxAccount", 150, 420, 960, 225},
    {"txtGeneralAccount", K::TextBox, "picBoxAccount", 150, 675, 4275, 300},
    {"butGeneralSendDetails", K::PictureButton, "", 420, 1750, 2445, 225},
    {"butGeneralAccount", K::PictureButton, "", 420, 2095, 2265, 195},
    {"picPatchPath", K::Picture, "", 285, 2655, 4485, 1845},
    {"txtGeneralPatch", K::TextBox, "", 420, 3030, 4250, 1095},
    {"butGeneralPatch", K::PictureButton, "", 420, 4210, 2760, 195},
    {"chkGeneralEnableTooltips", K::CheckBox, "", 5000, 680, 195, 195},
    {"lblGeneralEnableTooltips", K::Label, "", 5330, 680, 2300, 450},
    {"chkGeneralUpdateReminder", K::CheckBox, "", 5000, 1680, 195, 195},
    {"lblGeneralUpdateReminder", K::Label, "", 5330, 1680, 2755, 450},
    {"butGeneralResetDownloadFolder", K::PictureButton, "", 5525, 4030, 2655, 225},
    {"picSearchPaths", K::Picture, "", 315, 630, 3825, 3960},
    {"mskSearchPaths", K::Picture, "picSearchPaths", 90, 420, 3645, 3105},
    {"lstSearchInclude", K::List, "mskSearchPaths", -30, -30, 3750, 3150},
    {"txtSearchInfo", K::TextBox, "", 945, 1200, 2340, 3000},
    {"butSearchAddPath", K::PictureButton, "", 465, 4350, 1350, 165},
    {"butSearchRemovePath", K::PictureButton, "", 2325, 4350, 1725, 165},
    {"chkSearchDemos", K::CheckBox, "", 4300, 650, 195, 195},
    {"lblSearchDemos", K::Label, "", 4630, 650, 2310, 225},
    {"chkSearchDrivers", K::CheckBox, "", 4300, 900, 195, 195},
    {"lblSearchDrivers", K::Label, "", 4630, 900, 2745, 225},
    {"chkSearchProgressBar", K::CheckBox, "", 4300, 1150, 195, 195},
    {"lblSearchProgressBar", K::Label, "", 4630, 1150, 2430, 225},
    {"chkSearchMessage", K::CheckBox, "", 4300, 1400, 195, 195},
    {"lblSearchMessage", K::Label, "", 4630, 1400, 2310, 450},
    {"butSearchAutoTrack", K::PictureButton, "", 5525, 3750, 2655, 225},
    {"butSearchAutoManage", K::PictureButton, "", 5525, 4030, 2655, 225},
    {"picBoxAntiV", K::Picture, "", 465, 840, 3630, 1320},
    {"lblPluginsAVFolder", K::Label, "picBoxAntiV", 120, 480, 1695, 255},
    {"chkPluginsUseAVTool", K::CheckBox, "", 555, 960, 195, 195},
    {"picAVLogo", K::Picture, "", 2385, 1350, 1575, 450},
    {"txtPluginsAVToolPath", K::TextBox, "", 510, 1815, 3500, 300},
    {"butPluginsAV", K::PictureButton, "", 465, 2145, 3660, 255},
    {"chkStartupScreen", K::CheckBox, "", 465, 750, 195, 195},
    {"lblStartupScreen", K::Label, "", 795, 750, 2550, 225},
    {"chkStartupLogin", K::CheckBox, "", 465, 1000, 195, 195},
    {"lblStartupLogin", K::Label, "", 795, 1000, 2670, 225},
    {"chkStartupLatest", K::CheckBox, "", 465, 1250, 195, 195},
    {"lblStartupLatest", K::Label, "", 795, 1250, 2280, 225},
    {"chkStartupRefresh", K::CheckBox, "", 465, 1500, 195, 195},
    {"lblStartupRefresh", K::Label, "", 795, 1500, 2730, 225},
    {"chkStartupMinimise", K::CheckBox, "", 465, 1750, 195, 195},
    {"lblStartupMinimise", K::Label, "", 795, 1750, 3795, 225},
    {"fraAdvancedSysTray", K::Frame, "", 465, 750, 7455, 2905},
    {"chkAutoSystemTray", K::CheckBox, "fraAdvancedSysTray", 265, 350, 195, 195},
    {"lblAutoSystemTray", K::Label, "fraAdvancedSysTray", 595, 350, 1470, 225},
    {"chkAutoCheckData", K::CheckBox, "fraAdvancedSysTray", 595, 725, 195, 195},
    {"lblAutoCheckData", K::Label, "fraAdvancedSysTray", 925, 725, 1680, 225},
    {"lblAutoCheckPeriod", K::Label, "fraAdvancedSysTray", 925, 1100, 2265, 225},
    {"txtAutoUpdatePeriod", K::TextBox, "fraAdvancedSysTray", 3235, 1100, 495, 315},
    {"cboAutoUpdatePeriodUnits", K::Combo, "fraAdvancedSysTray", 3795, 1100, 1500, std::nullopt},
    {"chkAutoDownloadData", K::CheckBox, "fraAdvancedSysTray", 925, 1475, 195, 195},
    {"lblAutoDownloadData", K::Label, "fraAdvancedSysTray", 1255, 1475, 1680, 225},
    {"lblAutoLastDataLabel", K::Label, "fraAdvancedSysTray", 925, 1850, 1350, 225},
    {"lblAutoLastData", K::Label, "fraAdvancedSysTray", 2320, 1850, 2500, 225},
    {"lblAutoLastCheckLabel", K::Label, "fraAdvancedSysTray", 925, 2100, 1350, 225},
    {"lblAutoLastCheck", K::Label, "fraAdvancedSysTray", 2320, 2100, 2500, 225},
    {"lblAutoNextCheckLabel", K::Label, "fraAdvancedSysTray", 925, 2350, 1350, 225},
    {"lblAutoNextCheck", K::Label, "fraAdvancedSysTray", 2320, 2350, 2500, 225},
    {"chkAutoRefresh", K::CheckBox, "", 465, 4030, 195, 195},
    {"lblAutoRefresh", K::Label, "", 795, 4030, 3780, 225},
    {"chkConnectionAutoDial", K::CheckBox, "", 465, 4320, 195, 195},
    {"lblConnectionAutoDial", K::Label, "", 795, 4320, 3855, 225},
    {"butMasterReset", K::PictureButton, "", 5525, 4030, 2655, 225},
};
// 71 rows: the 66 tab controls that Hide lists, plus picTabs, lblStatus, butApply, butClose and
// butCheckVersion, which no tab list names. A row added here without being added to Hide and a tab
// list is never hidden or shown by tab switching.
static_assert(std::size(Layout) == 71);

// No tab list and no Hide entry names these two rows, so DisplayGraphics never changes their
// visibility. lblPluginsUseAVTool still matters because Boxes pairs it with chkPluginsUseAVTool
// for label clicks.
constexpr LayoutRow Fixed[] = {
    {"lblPluginsUseAVTool", K::Label, "picBoxAntiV", 400, 120, 2100, 225},
    {"picButtonOverlay", K::Picture, "", 5640, 4710, 2055, 450},
};

// Each list is what DisplayGraphics makes visible for one tab, and TabControls maps tabs 1 to 5
// onto them in that order. A name in these lists must also exist in Layout and in Hide, or
// switching tabs would leave it showing.
constexpr std::string_view General[] = {
    "picBoxAccount",          "lblGeneralAccount",        "txtGeneralAccount",
    "butGeneralSendDetails",  "butGeneralAccount",        "picPatchPath",
    "txtGeneralPatch",        "butGeneralPatch",          "chkGeneralEnableTooltips",
    "lblGeneralEnableTooltips", "chkGeneralUpdateReminder", "lblGeneralUpdateReminder",
    "butGeneralResetDownloadFolder"};
constexpr std::string_view Search[] = {
    "picSearchPaths",    "lstSearchInclude",     "mskSearchPaths",     "butSearchAddPath",
    "butSearchRemovePath", "txtSearchInfo",      "chkSearchMessage",   "lblSearchMessage",
    "chkSearchProgressBar", "lblSearchProgressBar", "chkSearchDemos",  "lblSearchDemos",
    "chkSearchDrivers",  "lblSearchDrivers",     "butSearchAutoTrack", "butSearchAutoManage"};
constexpr std::string_view Plugins[] = {"chkPluginsUseAVTool", "butPluginsAV",         "picBoxAntiV",
                                        "lblPluginsAVFolder",  "txtPluginsAVToolPath", "picAVLogo"};
constexpr std::string_view Startup[] = {"chkStartupScreen",  "lblStartupScreen",  "chkStartupLogin",
                                        "lblStartupLogin",   "chkStartupLatest",  "lblStartupLatest",
                                        "chkStartupRefresh", "lblStartupRefresh", "chkStartupMinimise",
                                        "lblStartupMinimise"};
constexpr std::string_view Advanced[] = {
    "fraAdvancedSysTray",  "chkAutoSystemTray",     "lblAutoSystemTray",     "chkAutoCheckData",
    "lblAutoCheckData",    "lblAutoCheckPeriod",    "txtAutoUpdatePeriod",   "cboAutoUpdatePeriodUnits",
    "chkAutoDownloadData", "lblAutoDownloadData",   "lblAutoLastDataLabel",  "lblAutoLastData",
    "lblAutoLastCheckLabel", "lblAutoLastCheck",    "lblAutoNextCheckLabel", "lblAutoNextCheck",
    "chkAutoRefresh",      "lblAutoRefresh",        "chkConnectionAutoDial", "lblConnectionAutoDial",
    "butMasterReset"};
// 13 + 16 + 6 + 10 + 21 = 66, which matches the size check on Hide below.
static_assert(std::size(General) == 13 && std::size(Search) == 16 && std::size(Plugins) == 6 &&
              std::size(Startup) == 10 && std::size(Advanced) == 21);

// Set_Options_Invisible walks this list so that every tab control starts hidden before one tab's
// controls are shown. It holds exactly the names in the five tab lists, with General, Search and
// Plugins in their own order.
constexpr std::string_view Hide[] = {
    "txtGeneralPatch", "picPatchPath", "butGeneralAccount", "butGeneralPatch", "picBoxAccount",
    "lblGeneralAccount", "txtGeneralAccount", "butGeneralSendDetails", "chkGeneralEnableTooltips",
    "lblGeneralEnableTooltips", "chkGeneralUpdateReminder", "lblGeneralUpdateReminder",
    "butGeneralResetDownloadFolder", "txtSearchInfo", "butSearchAddPath", "butSearchRemovePath",
    "lstSearchInclude", "picSearchPaths", "mskSearchPaths", "chkSearchMessage", "lblSearchMessage",
    "chkSearchProgressBar", "lblSearchProgressBar", "chkSearchDemos", "lblSearchDemos", "chkSearchDrivers",
    "lblSearchDrivers", "butSearchAutoTrack", "butSearchAutoManage", "chkPluginsUseAVTool", "butPluginsAV",
    "lblPluginsAVFolder", "picBoxAntiV", "txtPluginsAVToolPath", "picAVLogo",
    // Startup, then Advanced, in their tab order.
    "chkStartupScreen", "lblStartupScreen", "chkStartupLogin", "lblStartupLogin", "chkStartupLatest",
    "lblStartupLatest", "chkStartupRefresh", "lblStartupRefresh", "chkStartupMinimise", "lblStartupMinimise",
    "fraAdvancedSysTray", "chkAutoSystemTray", "lblAutoSystemTray", "chkAutoCheckData", "lblAutoCheckData",
    "lblAutoCheckPeriod", "txtAutoUpdatePeriod", "cboAutoUpdatePeriodUnits", "chkAutoDownloadData",
    "lblAutoDownloadData", "lblAutoLastDataLabel", "lblAutoLastData", "lblAutoLastCheckLabel",
    "lblAutoLastCheck", "lblAutoNextCheckLabel", "lblAutoNextCheck", "chkAutoRefresh", "lblAutoRefresh",
    "chkConnectionAutoDial", "lblConnectionAutoDial", "butMasterReset"};
static_assert(std::size(Hide) == 66);

// Indexed by tab minus 1, so tab 1 maps to swpTabGeneral and tab 5 to swpTabAdvanced.
constexpr std::string_view TabPictures[] = {"swpTabGeneral", "swpTabSearch", "swpTabPlugins", "swpTabStartup",
                                            "swpTabAdvanced"};

// An inclusive range of horizontal positions on the tab strip, after DPI scaling has been divided
// out.
struct Band {
    double from, to;
};
// Band i covers tab i + 1. For example, x = 1000 falls in {886, 1785} and gives tab 2. A position
// below 0 or above 4710 matches no band.
constexpr Band Bands[] = {{0, 885}, {886, 1785}, {1786, 2745}, {2746, 3645}, {3646, 4710}};

// The second string is a picture stem. tmrMain_Timer builds "swp" + stem + "Over" or "Default", so
// butClose shows swpCloseOver while the pointer is on it. Every button named here needs both
// pictures.
constexpr ButtonRow Buttons[] = {
    {"butGeneralSendDetails", "GeneralSendDetails"},
    {"butGeneralAccount", "GeneralAccount"},
    {"butGeneralResetDownloadFolder", "GeneralResetDownloadFolder"},
    {"butSearchAddPath", "SearchAddPath"},
    {"butSearchRemovePath", "SearchRemovePath"},
    {"butGeneralPatch", "GeneralPatch"},
    {"butClose", "Close"},
    {"butApply", "Apply"},
    {"butPluginsAV", "PluginsAV"},
    {"butCheckVersion", "CheckVersion"},
    {"butSearchAutoTrack", "SearchAutoTrack"},
    {"butSearchAutoManage", "SearchAutoManage"},
    {"butMasterReset", "MasterReset"},
};

// Eight corner points of an outline with clipped corners. GP0X and GP0Y read single coordinates
// from it by index.
constexpr std::array<QPoint, 8> Outline{
    {{5, 2}, {558, 2}, {561, 5}, {561, 353}, {557, 357}, {6, 357}, {2, 353}, {2, 5}}};

// Each row is a check box, the label beside it and the label's caption. LabelClick finds a row by
// its label and toggles the box. The two General rows leave the caption empty because Form_Load
// builds those label texts from the program name.
constexpr BoxRow Boxes[] = {
    {"chkGeneralEnableTooltips", "lblGeneralEnableTooltips", ""},
    {"chkGeneralUpdateReminder", "lblGeneralUpdateReminder", ""},
    {"chkSearchMessage", "lblSearchMessage", "Show message when search/refresh is complete"},
    {"chkSearchProgressBar", "lblSearchProgressBar", "Display search progress bar"},
    {"chkSearchDemos", "lblSearchDemos", "Include demos in searches"},
    {"chkSearchDrivers", "lblSearchDrivers", "Automatically search for drivers"},
    {"chkPluginsUseAVTool", "lblPluginsUseAVTool", "Use Anti-Virus Software"},
    {"chkStartupScreen", "lblStartupScreen", "Show introduction on start-up"},
    {"chkStartupLogin", "lblStartupLogin", "Automatically Login on start-up"},
    {"chkStartupLatest", "lblStartupLatest", "Get latest data on start-up"},
    {"chkStartupRefresh", "lblStartupRefresh", "Refresh 'My Games' on start-up"},
    {"chkStartupMinimise", "lblStartupMinimise", "Minimise on start-up (with system tray only)"},
    {"chkAutoSystemTray", "lblAutoSystemTray", "Use System Tray"},
    {"chkAutoCheckData", "lblAutoCheckData", "Check for new data"},
    {"chkAutoDownloadData", "lblAutoDownloadData", "Download new data automatically"},
    {"chkAutoRefresh", "lblAutoRefresh", "Refresh 'My Games' after getting latest data"},
    {"chkConnectionAutoDial", "lblConnectionAutoDial", "Automatically dial-up my Internet connection"},
};
// 17 option boxes; every check box that LabelClick can toggle through its label must appear here.
static_assert(std::size(Boxes) == 17);

// Fixed captions for labels that no check box owns.
constexpr CaptionRow Captions[] = {
    {"lblGeneralAccount", "Email:"},
    {"lblPluginsAVFolder", "Current AV Tool:-"},
    {"lblAutoCheckPeriod", "Check for new data every"},
    {"lblAutoLastDataLabel", "Last Data:"},
    {"lblAutoLastCheckLabel", "Last Checked:"},
    {"lblAutoNextCheckLabel", "Next Check:"},
};

} // namespace

// Shown in txtSearchInfo only while the search-path list is empty. Lines end in "\r\n" to keep the
// text's own line breaks.
const std::string_view SearchInfoText = "Please tell Kestrune\r\n"
                                        "where to look for your\r\n"
                                        "games.  Remember this\r\n"
                                        "can be a local drive, and\r\n"
                                        "a number of folders including \r\n"
                                        "network shares.\r\n"
                                        "\r\n"
                                        "*TIP By having Kestrune\r\n"
                                        "search only the directories\r\n"
                                        "where games are installed\r\n"
                                        "(ie C:\\GAMES) search \r\n"
                                        "performance is increased!\r\n";

std::span<const LayoutRow> LayoutTable() { return Layout; }
std::span<const LayoutRow> FixedControls() { return Fixed; }

// Tabs outside 1 to 5 give an empty span, so DisplayGraphics shows nothing for them.
std::span<const std::string_view> TabControls(int16_t tab)
{
    switch (tab) {
    case 1: return General;
    case 2: return Search;
    case 3: return Plugins;
    case 4: return Startup;
    case 5: return Advanced;
    default: return {};
    }
}

std::span<const std::string_view> HideOrder() { return Hide; }

// Out-of-range tabs give an empty view rather than reading outside TabPictures.
std::string_view TabPicture(int16_t tab) { return tab >= 1 && tab <= 5 ? TabPictures[tab - 1] : std::string_view(); }

// Scans the bands in order and returns the first that holds x, as a 1-based tab number. It returns
// 0 when x falls in no band, and the caller then keeps the current tab.
int16_t TabAt(double x)
{
    for (size_t i = 0; i < std::size(Bands); ++i)
        if (x >= Bands[i].from && x <= Bands[i].to)
            return static_cast<int16_t>(i + 1);
    return 0;
}

std::span<const ButtonRow> PictureButtons() { return Buttons; }
std::span<const QPoint> OutlinePoints() { return Outline; }

// Returns the x of outline point n, or 0 for n outside 0 to 7. For example, GP0X(2) is 561 and
// GP0X(8) is 0. GP0Y does the same for y.
int16_t GP0X(int16_t n) { return n >= 0 && n < int16_t(Outline.size()) ? int16_t(Outline[size_t(n)].x()) : 0; }
int16_t GP0Y(int16_t n) { return n >= 0 && n < int16_t(Outline.size()) ? int16_t(Outline[size_t(n)].y()) : 0; }

std::span<const BoxRow> OptionBoxes() { return Boxes; }
std::span<const CaptionRow> LabelCaptions() { return Captions; }

} // namespace preferences
