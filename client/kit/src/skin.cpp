/*
 * Converts between the designs' twips and screen pixels, and shapes windows. A point table in
 * design units becomes a scaled polygon region, and window rectangles are kept on the available
 * screen. It also answers questions about the running session: whether the X11 connection has
 * failed, and whether a named top-level window is visible. It moves windows onto or off the
 * taskbar by changing their window type, and it builds small HTML pages that show an offline or
 * error picture from the data path.
 */
#include "kit/skin.h"

#include "kit/kithost.h"
#include "kit/shared.h"

#include <QApplication>
#include <QIcon>
#include <QPolygon>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cfenv>
#include <xcb/xcb.h>
#include <cmath>

namespace kit {

namespace {

// Half to the even neighbour (2.5 -> 2, 3.5 -> 4), as the outline's conversion rounds.
int32_t RoundHalfEven(double value)
{
    // The rounding mode is set only for this call and then restored, so the caller's mode neither
    // affects the result nor changes.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    return static_cast<int32_t>(rounded);
}

// Builds a page whose title is the program name plus the suffix, and whose body centres the given
// image tag in a full-size table. The strings are inserted as written.
std::string Page(std::string_view programName, std::string_view titleSuffix, std::string_view imageTag)
{
    std::string page;
    page += "<head>";
    page += "<title>";
    page += programName;
    page += titleSuffix;
    page += "</title>";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">";
    page += "<style type=\"text/css\"><!--body { overflow:hidden; }--></style>";
    page += "</head>";
    page += "<body bgcolor=\"#E4D3C5\" topmargin=\"0\" leftmargin=\"0\">";
    page += "<table width=\"100%\" height=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">";
    page += "<tr><td><div align=\"center\">";
    page += imageTag;
    page += "</div></td></tr>";
    page += "</table>";
    page += "</body>";
    return page;
}

std::string ImageTag(std::string_view dataPath, std::string_view picture, int width, int height)
{
    return "<img src=\"" + std::string(dataPath) + "/images/" + std::string(picture) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
}

} // namespace

TwipsPerPixel ScreenTwipsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, or a DPI of zero or less, the default TwipsPerPixel is returned.
    if (screen == nullptr || screen->logicalDotsPerInchX() <= 0 || screen->logicalDotsPerInchY() <= 0)
        return {};
    // There are 1440 twips to the inch, so 96 DPI gives 15 twips per pixel and 144 DPI gives 10.
    return {1440.0 / screen->logicalDotsPerInchX(), 1440.0 / screen->logicalDotsPerInchY()};
}

QPoint PlaceInside(const QRect &window, const QRect &available)
{
    if (!available.isValid())
        return window.topLeft();
    // The far edge first, then the near one: where the window is too large, the near one wins.
    const int left = std::max(std::min(window.left(), available.right() + 1 - window.width()), available.left());
    const int top = std::max(std::min(window.top(), available.bottom() + 1 - window.height()), available.top());
    return {left, top};
}

QRect AvailableArea(const QWidget *window)
{
    // Falls back to the primary screen. With no screen at all the result is an invalid rectangle,
    // which PlaceInside treats as no limit.
    const QScreen *screen = window != nullptr && window->screen() != nullptr ? window->screen()
                                                                              : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

bool DisplayLost()
{
    const auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Only an X11 connection with an error counts, so with no application or no X11 connection
    // this is false.
    return x11 != nullptr && x11->connection() != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

int16_t GP0X(PointTable table, int16_t index)
{
    // An index out of range reads as 0, so a table shorter than pointCount yields points at the
    // origin.
    return index >= 0 && size_t(index) < table.size() ? static_cast<int16_t>(table[size_t(index)].x()) : 0;
}

int16_t GP0Y(PointTable table, int16_t index)
{
    return index >= 0 && size_t(index) < table.size() ? static_cast<int16_t>(table[size_t(index)].y()) : 0;
}

std::vector<QPoint> FormRegionPoints(PointTable table, int16_t pointCount, float scaleX, float scaleY,
                                     int16_t offsetX, int16_t offsetY, double displayFactor,
                                     TwipsPerPixel twipsPerPixel)
{
    // One factor per axis: design units times 15, divided by the screen's twips per pixel, plus
    // the offset, times the display factor. With scale 1, 15 twips per pixel, no offset and a
    // factor of 1.5, that is 1.5 pixels per unit, so x 302 lands at 453.
    const double horizontal = (double(scaleX) * 15.0 / twipsPerPixel.x + offsetX) * displayFactor;
    const double vertical = (double(scaleY) * 15.0 / twipsPerPixel.y + offsetY) * displayFactor;
    std::vector<QPoint> points;
    for (int16_t i = 0; i < pointCount; ++i)
        points.emplace_back(RoundHalfEven(GP0X(table, i) * horizontal), RoundHalfEven(GP0Y(table, i) * vertical));
    return points;
}

QRegion CreateFormRegion(PointTable table, int16_t pointCount, float scaleX, float scaleY, int16_t offsetX,
                         int16_t offsetY, double displayFactor, TwipsPerPixel twipsPerPixel)
{
    const std::vector<QPoint> points =
        FormRegionPoints(table, pointCount, scaleX, scaleY, offsetX, offsetY, displayFactor, twipsPerPixel);
    // With odd-even fill, any area a self-crossing outline covers twice is left out of the region.
    return QRegion(QPolygon(QList<QPoint>(points.begin(), points.end())), Qt::OddEvenFill);
}

void DisplayInTaskbar(QWidget *window, bool show)
{
    if (window == nullptr)
        return;
    // Keeps every flag except the window type, which becomes Window for a taskbar entry or Tool
    // for none.
    const Qt::WindowFlags kept = window->windowFlags() & ~Qt::WindowType_Mask;
    window->setWindowFlags(kept | (show ? Qt::Window : Qt::Tool));
}

bool IsFormVisible(std::string_view name)
{
    // Names are compared case-insensitively. The first top-level widget with the name decides the
    // result, whether it is shown or not.
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName().toLower() == wanted)
            return window->isVisible();
    return false;
}

bool SetApplicationIcon(QWidget *window)
{
    if (window == nullptr || !window->isWindow())
        return false;
    // Every window of the program belongs to the program on the taskbar, so the program's own
    // icon is the one the owner chain ends at. A window without an icon of its own only shows
    // the program's, so it gives the system's generic one.
    QIcon icon = window->testAttribute(Qt::WA_SetWindowIcon) ? window->windowIcon() : QIcon();
    if (icon.isNull())
        icon = window->style()->standardIcon(QStyle::SP_ComputerIcon);
    QApplication::setWindowIcon(icon);
    // True when the application icon now matches the one just set, compared by cache key.
    return QApplication::windowIcon().cacheKey() == icon.cacheKey();
}

std::string BuildOfflineHTML(std::string_view programName, std::string_view dataPath)
{
    // Each page fixes its picture's size in the tag: 316 by 240 for the offline page, 450 by 208
    // for the error page.
    return Page(programName, " Offline", ImageTag(dataPath, "offline.gif", 316, 240));
}

std::string Build404HTML(std::string_view programName, std::string_view dataPath)
{
    return Page(programName, " Error", ImageTag(dataPath, "error404.gif", 450, 208));
}

std::string BuildOfflineHTML(KitHost &host)
{
    return BuildOfflineHTML(ProgramName(), host.DataPath());
}

std::string Build404HTML(KitHost &host)
{
    return Build404HTML(ProgramName(), host.DataPath());
}

} // namespace kit
