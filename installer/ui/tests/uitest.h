// A drawing surface that records what the controls draw, and a root screen on a context with a
// clock the test moves.
#pragma once

#include "installer/canvas.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

#include <optional>
#include <vector>

namespace installer::test {

struct DrawCall {
    const Image *image;
    int32_t x;
    int32_t y;
    float alpha;
    Rect clip;
};

class RecordingSurface : public DrawSurface {
public:
    void Init(SDL_Window *) override {}
    void DrawImageRect(Image &image, int32_t x, int32_t y, const Rect &, float alpha) override
    {
        calls.push_back({&image, x, y, alpha, clip});
    }
    void DrawImage(Image &image, int32_t x, int32_t y, float alpha) override
    {
        if (alpha != 0.0f)
            calls.push_back({&image, x, y, alpha, clip});
    }
    void SetClip(const std::optional<Rect> &rect) override { clip = rect ? *rect : Rect{0, 0, 550, 440}; }
    void Present() override { ++presents; }
    void SetStage(const Rect &) override {}

    // Calls that drew the given image.
    std::vector<DrawCall> Of(const Image &image) const
    {
        std::vector<DrawCall> found;
        for (const DrawCall &call : calls)
            if (call.image == &image)
                found.push_back(call);
        return found;
    }

    std::vector<DrawCall> calls;
    Rect clip{0, 0, 550, 440};
    int presents = 0;
};

// A context whose clock and mouse button the test sets.
struct TestContext : UiContext {
    TestContext()
    {
        clock = [this] { return now; };
        leftButtonDown = [this] { return leftDown; };
        showTextCursor = [this] { ++textCursorShown; };
        SetSurface(&surface);
    }
    void MoveMouse(int32_t x, int32_t y)
    {
        mouseX = x;
        mouseY = y;
    }

    RecordingSurface surface;
    uint64_t now = 100000;
    bool leftDown = false;
    int textCursorShown = 0;
};

} // namespace installer::test
