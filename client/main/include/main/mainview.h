// What the main window's logic asks of the window that shows it. Controls go by the names of the
// window's definition ("butLogin", "cboXSLT(0)"); pictures by the names of the controls and of the
// hidden picture holders ("swpTabGames", "sknKovexBanGames", "Background" for the window's own).
#pragma once

#include "main/browserpane.h"

#include "kit/skinnedwindow.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrune {

// Mouse pointers of the window.
enum MousePointer : int16_t { PointerDefault = 0, PointerHourglass = 11, PointerCustom = 99 };

// Colours as the window's definition writes them: 0x00BBGGRR.
inline constexpr int32_t ColourBlack = 0;
inline constexpr int32_t ColourDarkRed = 102;

class MainView {
public:
    virtual ~MainView() = default;

    virtual void SetVisible(std::string_view control, bool visible) = 0;
    // Gives target the picture that source holds now (a copy: source may change later).
    virtual void SetPicture(std::string_view target, std::string_view source) = 0;
    virtual void ClearPicture(std::string_view target) = 0;
    // A control's rectangle in twips before the display factor; the window scales it.
    virtual void SetRect(std::string_view control, kit::TwipRect rect) = 0;
    virtual void SetCaption(std::string_view control, const std::string &text) = 0;
    virtual void SetForeColor(std::string_view control, int32_t colour) = 0;

    // The template lists: the selected entry, -1 for none. Selecting an entry from here raises
    // the list's click as the user's choice does.
    virtual int32_t ListIndex(std::string_view list) = 0;
    virtual void SetListIndex(std::string_view list, int32_t index) = 0;
    virtual void ClearList(std::string_view list) = 0;
    virtual void AddItem(std::string_view list, const std::string &text) = 0;

    // Whether the window is shown (not before its first show, nor while hidden to the tray).
    virtual bool WindowVisible() = 0;
    // The hover-table control under the mouse pointer (shown controls only); empty for any other.
    virtual std::string ControlUnderCursor() = 0;
    virtual void SetMousePointer(int16_t pointer) = 0;
    // The program-wide pointer: while it is not the default it wins over every window's own.
    virtual void SetScreenPointer(int16_t pointer) = 0;
    // A control's width in twips before the display factor; 0 hides it from sight only.
    virtual void SetWidth(std::string_view control, int32_t twips) = 0;

    virtual void AddToolTip(std::string_view control, const std::string &text) = 0;
    // Keys reach the window before the control that has the focus.
    virtual void SetKeyPreview(bool on) = 0;
    // The error window, modal, owned by this window.
    virtual void ShowErrorWindow(const std::string &title, const std::string &message) = 0;
    // Gives up the outline region.
    virtual void ReleaseRegion() = 0;

    // Progress bars: the range is 0 to maximum (at least 1) and the value lies within it.
    virtual void SetProgressMax(std::string_view bar, int32_t maximum) { (void)bar, (void)maximum; }
    virtual void SetProgressValue(std::string_view bar, int32_t value) { (void)bar, (void)value; }
    virtual void BringToFront(std::string_view control) { (void)control; }

    virtual BrowserPane &brwMain() = 0;
    virtual BrowserPane &brwBrand() = 0;

    // The window itself: shown (not modally) and, with normal, out of the minimised state; hidden
    // (to the tray); minimised; brought to the foreground.
    virtual void ShowWindow(bool normal) = 0;
    virtual void HideWindow() = 0;
    virtual void MinimiseWindow() = 0;
    virtual void BringToFront() = 0;
    // The about and login windows, modal, owned by this window.
    virtual void ShowAboutWindow() = 0;
    virtual void ShowLoginWindow() = 0;
    // A check box's tick; setting it raises no click.
    virtual bool Checked(std::string_view control) = 0;
    virtual void SetChecked(std::string_view control, bool checked) = 0;
};

} // namespace Kestrune
