// The skin routines every window uses: the outline, the taskbar rule, the window lookup by name,
// the program icon and the browser pane's offline and not-found pages.
#pragma once

#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kit {

class KitHost;

// 1440 divided by the display's logical dots per inch: 15 at 96, 12 at 120.
struct TwipsPerPixel {
    double x = 15;
    double y = 15;
};

TwipsPerPixel ScreenTwipsPerPixel();

// Where a window of the given place goes so that it lies inside `available` (a screen's area
// without its panels): moved in as little as it takes; a window larger than the area keeps its
// top left corner, and so its caption row, in the area's. Its size never changes.
QPoint PlaceInside(const QRect &window, const QRect &available);

// The available area of the screen the window is on (the primary screen before it has one).
QRect AvailableArea(const QWidget *window);

// Whether the program's connection to its display is gone (the X server has ended): no window can
// then be shown, and the window system's events must not be served, or Qt ends the process.
bool DisplayLost();

// A window's outline point table in pixels at 96 dots per inch, in index order. An index the
// table does not hold is the point (0, 0).
using PointTable = std::span<const QPoint>;

int16_t GP0X(PointTable table, int16_t index);
int16_t GP0Y(PointTable table, int16_t index);

// The outline's points: each table point times (scale * 15 / twips per pixel + offset) * display
// factor, per axis, rounded half to even.
std::vector<QPoint> FormRegionPoints(PointTable table, int16_t pointCount, float scaleX, float scaleY,
                                     int16_t offsetX, int16_t offsetY, double displayFactor,
                                     TwipsPerPixel twipsPerPixel);

// The polygon of FormRegionPoints with the alternate (odd-even) fill. The window system clips a
// mask to the window, so points beyond its edge only widen the outline to that edge.
QRegion CreateFormRegion(PointTable table, int16_t pointCount, float scaleX, float scaleY, int16_t offsetX,
                         int16_t offsetY, double displayFactor, TwipsPerPixel twipsPerPixel);

// With show, the window is a window of its own with a taskbar button; without, a tool window
// that the taskbar leaves out. Call it before the window is shown.
void DisplayInTaskbar(QWidget *window, bool show);

// Whether the first top-level window whose name equals name, ignoring case, is visible; false
// when no such window exists. Never creates a window.
bool IsFormVisible(std::string_view name);

// Gives the program (the owner of all its windows on the taskbar) the window's icon, or the
// system's generic icon when the window has none. False for a window that is not top-level or
// when the program's icon did not take it.
bool SetApplicationIcon(QWidget *window);

// The browser pane's pages. The picture sits in dataPath exactly as stored, followed by
// "/images/offline.gif" or "/images/error404.gif".
std::string BuildOfflineHTML(std::string_view programName, std::string_view dataPath);
std::string Build404HTML(std::string_view programName, std::string_view dataPath);
std::string BuildOfflineHTML(KitHost &host);
std::string Build404HTML(KitHost &host);

} // namespace kit
