/*
 * Renders one installer screen, chosen by a StageShot, without showing it, and saves the result as
 * a PNG. RenderStage opens a hidden SDL window at the shot's screen size and keeps a CurrentFolder
 * on the shot's disk while it draws. Inside a centred 550 by 440 stage on a Canvas, it switches to
 * the ANSI font charset and lets DrawScreen paint the screen from images loaded by path and text
 * drawn with a BitmapFont. It then reads the window surface back row by row into an Image and
 * hands it to WritePng.
 */
#include "sampledisk/stage.h"

#include "installer/bitmapfont.h"
#include "installer/canvas.h"
#include "installer/codepage.h"
#include "installer/currentfolder.h"
#include "installer/mediapath.h"
#include "sampledisk/paint.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>

namespace sampledisk {

using installer::Image;
using installer::Rect;
using installer::Status;

namespace {

// The result of SetFile is discarded, so a missing or unreadable picture is not reported and
// drawing carries on.
Image Load(const std::string &path)
{
    Image image;
    (void)image.SetFile(path, false);
    return image;
}

// A highlight picture centred on its item, as the screens' highlighter draws it.
void Highlight(installer::Canvas &canvas, const std::string &path, const Rect &item)
{
    // Centres by halving both sizes: a 100-pixel-wide picture on the item {0, 328, 126, 21} starts
    // at x = 0 + 63 - 50 = 13. The clip trims any part larger than the item and is lifted
    // afterwards so later drawing is not cut.
    Image picture = Load(path);
    canvas.SetClip(item);
    canvas.DrawImage(picture, item.x + item.width / 2 - picture.Width() / 2,
                     item.y + item.height / 2 - picture.Height() / 2, 1.0f);
    canvas.SetClip(std::nullopt);
}

void DrawScreen(installer::Canvas &canvas, const StageShot &shot)
{
    // Paths stay relative and use backslashes. The language screen reads from MainMedia whatever
    // the shot's media folder is.
    const std::string media = shot.mediaFolder + "\\";
    switch (shot.screen) {
    case StageScreen::Language: {
        Image back = Load("MainMedia\\back_language.tga");
        canvas.DrawImage(back, 0, 0, 1.0f);
        Highlight(canvas, "MainMedia\\text_language_french.tga", {0, 328, 126, 21});
        break;
    }
    case StageScreen::InstallMenu: {
        Image back = Load(media + "back_install.tga");
        canvas.DrawImage(back, 0, 0, 1.0f);
        Highlight(canvas, media + "text_install_install.tga", {0, 308, 215, 21});
        Image logo = Load(media + "logoR.tga");
        canvas.DrawImage(logo, 0, 0, 1.0f);
        break;
    }
    case StageScreen::Progress: {
        Image back = Load(media + "back_progress.tga");
        canvas.DrawImage(back, 0, 0, 1.0f);
        // Two animation frames cross-fading, the bar cut to its filled width in steps of 8 pixels.
        const int frame = std::min(10, static_cast<int>(shot.progress * 10) + 1);
        char previous[40];
        char current[40];
        std::snprintf(previous, sizeof previous, "MainMedia\\installfr_%02d.tga", std::max(1, frame - 1));
        std::snprintf(current, sizeof current, "MainMedia\\installfr_%02d.tga", frame);
        Image from = Load(previous);
        Image to = Load(current);
        canvas.DrawImage(from, 4, 110, 0.35f);
        canvas.DrawImage(to, 4, 110, 0.65f);
        Image bar = Load(media + "progress_bar.tga");
        // The width is truncated and then rounded down to a multiple of 8: half progress gives 220
        // and then 216 pixels.
        const int32_t filled = static_cast<int32_t>(441 * shot.progress) / 8 * 8;
        canvas.SetClip(Rect{55, 307, filled, 20});
        canvas.DrawImage(bar, 55, 307, 1.0f);
        canvas.SetClip(std::nullopt);
        installer::BitmapFont font;
        (void)font.Build("Arial", 8, installer::ColorRGBA::FromBytes(211, 203, 192, 204), false);
        char percent[16];
        // Maps progress 0 to "(1.1%)" and 1 to "(100.0%)", so the figure never reads zero.
        std::snprintf(percent, sizeof percent, "(%3.1f%%)", shot.progress * 98.9f + 1.1f);
        font.DrawText(canvas, 308, 282, percent);
        Highlight(canvas, media + "text_progress_cancel.tga", {211, 336, 128, 21});
        break;
    }
    case StageScreen::Licence: {
        Image back = Load(media + "back_license.tga");
        canvas.DrawImage(back, 0, 0, 1.0f);
        installer::BitmapFont font;
        (void)font.Build("Verdana", 7, installer::ColorRGBA::FromBytes(211, 203, 192, 255), false);
        // If the licence file cannot be opened, the loop is skipped and the box stays empty, but
        // the scroll parts are still drawn.
        std::FILE *file = std::fopen(installer::LocalPath(media + "license.txt").c_str(), "rb");
        const Rect area{20 + 15, 115 + 10, 505 - 55, 201 - 20};
        canvas.SetClip(area);
        int32_t y = area.y;
        char line[1024];
        // Stops once y passes the box bottom. A line longer than 1023 bytes comes back from fgets
        // in pieces, and each piece is wrapped on its own.
        while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr && y <= area.y + area.height) {
            std::vector<installer::WrappedLine> pieces;
            const std::string text(line);
            (void)font.WrapText({20, 115, 505, 201}, installer::kAlignLeft, text, pieces);
            size_t start = 0;
            for (const auto &piece : pieces) {
                font.DrawText(canvas, area.x, y, text.substr(start, piece.length));
                start += piece.length;
                y += font.LineHeight();
            }
        }
        if (file != nullptr)
            std::fclose(file);
        canvas.SetClip(std::nullopt);
        Image slider = Load(media + "scroller.tga");
        for (int32_t top = 115 + 27; top < 115 + 27 + 60; top += slider.Height())
            canvas.DrawImage(slider, 505, top, 1.0f);
        Image up = Load(media + "scroll_arrow_top.tga");
        Image down = Load(media + "scroll_arrow_bottom.tga");
        canvas.DrawImage(up, 505, 115, 1.0f);
        // The bottom arrow sits at 115 + 201 - 21 = 295.
        canvas.DrawImage(down, 505, 115 + 201 - 21, 1.0f);
        Highlight(canvas, media + "text_license_accept.tga", {146, 336, 125, 20});
        break;
    }
    }
}

} // namespace

Status RenderStage(const StageShot &shot, const std::string &pngPath)
{
    // Made absolute before CurrentFolder is constructed, so a relative pngPath is resolved against
    // the folder current on entry.
    const std::string png = std::filesystem::absolute(pngPath).string();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Status::Failure(std::string("no video: ") + SDL_GetError());
    SDL_Window *window =
        SDL_CreateWindow("Tesselund", 0, 0, shot.screenWidth, shot.screenHeight, SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        const Status failure = Status::Failure(std::string("no window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failure;
    }
    Status result = Status::Ok();
    {
        installer::CurrentFolder folder(shot.disk);
        // The caller's charset is saved here and restored after Present, so the ANSI setting lasts
        // only for the drawing.
        const int charset = installer::FontCharset();
        installer::SetFontCharset(installer::kAnsiCharset);
        installer::Canvas canvas;
        canvas.Init(window);
        canvas.SetClip(std::nullopt);
        // For example, an 800 by 600 screen puts the stage at 125, 80.
        canvas.SetStage({(shot.screenWidth - 550) / 2, (shot.screenHeight - 440) / 2, 550, 440});
        canvas.SetClip(std::nullopt);
        DrawScreen(canvas, shot);
        canvas.Present();
        installer::SetFontCharset(charset);

        // What the window shows, read back.
        SDL_Surface *surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) {
            result = Status::Failure(std::string("no window surface: ") + SDL_GetError());
        } else {
            Image shown;
            shown.Create(static_cast<uint16_t>(surface->w), static_cast<uint16_t>(surface->h),
                         installer::kFormatBGR24, true);
            // Surface row r is written to image row h - 1 - r, so on a 600-row surface row 0 goes
            // to row 599. Each row is converted to BGR24 with its own source and target strides.
            for (int row = 0; row < surface->h; ++row)
                SDL_ConvertPixels(surface->w, 1, surface->format->format,
                                  static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(row) * surface->pitch,
                                  surface->pitch, SDL_PIXELFORMAT_BGR24, shown.PixelAddress(0, surface->h - 1 - row),
                                  static_cast<int>(shown.Stride()));
            result = WritePng(shown, png);
        }
    }
    // Runs on every path once the window exists, including a failed surface read.
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

} // namespace sampledisk
