/*
 * Draws images into a back buffer the size of the stage, then on each Present composes a
 * screen-sized frame and copies it into the SDL window's surface. The frame is built from a
 * background colour band, the back buffer placed at the stage's origin, and three logos along the
 * bottom edge. Init must run first: it loads the logos, sizes the back buffer and records the
 * window that Present writes to. Drawing calls respect the current clip, and SetClip resets it to
 * the whole back buffer when given none. Frames are kept bottom-up in BGR24 and are flipped row by
 * row when copied out.
 */
#include "installer/canvas.h"

#include <SDL.h>

#include <algorithm>

namespace installer {

DrawSurface::~DrawSurface() = default;

void Canvas::Init(SDL_Window *window)
{
    // A null window leaves the stage 0 by 0, and Present then does nothing.
    int width = 0;
    int height = 0;
    if (window != nullptr)
        SDL_GetWindowSize(window, &width, &height);
    for (size_t i = 0; i < m_logos.size(); ++i)
        (void)m_logos[i].SetFile(kLogoFiles[i], false);
    // The stage starts at the window's origin and covers the whole window.
    SetStage({0, 0, width, height});
    m_window = window;
}

void Canvas::SetStage(const Rect &stage)
{
    m_stage = stage;
    // Create reallocates only when the size changes, so old pixels can survive it; the Clear that
    // follows is what blanks the buffer.
    m_backBuffer.Create(static_cast<uint16_t>(stage.width), static_cast<uint16_t>(stage.height), kFormatBGR24, true);
    m_backBuffer.Clear();
}

void Canvas::SetClip(const std::optional<Rect> &clip)
{
    m_clip = clip ? *clip : Rect{0, 0, m_backBuffer.Width(), m_backBuffer.Height()};
}

void Canvas::DrawImage(Image &image, int32_t x, int32_t y, float alpha)
{
    // A fully transparent draw is skipped before the source is loaded or clipped.
    if (alpha == 0.0f)
        return;
    (void)m_backBuffer.Blit(image, x, y, alpha, m_clip);
}

void Canvas::DrawImageRect(Image &image, int32_t x, int32_t y, const Rect &sourceRect, float alpha)
{
    if (alpha == 0.0f)
        return;
    (void)m_backBuffer.BlitRect(image, x, y, sourceRect, alpha, m_clip);
}

void Canvas::ComposeFrame(Image &frame, int32_t screenWidth, int32_t screenHeight)
{
    frame.Create(static_cast<uint16_t>(screenWidth), static_cast<uint16_t>(screenHeight), kFormatBGR24, true);
    frame.Clear();
    // The frame has just been cleared to zeros, so a zero band needs no fill.
    if (m_band != std::array<uint8_t, 3>{}) {
        for (int32_t row = 0; row < screenHeight; ++row) {
            uint8_t *pixel = frame.PixelAddress(0, row);
            for (int32_t x = 0; x < screenWidth; ++x, pixel += 3)
                std::copy(m_band.begin(), m_band.end(), pixel);
        }
    }
    // Every blit into the frame is clipped to the frame itself. Y runs top-down, so screenHeight
    // minus a logo's height puts the logo's bottom on the screen's bottom edge. Example: a
    // 200-wide middle logo on a 640-wide screen starts at x 220.
    const Rect whole{0, 0, screenWidth, screenHeight};
    (void)frame.Blit(m_backBuffer, m_stage.x, m_stage.y, 1.0f, whole);
    // A logo that is not 24-bit, or not a multiple of 4 pixels wide, is blended like any other
    // picture, so every logo shows as drawn.
    Image &left = m_logos[LogoLeft];
    Image &middle = m_logos[LogoMiddle];
    Image &right = m_logos[LogoRight];
    (void)frame.Blit(left, 0, screenHeight - left.Height(), 1.0f, whole);
    (void)frame.Blit(right, screenWidth - right.Width(), screenHeight - right.Height(), 1.0f, whole);
    (void)frame.Blit(middle, (screenWidth - middle.Width()) / 2, screenHeight - middle.Height(), 1.0f, whole);
}

void Canvas::Present()
{
    if (m_window == nullptr)
        return;
    SDL_Surface *surface = SDL_GetWindowSurface(m_window);
    if (surface == nullptr)
        return;
    ComposeFrame(m_frame, surface->w, surface->h);
    // When the surface needs locking and the lock fails, this frame is dropped and the window is
    // not updated.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    // The frame's rows are stored bottom-up; the surface's go top-down.
    for (int row = 0; row < surface->h; ++row) {
        const uint8_t *source = m_frame.PixelAddress(0, surface->h - 1 - row);
        auto *destination = static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(row) * surface->pitch;
        // SDL_ConvertPixels turns each BGR24 row into whatever pixel format the surface uses.
        SDL_ConvertPixels(surface->w, 1, SDL_PIXELFORMAT_BGR24, source, static_cast<int>(m_frame.Stride()),
                          surface->format->format, destination, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(m_window);
}

} // namespace installer
