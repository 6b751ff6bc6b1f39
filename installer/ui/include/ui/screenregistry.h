// The installer's screens on one stage: the list of registered screens, the current one, and the
// path of an input event from the window to the current screen's controls.
//
// Exactly one screen is visible from the first ShowScreen on. Events before that are dropped.
#pragma once

#include "installer/image.h"
#include "ui/control.h"

#include <vector>

namespace installer {

class DrawSurface;
class UiContext;

// Mouse event codes, the only values Control::OnMouse receives.
enum : int {
    EventMouseMove = 2,
    EventLeftDown = 3,
    EventLeftUp = 4,
    EventRightDown = 5,
    EventRightUp = 6,
    EventMiddleDown = 7,
    EventMiddleUp = 8,
};

// Key codes share one space with the character codes of typed characters.
enum : int {
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyRight = 39,
    KeyDelete = 46,
};

// A root of controls: no parent, no rectangle; its visible flag says whether it is shown.
class Screen : public Control {
public:
    explicit Screen(UiContext &context) { SetContext(context); }
};

class ScreenRegistry {
public:
    explicit ScreenRegistry(UiContext &context) : m_context(context) {}

    // Hidden and appended to the list; each screen is registered once.
    void RegisterScreen(Screen &screen);
    // The surface becomes the controls' canvas with its clip reset; then every registered screen
    // is created in list order.
    void InitScreens(DrawSurface &surface);
    // Hides the current screen, shows the given one, redraws.
    void ShowScreen(Screen &screen);
    // Draws every visible screen in list order, then presents.
    void RedrawScreens();
    // Frames presented so far.
    uint64_t Redraws() const { return m_redraws; }
    // Updates every visible screen, then the current one once more.
    void UpdateScreens();

    // A mouse event at window coordinates: the position becomes stage pixels for the controls.
    void DeliverMouse(int code, int32_t windowX, int32_t windowY);
    void DeliverKey(int code);

    Screen *Current() const { return m_current; }
    const std::vector<Screen *> &Screens() const { return m_screens; }
    bool IsRegistered(const Screen &screen) const;
    const Rect &Stage() const { return m_stage; }
    void SetStage(const Rect &stage) { m_stage = stage; }

private:
    UiContext &m_context;
    std::vector<Screen *> m_screens;
    Screen *m_current = nullptr;
    Rect m_stage;
    uint64_t m_redraws = 0;
};

} // namespace installer
