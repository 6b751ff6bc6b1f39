#include "showbox.h"

#include <SDL.h>

#include <csignal>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace msgbox {

namespace {

// What the fork handlers, plain functions, can reach: this process's id, taken as it forks.
pid_t g_forking = 0;

void BeforeFork()
{
    g_forking = ::getpid();
}

// In the child, before anything else runs there.
void InForkedChild()
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != g_forking)
        ::_exit(1); // its parent went before the tie was made
}

} // namespace

std::optional<int> ShowBox(const Box &box)
{
    // SDL draws the box in a process it forks from this one and waits for. Killed, this one would
    // leave that box on the screen with nobody to take its answer: the kernel ends it with this one.
    static const bool tied = ::pthread_atfork(BeforeFork, nullptr, InForkedChild) == 0;
    (void)tied;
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
