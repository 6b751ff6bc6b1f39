/*
 * Tests Canvas. It keeps a back buffer the size of its stage and draws images into it within a
 * clip. It then composes a screen frame from that buffer placed at the stage position, a band
 * colour around the stage and three logo images along the bottom edge. Init loads the logos from
 * MainMedia under the current folder, so CanvasScreenTest writes solid TGA files into a temporary
 * directory and makes that directory current before Init. Images store rows bottom-up; Pixel
 * converts a top-down row. Present copies the frame to an SDL window surface, checked here under
 * the dummy video driver.
 */
#include "installer/canvas.h"

#include "installer/currentfolder.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "tgafile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace installer {
namespace {

// A 24-bit TGA of one colour.
std::string SolidTga(uint16_t width, uint16_t height, uint8_t blue, uint8_t green, uint8_t red)
{
    // Blue, green, red for each of width × height pixels, with no row padding.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {blue, green, red});
    return test::TgaBytes({.width = width, .height = height, .depth = 24}, pixels);
}

const uint8_t *Pixel(const Image &image, int32_t x, int32_t yTopDown)
{
    // Rows are stored bottom-up: top-down row 0 of a 4-row image is stored row 3.
    return image.PixelAddress(x, image.Height() - 1 - yTopDown);
}

Image Solid(uint16_t width, uint16_t height, uint8_t value)
{
    Image image;
    image.Create(width, height, kFormatBGR24, false);
    // Fills every byte, padding included; without alignment the stride is exactly width × 3.
    std::fill(image.PixelAddress(0, 0), image.PixelAddress(0, 0) + image.Stride() * height, value);
    return image;
}

TEST(Canvas, ClipOfAControlIsUndoneBySetClipNone)
{
    Canvas canvas;
    canvas.SetStage({10, 20, 8, 4});
    EXPECT_EQ(canvas.BackBuffer().Width(), 8);
    // 8 pixels of 3 bytes give a stride of 24 with no padding.
    EXPECT_EQ(canvas.BackBuffer().Stride(), 24u);
    // The clip is measured from the stage's top-left, so only pixels (2,1) to (3,2) take the white
    // image.
    canvas.SetClip(Rect{2, 1, 2, 2});
    Image white = Solid(8, 4, 255);
    canvas.DrawImage(white, 0, 0, 1.0f);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 0, 0)[0], 0);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 2, 1)[0], 255);
    canvas.SetClip(std::nullopt);
    // Clearing the clip sets it to the whole stage, not to an empty area.
    EXPECT_EQ(canvas.Clip(), (Rect{0, 0, 8, 4}));
    canvas.DrawImage(white, 0, 0, 1.0f);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 0, 0)[0], 255);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 7, 3)[0], 255);
}

TEST(Canvas, AlphaZeroDrawsNothingAndATinyAlphaStillDarkens)
{
    Canvas canvas;
    canvas.SetStage({0, 0, 2, 1});
    canvas.SetClip(std::nullopt);
    Image grey = Solid(2, 1, 200);
    canvas.DrawImage(grey, 0, 0, 1.0f);
    Image black = Solid(2, 1, 0);
    // Alpha 0 draws nothing, so the grey stays 200; the same holds for DrawImageRect below.
    canvas.DrawImage(black, 0, 0, 0.0f);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 1, 0)[1], 200);
    canvas.DrawImageRect(black, 0, 0, {0, 0, 1, 1}, 0.0f);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 0, 0)[1], 200);
    // 0.001 gives the source a weight of 0 and the destination 255 out of 256, so the value drops
    // by one.
    canvas.DrawImage(black, 0, 0, 0.001f);
    EXPECT_EQ(Pixel(canvas.BackBuffer(), 0, 0)[1], 199); // 200 × 255 / 256
}

class CanvasScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each logo has its own size and grey level, so a pixel shows which logo covers it.
        dir.Write("MainMedia/logoL.tga", SolidTga(100, 40, 10, 10, 10));
        dir.Write("MainMedia/logoM.tga", SolidTga(204, 60, 20, 20, 20));
        dir.Write("MainMedia/logoR.tga", SolidTga(80, 50, 30, 30, 30));
    }
    testsupport::TempDir dir;
};

TEST_F(CanvasScreenTest, LogosSitOnTheBottomEdge)
{
    CurrentFolder folder(dir.Path());
    Canvas canvas;
    canvas.Init(nullptr);
    // 237 + 550 + 237 = 1024 and 164 + 440 + 164 = 768: the stage sits in the middle of the frame.
    canvas.SetStage({237, 164, 550, 440});
    canvas.SetClip(std::nullopt);
    Image stage = Solid(550, 440, 99);
    canvas.DrawImage(stage, 0, 0, 1.0f);

    Image frame;
    canvas.ComposeFrame(frame, 1024, 768);
    struct Case {
        const char *where;
        int32_t x, y;
        uint8_t value;
    };
    // The left logo covers x 0 to 99 from row 768 - 40 = 728. The middle logo starts at (1024 -
    // 204) / 2 = 410, ends at 613 and begins at row 708. The right logo starts at 1024 - 80 = 944
    // and begins at row 718. The stage ends at 786 and 603. Everything else is 0.
    const Case cases[] = {
        {"stage top-left", 237, 164, 99},      {"stage bottom-right", 786, 603, 99},
        {"left of the stage", 236, 164, 0},    {"left logo", 0, 767, 10},
        {"above the left logo", 0, 727, 0},    {"left logo top", 99, 728, 10},
        {"middle logo left edge", 410, 767, 20}, {"before the middle logo", 409, 767, 0},
        {"middle logo right edge", 613, 708, 20}, {"after the middle logo", 614, 767, 0},
        {"right logo", 944, 718, 30},          {"right logo corner", 1023, 767, 30},
        {"before the right logo", 943, 767, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Pixel(frame, c.x, c.y)[0], c.value);
    }
}

TEST_F(CanvasScreenTest, MissingMiddleLogoLeavesTheBottomCentreUndrawn)
{
    // Init still works without logoM.tga; that logo stays empty and the bottom centre keeps 0.
    std::filesystem::remove(dir / "MainMedia/logoM.tga");
    CurrentFolder folder(dir.Path());
    Canvas canvas;
    canvas.Init(nullptr);
    EXPECT_FALSE(canvas.LogoImage(Canvas::LogoMiddle).HasPixels());
    Image frame;
    canvas.ComposeFrame(frame, 640, 480);
    EXPECT_EQ(Pixel(frame, 320, 479)[0], 0);
    EXPECT_EQ(Pixel(frame, 0, 479)[0], 10);
    EXPECT_EQ(Pixel(frame, 639, 479)[0], 30);
}

TEST_F(CanvasScreenTest, BandAroundTheStageTakesItsColourAndTheLogosStayOverIt)
{
    CurrentFolder folder(dir.Path());
    Canvas canvas;
    canvas.Init(nullptr);
    canvas.SetStage({237, 164, 550, 440});
    // Given as red, green, blue; the frame stores blue, green, red, so the band pixel reads 7, 7,
    // 56.
    canvas.SetBandColour(56, 7, 7);
    Image frame;
    canvas.ComposeFrame(frame, 1024, 768);
    const uint8_t *band = Pixel(frame, 236, 164);
    EXPECT_EQ((std::array<uint8_t, 3>{band[0], band[1], band[2]}), (std::array<uint8_t, 3>{7, 7, 56}));
    EXPECT_EQ(Pixel(frame, 237, 164)[2], 0) << "the stage is not painted over";
    EXPECT_EQ(Pixel(frame, 0, 767)[0], 10) << "the left logo";
}

TEST_F(CanvasScreenTest, PresentShowsTheFrameInTheWindow)
{
    // The dummy driver lets SDL create the hidden window with no display attached.
    const testsupport::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("canvas", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        CurrentFolder folder(dir.Path());
        Canvas canvas;
        // With a window, Init makes the stage the whole 640 by 480 window.
        canvas.Init(window);
        EXPECT_EQ(canvas.Stage(), (Rect{0, 0, 640, 480}));
        canvas.SetStage({45, 20, 550, 440});
        canvas.SetClip(std::nullopt);
        Image red;
        red.Create(550, 440, kFormatBGR24, false);
        for (int32_t row = 0; row < 440; ++row)
            for (int32_t x = 0; x < 550; ++x) {
                uint8_t *p = red.PixelAddress(x, row);
                p[0] = 0, p[1] = 0, p[2] = 200;
            }
        canvas.DrawImage(red, 0, 0, 1.0f);
        // The block ends here, so the Canvas and CurrentFolder are gone before the surface is
        // read; the checks show that the presented pixels stay in the window surface.
        canvas.Present();
    }
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    const auto read = [&](int x, int y) {
        Uint32 value = 0;
        // Copies BytesPerPixel bytes at the pixel's address, and SDL_GetRGB decodes them with the
        // surface format.
        std::memcpy(&value, static_cast<uint8_t *>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // The stage at 45,20 is red, one pixel left of it is black, and the left logo covers the
    // bottom-left corner.
    EXPECT_EQ(read(45, 20), (std::array<int, 3>{200, 0, 0}));
    EXPECT_EQ(read(44, 20), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(read(0, 479), (std::array<int, 3>{10, 10, 10}));
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace installer
