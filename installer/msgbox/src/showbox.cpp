#include "showbox.h"

#include <SDL.h>

namespace msgbox {

std::optional<int> ShowBox(const Box &box)
{
    SDL_MessageBoxButtonData buttons[2] = {};
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[0].buttonid = kFirstButton;
    buttons[0].text = box.texts[2].c_str();
    buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[1].buttonid = kSecondButton;
    buttons[1].text = box.texts[3].c_str();
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = box.texts[0].c_str();
    data.message = box.texts[1].c_str();
    data.numbuttons = box.buttons;
    data.buttons = buttons;
    int answer = kSecondButton;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
        return std::nullopt;
    // A one-button box closed any way was still acknowledged.
    return box.buttons == 1 ? kFirstButton : (answer == kFirstButton ? kFirstButton : kSecondButton);
}

} // namespace msgbox
