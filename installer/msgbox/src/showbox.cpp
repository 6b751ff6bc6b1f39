#include "showbox.h"

#include <SDL.h>

#include <csignal>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace msgbox {

namespace {

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Where the line's first `width` characters (UTF-8) end.
size_t WidthEnd(std::string_view line, size_t width)
{
    size_t characters = 0;
    for (size_t at = 0; at < line.size(); ++at) {
        if (StartsCharacter(line[at]) && characters++ == width)
            return at;
    }
    return line.size();
}

// One line of the text, broken.
std::string WrappedLine(std::string_view line, size_t width)
{
    const bool path = line.starts_with('/');
    std::string out;
    for (size_t end = WidthEnd(line, width); end < line.size(); end = WidthEnd(line, width)) {
        const size_t blank = path ? std::string_view::npos : line.rfind(' ', end);
        const size_t slash = line.rfind('/', end - 1);
        size_t cut = end, next = end;
        if (blank != std::string_view::npos && blank > 0) {
            cut = blank;
            next = blank + 1;
        } else if (slash != std::string_view::npos && slash > 0) {
            cut = next = slash + 1;
        }
        out += std::string(line.substr(0, cut)) + "\n";
        line.remove_prefix(next);
    }
    return out + std::string(line);
}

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

std::string Wrapped(std::string_view text, size_t width)
{
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += WrappedLine(text.substr(start, end - start), width);
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

std::optional<int> ShowBox(const Box &box)
{
    // SDL draws the box in a process it forks from this one and waits for. Killed, this one would
    // leave that box on the screen with nobody to take its answer: the kernel ends it with this one.
    static const bool tied = ::pthread_atfork(BeforeFork, nullptr, InForkedChild) == 0;
    (void)tied;
    const std::string message = Wrapped(box.texts[1]);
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
    data.message = message.c_str();
    data.numbuttons = box.buttons;
    data.buttons = buttons;
    int answer = kSecondButton;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
        return std::nullopt;
    // A one-button box closed any way was still acknowledged.
    return box.buttons == 1 ? kFirstButton : (answer == kFirstButton ? kFirstButton : kSecondButton);
}

} // namespace msgbox
