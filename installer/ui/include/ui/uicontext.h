// The values that every control of the installer shares: where to draw, where the mouse is (in
// stage pixels), the media folder the pictures come from, the key-held flag, the clock, and the
// pictures that all instances of a control class share.
//
// One context serves the whole program; the screens are built on it and their controls reach it
// through their root. Everything here is used on the main thread only.
#pragma once

#include "installer/canvas.h"
#include "installer/image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace installer {

class SoundHandle;

// A picture loaded by the first control of its class that is created, and kept from then on.
class ClassPicture {
public:
    void LoadOnce(const std::string &fileName);
    bool Loaded() const { return m_loaded; }
    Image &Get() { return m_image; }

private:
    Image m_image;
    bool m_loaded = false;
};

class UiContext {
public:
    UiContext();

    // The surface the controls draw into; draws go nowhere until one is set.
    DrawSurface &Surface() { return m_surface != nullptr ? *m_surface : m_nowhere; }
    bool HasSurface() const { return m_surface != nullptr; }
    void SetSurface(DrawSurface *surface) { m_surface = surface; }

    // "%s\name" in the current media folder.
    std::string MediaPath(const std::string &name) const { return mediaFolder + "\\" + name; }
    uint64_t Now() const { return clock(); }

    // A control whose look changed without an event (a caret's blink, an animation frame) asks
    // for a frame; the loop draws only then, or after an event.
    void RequestRedraw() { m_redrawRequested = true; }
    bool TakeRedrawRequest() { return std::exchange(m_redrawRequested, false); }

    int32_t mouseX = 0;
    int32_t mouseY = 0;
    std::string mediaFolder = "MediaEng";
    bool keyHeld = false;

    // Milliseconds on a steady clock.
    std::function<uint64_t()> clock;
    // Whether the left mouse button is down at this moment.
    std::function<bool()> leftButtonDown = [] { return false; };
    // Shows the text cursor until the next mouse move.
    std::function<void()> showTextCursor = [] {};

    // Program-wide slots played on a button's release and on an animation frame change; nothing
    // loads a sound into them by default.
    SoundHandle *clickSound = nullptr;
    SoundHandle *frameSound = nullptr;

    ClassPicture caret;
    ClassPicture tick;
    ClassPicture sliderTile;

private:
    class Nowhere : public DrawSurface {
    public:
        void Init(SDL_Window *) override {}
        void DrawImageRect(Image &, int32_t, int32_t, const Rect &, float) override {}
        void DrawImage(Image &, int32_t, int32_t, float) override {}
        void SetClip(const std::optional<Rect> &) override {}
        void Present() override {}
        void SetStage(const Rect &) override {}
    };
    Nowhere m_nowhere;
    DrawSurface *m_surface = nullptr;
    bool m_redrawRequested = false;
};

} // namespace installer
