// frmMain, the client's main window: a skinned window (kit/skinnedwindow.h) whose logic is
// MainShell. The kit's recipe gives it its icon, caption, outline, size, place, taskbar button,
// pointer and layout; OnLoad then runs the window's own load steps, so the co-brand logo's
// rectangle, set after the layout, is scaled as it is set.
//
// The view pane and the partner panel come from the pane factory the program gives (the web
// engine's, browser/webenginepane.h); without one they are stand-ins (placeholderpane.h).
#pragma once

#include "main/mainshell.h"
#include "main/mainview.h"
#include "main/panefactory.h"

#include "kit/skinnedwindow.h"

#include <QPixmap>

#include <map>
#include <memory>
#include <string>

class QTimer;
class QWidget;

namespace Kestrune {

class frmMain : public kit::SkinnedWindow, public MainView {
public:
    frmMain(const MainHosts &hosts, QWidget *owner = nullptr, PaneFactory panes = {});
    ~frmMain() override;

    MainShell &Shell() { return *m_shell; }

    // The hover tick's interval.
    static constexpr int TickInterval = 50; // ms

    // MainView
    void SetVisible(std::string_view control, bool visible) override;
    void SetPicture(std::string_view target, std::string_view source) override;
    void ClearPicture(std::string_view target) override;
    void SetRect(std::string_view control, kit::TwipRect rect) override;
    void SetCaption(std::string_view control, const std::string &text) override;
    void SetForeColor(std::string_view control, int32_t colour) override;
    int32_t ListIndex(std::string_view list) override;
    void SetListIndex(std::string_view list, int32_t index) override;
    void ClearList(std::string_view list) override;
    void AddItem(std::string_view list, const std::string &text) override;
    bool WindowVisible() override;
    std::string ControlUnderCursor() override;
    void SetMousePointer(int16_t pointer) override;
    void SetScreenPointer(int16_t pointer) override;
    void SetWidth(std::string_view control, int32_t twips) override;
    void AddToolTip(std::string_view control, const std::string &text) override;
    void SetKeyPreview(bool on) override { m_keyPreview = on; }
    void ShowErrorWindow(const std::string &title, const std::string &message) override;
    void ReleaseRegion() override;
    void SetProgressMax(std::string_view bar, int32_t maximum) override;
    void SetProgressValue(std::string_view bar, int32_t value) override;
    void BringToFront(std::string_view control) override;
    BrowserPane &brwMain() override { return *m_brwMain; }
    BrowserPane &brwBrand() override { return *m_brwBrand; }
    void ShowWindow(bool normal) override;
    void HideWindow() override;
    void MinimiseWindow() override;
    void BringToFront() override;
    void ShowAboutWindow() override;
    void ShowLoginWindow() override;
    bool Checked(std::string_view control) override;
    void SetChecked(std::string_view control, bool checked) override;

    // The picture a holder or control holds now (null when none).
    QPixmap Picture(std::string_view name) const;
    int16_t MousePointer() const { return m_pointer; }
    bool KeyPreview() const { return m_keyPreview; }

protected:
    kit::WindowDesign Design() override;
    void PositionGraphics() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;
    void paintEvent(QPaintEvent *event) override;
    // Activation, the keys before the controls (key preview), the caption box's mouse-up and the
    // window system's close.
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    QWidget *Widget(std::string_view control) const;
    // The hover-table control that widget is; empty for any other.
    std::string HoverControl(const QWidget *widget) const;

    MainHosts m_hosts;
    BrowserPane *m_brwMain = nullptr;
    BrowserPane *m_brwBrand = nullptr;
    std::map<std::string, QPixmap, std::less<>> m_holders;
    // The controls by name: the hover tick reaches two dozen of them every 50 ms.
    std::map<std::string, QWidget *, std::less<>> m_widgets;
    QTimer *m_tmrMain = nullptr;
    QTimer *m_tmrAutomation = nullptr;
    QCursor m_hand;
    // The pointer's last place over the window (in its coordinates), from the window system's
    // enter and move events, and the hover-table control found there (known until the pointer or a
    // control moves, shows or hides).
    QPoint m_pointerAt;
    bool m_pointerInside = false;
    std::string m_under;
    bool m_underKnown = false;
    int16_t m_pointer = PointerDefault;
    int16_t m_screenPointer = PointerDefault;
    PaneFactory m_panes;
    bool m_keyPreview = false;
    std::unique_ptr<MainShell> m_shell;
};

} // namespace Kestrune
