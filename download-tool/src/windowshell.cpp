/*
 * Fixed data and small decisions for the download window: the outline points of its shape, the
 * rectangle and caption of each control, the skin chosen by ID, the button pictures for each hover
 * and pause state, and which title-bar action a click picks. Every function is a pure lookup over
 * constants, with no state.
 */
#include "ksdownload/windowshell.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ksdownload {
namespace {

// Points as x, y pairs, read one coordinate at a time through GP0X and GP0Y.
constexpr int16_t kOutline[OutlinePointCount][2] = {
    {7, 2},     {391, 2},   {392, 3},   {393, 3},   {395, 5}, {396, 8}, {396, 272},
    {395, 273}, {395, 274}, {393, 276}, {390, 277}, {7, 277}, {6, 276}, {5, 276},
    {3, 274},   {2, 271},   {2, 7},     {3, 6},     {3, 5},   {5, 3},
};

// Each entry gives the control, its rectangle, its text and a flag that is set only on the title
// labels.
constexpr std::array<ControlLayout, ControlCount> kLayout = {{
    {Control::ProgressBar, {1245, 1215, 4410, 165}, "", false},
    {Control::StatusTitle, {345, 1545, 2595, 420}, "Status:", true},
    {Control::Source, {1950, 1515, 3500, 525}, "SourceLabel", false},
    {Control::DownloadingTitle, {345, 2115, 1440, 420}, "Downloading To:", true},
    {Control::Destination, {1950, 2115, 3500, 480}, "Destination", false},
    {Control::TimeTitle, {330, 2610, 1500, 270}, "Time Remaining:", true},
    {Control::Time, {1950, 2595, 3500, 255}, "ETA", false},
    {Control::TransferTitle, {345, 3090, 1485, 270}, "Transfer Rate   :", true},
    {Control::Rate, {1950, 3090, 3500, 270}, "Rate", false},
    {Control::Cancel, {1720, 3525, 735, 255}, "", false},
    {Control::Pause, {2750, 3525, 1530, 255}, "", false},
    {Control::TitleBarControl, {5235, 120, 540, 330}, "", false},
}};

} // namespace

// An index outside the table gives 0 instead of reading past it.
int16_t GP0X(int16_t index) { return index >= 0 && index < OutlinePointCount ? kOutline[index][0] : 0; }
int16_t GP0Y(int16_t index) { return index >= 0 && index < OutlinePointCount ? kOutline[index][1] : 0; }

const std::array<ControlLayout, ControlCount> &DownloadWindowLayout() { return kLayout; }

Skin SkinOf(std::string_view skinID)
{
    std::string upper(skinID);
    // The cast to unsigned char keeps toupper defined for bytes above 127, so "opla001" matches as
    // "OPLA001".
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper == "OPLA001")
        return Skin::Opla;
    if (upper == "KVX001")
        return Skin::Kovex;
    return Skin::Own;
}

Picture CancelPicture(bool over) { return over ? Picture::CancelOver : Picture::CancelDefault; }

Picture PausePicture(bool over, bool paused)
{
    // Paused takes precedence, so a paused window shows the Resume pictures whether or not the
    // pointer is over the button.
    if (paused)
        return over ? Picture::ResumeOver : Picture::ResumeDefault;
    return over ? Picture::PauseOver : Picture::PauseDefault;
}

TitleBarAction TitleBarControlAction(int button, int x, int y)
{
    // Only the left button inside y 10 to 540 counts. For example, x 300 and y 100 give Close, x
    // 10 gives None, and y 600 gives None at any x.
    if (button != LeftButton || y < 10 || y > 540)
        return TitleBarAction::None;
    if (x >= 15 && x <= 270)
        return TitleBarAction::Minimise;
    if (x >= 271 && x <= 540)
        return TitleBarAction::Close;
    return TitleBarAction::None;
}

} // namespace ksdownload
