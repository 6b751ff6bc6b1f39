// The window's events as the screens see them: mouse codes 2 to 8 at window coordinates, and key
// codes in one space with the typed characters.
#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;

namespace installer {

struct InputEvent {
    enum Kind { Mouse, Key, KeyDown, KeyUp } kind;
    int code = 0;  // mouse event code, or key code for Key; 0 for KeyDown and KeyUp
    int32_t x = 0; // window coordinates of a mouse event
    int32_t y = 0;
    friend bool operator==(const InputEvent &, const InputEvent &) = default;
};

// End, Home, Left, Right and Delete come from key presses as their key codes; typed characters
// come as the bytes of their text in the code page of the font's character set (characters that
// page has not are dropped). Backspace, Tab, Enter and Escape type their control characters.
// Every key press also yields KeyDown, every release KeyUp, for the key-held flag.
std::vector<InputEvent> TranslateEvent(const SDL_Event &event);

// Keys, typed text, the mouse and touches: what a window under a modal box does not take.
bool IsUserInput(const SDL_Event &event);

} // namespace installer
