// Mouse events at a place of the stage, as the window delivers them, for the tests that drive the
// installer through its own loop.
#pragma once

#include "installer/image.h"

#include <SDL.h>

namespace installer::test {

inline SDL_Event StageMouseEvent(const Rect &stage, Uint32 type, int32_t stageX, int32_t stageY)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = stage.x + stageX;
        event.motion.y = stage.y + stageY;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = stage.x + stageX;
        event.button.y = stage.y + stageY;
    }
    return event;
}

} // namespace installer::test
