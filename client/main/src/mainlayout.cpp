/*
 * Holds the main window's fixed design: its outline, a table of every control's kind, container,
 * position and size in twips, and the hover images of its buttons. MainFormLayout turns the
 * control table into a kit form in table order, adds font sizes and then two timers that are not
 * in the table. PlaceMainControls later copies the table's geometry onto a form's existing
 * controls, skipping rows marked not placed and leaving combo box heights alone. FindMainControl
 * and the table accessors let other code read the same rows, matched by exact, case-sensitive
 * name.
 */
#include "main/mainlayout.h"

#include <array>

namespace Kestrune {

namespace {

using kit::ControlKind;
// Short names for the control kinds used most in the table.
constexpr auto Pic = ControlKind::Picture;
constexpr auto But = ControlKind::PictureButton;
constexpr auto Lbl = ControlKind::Label;

// The window's shape as 41 corner points, listed clockwise from near the top-left corner and
// ending near where they began.
constexpr std::array<QPoint, 41> Outline{{
    {23, 3},    {768, 3},   {769, 4},   {772, 4},   {773, 5},   {774, 5},   {776, 7},   {777, 7},   {784, 14},
    {787, 21},  {788, 28},  {788, 544}, {787, 545}, {787, 549}, {786, 550}, {786, 552}, {785, 553}, {785, 554},
    {782, 557}, {782, 558}, {780, 560}, {779, 560}, {776, 563}, {773, 564}, {770, 565}, {765, 566}, {25, 566},
    {24, 565},  {19, 564},  {17, 562},  {16, 562},  {9, 555},   {7, 550},   {6, 547},   {6, 20},    {7, 19},
    {7, 17},    {8, 16},    {9, 13},    {16, 6},    {21, 4},
}};

// The layout table, with the few controls it does not place. Containers come before their
// contents; the order is also the order of creation, so a later control lies above an earlier one
// where the window does not say otherwise.
constexpr ControlDefinition Controls[] = {
    {"butAbout", Pic, "", 525, 185, 2250, 630, true},
    {"picTabs", Pic, "", 3295, 390, 5340, 480, true},
    {"picControlBox", Pic, "", 10140, 300, 1410, 375, true},
    {"picBoxBrowser", Pic, "", 3360, 975, 7995, 6660, true},
    {"mskBoxBrowser", Pic, "picBoxBrowser", 105, 120, 7845, 6495, true},
    {"brwMain", ControlKind::Browser, "mskBoxBrowser", -45, 510, 7920, 6015, true},
    {"picIntroduction", Pic, "", 3480, 1080, 7740, 6525, true},
    {"butSignUp", But, "", 3780, 7245, 2655, 225, true},
    {"banGames", Pic, "", 3370, 995, 7955, 660, true},
    {"banDrivers", Pic, "", 3370, 995, 7955, 660, true},
    {"banDownloads", Pic, "", 3370, 995, 7955, 660, true},
    {"banNews", Pic, "", 3370, 995, 7955, 660, true},
    {"butKovexLink", But, "", 4635, 990, 2040, 660, true},
    {"cboXSLT(0)", ControlKind::ComboBox, "", 8315, 1215, 2950, 315, true, FontRole::Verdana},
    {"cboXSLT(1)", ControlKind::ComboBox, "", 8315, 1215, 2950, 315, true, FontRole::Verdana},
    {"butLogin", But, "", 585, 910, 2115, 420, true},
    {"butGetLatest", But, "", 585, 1345, 2115, 420, true},
    {"butGamesSearch", But, "", 585, 1795, 2115, 420, true},
    {"butDriversSearch", But, "", 585, 1795, 2115, 420, true},
    {"butGamesRefresh", But, "", 585, 2250, 2115, 420, true},
    {"butDriversRefresh", But, "", 585, 2250, 2115, 420, true},
    {"picLegend_MyGames", Pic, "", 585, 2725, 2115, 1080, true},
    {"picLegend_VMC", Pic, "", 585, 2725, 2115, 1305, true},
    {"butPreferences", But, "", 585, 4160, 2115, 420, true},
    {"butBrowserNews", But, "", 585, 895, 2115, 420, true},
    {"butBrowserDemos", But, "", 585, 895, 2115, 420, true},
    {"butBrowserForums", But, "", 585, 1345, 2115, 420, true},
    {"butBrowserOther", But, "", 585, 1345, 2115, 420, true},
    {"butBrowserSupported", But, "", 585, 1800, 2115, 420, true},
    {"butBrowserLaunch", But, "", 585, 2255, 2115, 420, true},
    {"butBrowserAccount", But, "", 585, 3720, 2115, 420, true},
    {"butBrowserEmail", But, "", 585, 4160, 2115, 420, true},
    {"brwBrand", ControlKind::Browser, "", 535, 5900, 2250, 2250, true},
    {"picLogo", Pic, "", 570, 5970, 2175, 2250, false},
    {"chkStartupScreen", ControlKind::CheckBox, "", 3600, 7770, 195, 195, true, FontRole::Verdana},
    {"lblStartupScreen", Lbl, "", 3850, 7770, 2835, 270, true, FontRole::Verdana},
    {"picBoxGetLatest", Pic, "", 4740, 3615, 4965, 1635, true},
    {"lblGetLatest", Lbl, "picBoxGetLatest", 165, 165, 4650, 1395, true, FontRole::Verdana},
    {"prgGetLatest", ControlKind::Other, "", 4905, 5030, 4620, 180, true},
    {"PicBoxSearchList", Pic, "", 3330, 975, 3990, 6615, true},
    {"mskBoxSearchList", Pic, "PicBoxSearchList", 150, 405, 3735, 6030, true},
    {"lstCompareList", ControlKind::ListBox, "mskBoxSearchList", -15, -15, 3765, 6075, true, FontRole::Verdana},
    {"lblCompareType", Lbl, "PicBoxSearchList", 165, 105, 3015, 195, false, FontRole::VerdanaBold},
    {"lblSearchingCount", Lbl, "PicBoxSearchList", 3240, 90, 645, 225, true, FontRole::VerdanaBold},
    {"picBoxSearchStatus", Pic, "", 7410, 975, 4005, 330, true},
    {"picBoxCompareStatus", Pic, "", 7410, 975, 4005, 330, true},
    {"prgSearching", ControlKind::Other, "", 8655, 1080, 2670, 165, true},
    {"lblFolderCount", Lbl, "", 8655, 1080, 2670, 165, true, FontRole::Verdana},
    {"picBoxSearchPath", Pic, "", 7425, 1410, 3975, 1530, true},
    {"lblSearchStatus", Lbl, "picBoxSearchPath", 135, 135, 3720, 1275, true, FontRole::Verdana},
    {"PicBoxSearchResults", Pic, "", 7425, 3090, 3980, 4500, true},
    {"mskBoxSearchResults", Pic, "PicBoxSearchResults", 90, 420, 3810, 3870, true},
    {"lstSearchResults", ControlKind::ListBox, "mskBoxSearchResults", -15, -15, 3855, 3930, true, FontRole::Verdana},
    {"lblResultsType", Lbl, "PicBoxSearchResults", 120, 120, 3015, 195, false, FontRole::VerdanaBold},
    {"lblFoundCount", Lbl, "PicBoxSearchResults", 3360, 90, 540, 225, true, FontRole::VerdanaBold},
    {"picStatus", Pic, "", 3360, 7710, 6150, 300, true},
    {"lblStatus", Lbl, "picStatus", 310, 90, 5445, 165, true, FontRole::Tahoma},
    {"butCancel", But, "", 7000, 7755, 735, 255, true},
    {"PicFSecure", Pic, "", 10050, 7695, 1275, 435, true},
    {"butBrowserRefresh", But, "", 9615, 7665, 435, 435, true},
    {"butBrowserBack", But, "", 10070, 7665, 390, 435, true},
    {"butBrowserFwd", But, "", 10485, 7665, 375, 435, true},
    {"butBrowserHome", But, "", 10890, 7665, 390, 435, true},
};

// A control with an empty pair has no images to swap on hover.
constexpr HoverRow Hover[] = {
    {"butLogin", "swpLoginDefault", "swpLoginOver"}, // the logout pair while a session is open
    {"butAbout", {}, {}},
    {"picTabs", {}, {}},
    {"picControlBox", {}, {}},
    {"picLogo", {}, {}},
    {"butSignUp", "swpSignUpDefault", "swpSignUpOver"},
    {"butKovexLink", {}, {}},
    {"butGetLatest", "swpGetLatestDefault", "swpGetLatestOver"},
    {"butGamesSearch", "swpGamesSearchDefault", "swpGamesSearchOver"},
    {"butGamesRefresh", "swpGamesRefreshDefault", "swpGamesRefreshOver"},
    {"butDriversSearch", "swpDriversSearchDefault", "swpDriversSearchOver"},
    {"butDriversRefresh", "swpDriversRefreshDefault", "swpDriversRefreshOver"},
    {"butPreferences", "swpPreferencesDefault", "swpPreferencesOver"},
    {"butBrowserHome", "swpBrowserHomeDefault", "swpBrowserHomeOver"},
    {"butBrowserBack", "swpBrowserBackDefault", "swpBrowserBackOver"},
    {"butBrowserFwd", "swpBrowserFwdDefault", "swpBrowserFwdOver"},
    {"butBrowserRefresh", "swpBrowserRefreshDefault", "swpBrowserRefreshOver"},
    {"butBrowserNews", "swpBrowserNewsDefault", "swpBrowserNewsOver"},
    {"butBrowserForums", "swpBrowserForumsDefault", "swpBrowserForumsOver"},
    {"butBrowserSupported", "swpBrowserSupportedDefault", "swpBrowserSupportedOver"},
    {"butBrowserLaunch", "swpBrowserLaunchDefault", "swpBrowserLaunchOver"},
    {"butBrowserDemos", "swpBrowserDemosDefault", "swpBrowserDemosOver"},
    {"butBrowserOther", "swpBrowserOtherDefault", "swpBrowserOtherOver"},
    {"butBrowserAccount", "swpBrowserAccountDefault", "swpBrowserAccountOver"},
    {"butBrowserEmail", "swpBrowserEmailDefault", "swpBrowserEmailOver"},
    {"butCancel", "swpCancelDefault", "swpCancelOver"},
};

// Tahoma gets 6.75 points; every other role gets 8.25. None is never passed here, since
// MainFormLayout checks for it first.
double FontSize(FontRole role)
{
    return role == FontRole::Tahoma ? 6.75 : 8.25;
}

} // namespace

kit::PointTable MainOutline()
{
    return Outline;
}

std::span<const ControlDefinition> MainControlTable()
{
    return Controls;
}

// A linear search over the table; names must match exactly, including the capitals of rows such as
// PicBoxSearchList. Returns null for a name not in the table, which includes both timers.
const ControlDefinition *FindMainControl(std::string_view name)
{
    for (const ControlDefinition &control : Controls)
        if (control.name == name)
            return &control;
    return nullptr;
}

// Every row becomes a form control in table order, including the rows marked not placed; the
// containing control is not copied.
kit::FormLayout MainFormLayout()
{
    kit::FormLayout form;
    form.width = MainWidthTwips;
    form.height = MainHeightTwips;
    for (const ControlDefinition &definition : Controls) {
        kit::FormControl control{std::string(definition.name), definition.kind, definition.left, definition.top,
                                 definition.width, definition.height, {}};
        // A row without a font role leaves the control's font size at its default.
        if (definition.font != FontRole::None)
            control.fontSize = FontSize(definition.font);
        form.controls.push_back(std::move(control));
    }
    // The timers come last and have no position or size; they are not in the table, so lookups and
    // placement never see them.
    form.controls.push_back({"tmrMain", ControlKind::Timer, {}, {}, {}, {}, {}});
    form.controls.push_back({"tmrAutomation", ControlKind::Timer, {}, {}, {}, {}, {}});
    return form;
}

// Changes only controls already in the form; a table row whose control is missing is skipped
// silently.
void PlaceMainControls(kit::FormLayout &form)
{
    for (const ControlDefinition &definition : Controls) {
        // Rows marked not placed, such as picLogo, keep whatever geometry the form already gives
        // them.
        if (!definition.placed)
            continue;
        kit::FormControl *control = form.Find(definition.name);
        if (control == nullptr)
            continue;
        control->left = definition.left;
        control->top = definition.top;
        control->width = definition.width;
        // A combo box's height is left as the form has it; only its position and width come from
        // the table.
        if (definition.kind != ControlKind::ComboBox)
            control->height = definition.height;
    }
}

// The hover rows, in table order, for the window's hover handling.
std::span<const HoverRow> HoverTable()
{
    return Hover;
}

} // namespace Kestrune
