#include "app/input.h"

#include "installer/codepage.h"
#include "ui/screenregistry.h"

#include <SDL.h>

#include <string_view>

namespace installer {

namespace {

std::optional<int> MouseCode(uint8_t button, bool down)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return down ? EventLeftDown : EventLeftUp;
    case SDL_BUTTON_RIGHT:
        return down ? EventRightDown : EventRightUp;
    case SDL_BUTTON_MIDDLE:
        return down ? EventMiddleDown : EventMiddleUp;
    default:
        return std::nullopt;
    }
}

// Keys whose presses reach the screens as key codes, and keys that type a control character.
std::optional<int> KeyCode(SDL_Keycode key)
{
    switch (key) {
    case SDLK_END:
        return KeyEnd;
    case SDLK_HOME:
        return KeyHome;
    case SDLK_LEFT:
        return KeyLeft;
    case SDLK_RIGHT:
        return KeyRight;
    case SDLK_DELETE:
        return KeyDelete;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    default:
        return std::nullopt;
    }
}

void AppendTyped(std::string_view utf8, std::vector<InputEvent> &out)
{
    const auto text = Utf8ToUtf16(utf8);
    if (!text)
        return;
    const char *codePage = CodePageOfCharset(FontCharset());
    for (size_t i = 0; i < text->size(); ++i) {
        size_t length = 1;
        if ((*text)[i] >= 0xD800 && (*text)[i] < 0xDC00 && i + 1 < text->size())
            length = 2;
        if (const auto bytes = EncodeCodePage(std::u16string_view(*text).substr(i, length), codePage)) {
            for (const char byte : *bytes)
                out.push_back({InputEvent::Key, static_cast<unsigned char>(byte)});
        }
        i += length - 1;
    }
}

} // namespace

std::vector<InputEvent> TranslateEvent(const SDL_Event &event)
{
    std::vector<InputEvent> out;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        out.push_back({InputEvent::Mouse, EventMouseMove, event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const auto code = MouseCode(event.button.button, event.type == SDL_MOUSEBUTTONDOWN))
            out.push_back({InputEvent::Mouse, *code, event.button.x, event.button.y});
        break;
    case SDL_KEYDOWN:
        if (const auto code = KeyCode(event.key.keysym.sym))
            out.push_back({InputEvent::Key, *code});
        out.push_back({InputEvent::KeyDown});
        break;
    case SDL_KEYUP:
        out.push_back({InputEvent::KeyUp});
        break;
    case SDL_TEXTINPUT:
        AppendTyped(event.text.text, out);
        break;
    default:
        break;
    }
    return out;
}

bool IsUserInput(const SDL_Event &event)
{
    return (event.type >= SDL_KEYDOWN && event.type < SDL_JOYAXISMOTION) ||
           (event.type >= SDL_FINGERDOWN && event.type <= SDL_MULTIGESTURE);
}

} // namespace installer
