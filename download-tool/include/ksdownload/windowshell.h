// The download window's shell as plain rules: its outline, layout, co-brand skins, hover pictures
// and title-bar control. The Qt window only shows what these decide.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ksdownload {

inline constexpr int OutlinePointCount = 20;
// The window's outline in pixels before scaling; an index outside 0 to 19 gives 0.
int16_t GP0X(int16_t index);
int16_t GP0Y(int16_t index);

// The window's size in twips (15 to a pixel at the design scale).
inline constexpr int WindowWidthTwips = 5970;
inline constexpr int WindowHeightTwips = 4170;

struct TwipsRect {
    int left, top, width, height;
};
enum class Control {
    ProgressBar,
    StatusTitle,
    Source,
    DownloadingTitle,
    Destination,
    TimeTitle,
    Time,
    TransferTitle,
    Rate,
    Cancel,
    Pause,
    TitleBarControl,
};
inline constexpr int ControlCount = 12;
struct ControlLayout {
    Control control;
    TwipsRect place;
    std::string_view designText; // "" for picture controls
    bool titleStyle;             // dark red title font, else the value font
};
const std::array<ControlLayout, ControlCount> &DownloadWindowLayout();

// The co-brand skin chosen by the skin identifier, compared upper-cased.
enum class Skin { Own, Opla, Kovex };
Skin SkinOf(std::string_view skinID);

// The picture a button shows, by whether the pointer is over it and whether the download is paused.
enum class Picture { CancelDefault, CancelOver, PauseDefault, PauseOver, ResumeDefault, ResumeOver };
Picture CancelPicture(bool over);
Picture PausePicture(bool over, bool paused);

// What a release of a mouse button on the title-bar control does; x and y in twips within it.
enum class TitleBarAction { None, Minimise, Close };
inline constexpr int LeftButton = 1;
TitleBarAction TitleBarControlAction(int button, int x, int y);

} // namespace ksdownload
