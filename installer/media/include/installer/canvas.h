// The installer's back buffer and its presentation: screens, controls and texts draw into one 24-bit
// image the size of the stage; Present shows it in the window together with the three logos along
// the bottom edge of the screen.
//
// Drawing and presenting happen on the main thread only; the canvas takes no lock.
#pragma once

#include "installer/image.h"

#include <array>
#include <optional>

struct SDL_Window;

namespace installer {

class DrawSurface {
public:
    virtual ~DrawSurface();

    virtual void Init(SDL_Window *window) = 0;
    virtual void DrawImageRect(Image &image, int32_t x, int32_t y, const Rect &sourceRect, float alpha) = 0;
    virtual void DrawImage(Image &image, int32_t x, int32_t y, float alpha) = 0;
    // Nothing means the whole back buffer.
    virtual void SetClip(const std::optional<Rect> &clip) = 0;
    virtual void Present() = 0;
    virtual void SetStage(const Rect &stage) = 0;
};

class Canvas : public DrawSurface {
public:
    enum Logo { LogoLeft, LogoMiddle, LogoRight };
    static constexpr std::array<const char *, 3> kLogoFiles = {"MainMedia\\logoL.tga", "MainMedia\\logoM.tga",
                                                               "MainMedia\\logoR.tga"};

    // The stage becomes the window's client area, the logos are loaded from the current folder.
    void Init(SDL_Window *window) override;
    // Alpha exactly 0 draws nothing.
    void DrawImageRect(Image &image, int32_t x, int32_t y, const Rect &sourceRect, float alpha) override;
    void DrawImage(Image &image, int32_t x, int32_t y, float alpha) override;
    void SetClip(const std::optional<Rect> &clip) override;
    // Shows the frame (ComposeFrame at the window's size) in the window; without a window, nothing.
    void Present() override;
    // A new, black back buffer of the stage's size.
    void SetStage(const Rect &stage) override;

    // The whole screen as Present shows it: the band colour, the back buffer at the stage's place,
    // the left logo at the bottom-left corner, the middle one centred, the right one at the
    // bottom-right. A logo that did not load leaves its place in the band colour.
    void ComposeFrame(Image &frame, int32_t screenWidth, int32_t screenHeight);
    // The colour of the screen around the stage; black until set.
    void SetBandColour(uint8_t red, uint8_t green, uint8_t blue) { m_band = {blue, green, red}; }

    Image &BackBuffer() { return m_backBuffer; }
    Image &LogoImage(Logo logo) { return m_logos[logo]; }
    const Rect &Stage() const { return m_stage; }
    const Rect &Clip() const { return m_clip; }

private:
    Image m_backBuffer;
    std::array<Image, 3> m_logos;
    Image m_frame;
    Rect m_stage;
    Rect m_clip;
    SDL_Window *m_window = nullptr;
    std::array<uint8_t, 3> m_band{}; // blue, green, red
};

} // namespace installer
