// SDL's own message box, as the MsgBox program showed it before it drew its own (its lines broken
// at 80 characters, SDL drawing the rest): the baseline that the box is held to, run beside it on
// the same display. The same command line as MsgBox's and the same exit codes.
#include "msgboxargs.h"
#include "showbox.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::string error;
    const auto box = msgbox::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!box) {
        std::fprintf(stderr, "sdlbox: %s\n", error.c_str());
        return msgbox::kUsage;
    }
    const std::string message = msgbox::Wrapped(box->texts[1]);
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
    data.message = message.c_str();
    data.numbuttons = box->buttons;
    data.buttons = buttons;
    int answer = msgbox::kSecondButton;
    if (SDL_ShowMessageBox(&data, &answer) != 0) {
        std::fprintf(stderr, "sdlbox: %s\n", SDL_GetError());
        return msgbox::kUsage;
    }
    return box->buttons == 1 || answer == msgbox::kFirstButton ? msgbox::kFirstButton : msgbox::kSecondButton;
}
