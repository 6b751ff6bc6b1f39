/*
 * Checks that TranslateEvent turns one SDL window event into the list of InputEvent values the
 * screens read. Mouse buttons become numbered mouse codes with their position, and a few named
 * keys give a key code before their KeyDown. Typed text becomes one Key per character, as a byte
 * of the font's code page. The code page is pinned to kAnsiCharset for the run and then put back,
 * so the expected bytes do not depend on the charset an earlier test left.
 */
#include "app/input.h"
#include "installer/codepage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace installer {
namespace {

SDL_Event Key(Uint32 type, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event Button(Uint32 type, uint8_t button, int32_t x, int32_t y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The event is zero-initialised and strncpy copies at most one byte less than the buffer, so the
// text always ends in a zero even when it is cut short.
SDL_Event Text(const char *utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

struct Case {
    const char *name;
    SDL_Event event;
    std::vector<InputEvent> expected;
};

TEST(TranslateEvent, MapsWindowEventsToTheScreensCodes)
{
    // Left, right and middle each give a down and an up code (3 to 8), and the fourth button gives
    // nothing. Named keys give their code followed by KeyDown, while a letter key gives only
    // KeyDown because letters come in as text. In the UTF-8 cases, the two-byte character becomes
    // the single byte 0xE9. Of the three characters in the last case, the first maps to 0x80, the
    // second has no byte in the code page and is dropped, and 'x' stays.
    const Case cases[] = {
        {"left down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 400), {{InputEvent::Mouse, 3, 300, 400}}},
        {"left up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2), {{InputEvent::Mouse, 4, 1, 2}}},
        {"right down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0), {{InputEvent::Mouse, 5}}},
        {"right up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0), {{InputEvent::Mouse, 6}}},
        {"middle down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0), {{InputEvent::Mouse, 7}}},
        {"middle up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0, 0), {{InputEvent::Mouse, 8}}},
        {"fourth button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0), {}},
        {"End", Key(SDL_KEYDOWN, SDLK_END), {{InputEvent::Key, 35}, {InputEvent::KeyDown}}},
        {"Home", Key(SDL_KEYDOWN, SDLK_HOME), {{InputEvent::Key, 36}, {InputEvent::KeyDown}}},
        {"Left", Key(SDL_KEYDOWN, SDLK_LEFT), {{InputEvent::Key, 37}, {InputEvent::KeyDown}}},
        {"Right", Key(SDL_KEYDOWN, SDLK_RIGHT), {{InputEvent::Key, 39}, {InputEvent::KeyDown}}},
        {"Delete", Key(SDL_KEYDOWN, SDLK_DELETE), {{InputEvent::Key, 46}, {InputEvent::KeyDown}}},
        {"Backspace types 8", Key(SDL_KEYDOWN, SDLK_BACKSPACE), {{InputEvent::Key, 8}, {InputEvent::KeyDown}}},
        {"a letter key only holds", Key(SDL_KEYDOWN, SDLK_a), {{InputEvent::KeyDown}}},
        {"release", Key(SDL_KEYUP, SDLK_END), {{InputEvent::KeyUp}}},
        {"typed text", Text("C:."), {{InputEvent::Key, 'C'}, {InputEvent::Key, ':'}, {InputEvent::Key, '.'}}},
        {"typed in the code page", Text("\xC3\xA9"), {{InputEvent::Key, 0xE9}}},
        {"not in the code page", Text("\xE2\x82\xAC\xD0\x96x"), {{InputEvent::Key, 0x80}, {InputEvent::Key, 'x'}}},
    };
    const int charset = FontCharset();
    SetFontCharset(kAnsiCharset);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslateEvent(c.event), c.expected);
    }
    // Motion uses the motion fields rather than the button fields, and it is expected as mouse
    // code 2 with the pointer's position.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 17;
    move.motion.y = 23;
    EXPECT_EQ(TranslateEvent(move), (std::vector<InputEvent>{{InputEvent::Mouse, 2, 17, 23}}));
    SetFontCharset(charset);
}

} // namespace
} // namespace installer
