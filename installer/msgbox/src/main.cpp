// MsgBox COUNT TITLE (x,y,w,h) MESSAGE (x,y,w,h) FIRST (x,y,w,h) SECOND (x,y,w,h)
// Shows the box and exits with 1 for the first button, 0 for the second (or a closed box).
#include "msgboxargs.h"

#include <SDL.h>

#include <cstdio>

int main(int argc, char **argv)
{
    std::string error;
    const auto box = msgbox::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!box) {
        std::fprintf(stderr, "MsgBox: %s\n", error.c_str());
        return msgbox::kUsage;
    }
    SDL_MessageBoxButtonData buttons[2] = {};
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[0].buttonid = msgbox::kFirstButton;
    buttons[0].text = box->texts[2].c_str();
    buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[1].buttonid = msgbox::kSecondButton;
    buttons[1].text = box->texts[3].c_str();
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = box->texts[0].c_str();
    data.message = box->texts[1].c_str();
    data.numbuttons = box->buttons;
    data.buttons = buttons;
    int answer = msgbox::kSecondButton;
    if (SDL_ShowMessageBox(&data, &answer) != 0) {
        std::fprintf(stderr, "MsgBox: cannot show the box: %s\n", SDL_GetError());
        return msgbox::kUsage;
    }
    // A one-button box closed any way was still acknowledged.
    return box->buttons == 1 ? msgbox::kFirstButton : (answer == msgbox::kFirstButton ? 1 : 0);
}
