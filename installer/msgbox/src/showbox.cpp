#include "showbox.h"

#include "xbox_p.h"
#include "shell/tiedprogram.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace msgbox {

namespace {

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t Characters(std::string_view text)
{
    size_t characters = 0;
    for (const char c : text)
        characters += StartsCharacter(c);
    return characters;
}

// Where the line's longest beginning that fits ends (a character's start, or the line's end); at
// least its first character.
size_t FitEnd(std::string_view line, const std::function<bool(std::string_view)> &fits)
{
    std::vector<size_t> ends; // after each character
    for (size_t at = 1; at <= line.size(); ++at) {
        if (at == line.size() || StartsCharacter(line[at]))
            ends.push_back(at);
    }
    // The fitting beginnings are the shorter ones: the last that fits, by halves.
    size_t fitting = 0, beyond = ends.size();
    while (beyond - fitting > 1) {
        const size_t middle = (fitting + beyond) / 2;
        if (fits(line.substr(0, ends[middle])))
            fitting = middle;
        else
            beyond = middle;
    }
    return ends.empty() ? line.size() : ends[fitting];
}

// One line of the text, broken.
std::string WrappedLine(std::string_view line, const std::function<bool(std::string_view)> &fits)
{
    const bool path = line.starts_with('/');
    std::string out;
    while (!fits(line)) {
        const size_t end = FitEnd(line, fits);
        if (end >= line.size())
            break;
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

// What the box's process tells: that the display shows its window, then the button's index; or that
// it found no X display.
constexpr unsigned char kShown = 0xFE;
constexpr unsigned char kNoXDisplay = 0xFF;

// Whether `descriptor` has something to read, or its end, within `limit`.
bool ReadableWithin(int descriptor, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd in{descriptor, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            return ready != 0;
    }
}

// The next byte of the pipe; nothing at its end.
std::optional<unsigned char> ReadByte(int descriptor)
{
    unsigned char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(descriptor, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? std::optional<unsigned char>(byte) : std::nullopt;
}

void Reap(pid_t child)
{
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// In the box's process, which runs on without an exec: every descriptor of the asker's but the
// standard ones and `kept` is closed, so that no lock, pipe or connection of the asker's stays open
// as long as the box shows (a reader waiting for a pipe's end would wait for the user).
void CloseInheritedExcept(int kept)
{
    constexpr unsigned kFirst = STDERR_FILENO + 1;
    const auto keep = static_cast<unsigned>(kept);
    if (keep > kFirst)
        (void)::close_range(kFirst, keep - 1, 0);
    (void)::close_range(std::max(keep + 1, kFirst), ~0U, 0);
}

// Where no X display is there to draw on (a Wayland session without one), SDL shows the box its way.
std::optional<size_t> AskThroughSdl(const BoxContent &content, const std::string &message)
{
    // SDL draws it in a process it forks: that one is tied to this process the same way.
    shell::TieForkedChildren();
    std::vector<SDL_MessageBoxButtonData> buttons(content.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].buttonid = static_cast<int>(i);
        buttons[i].text = content.buttons[i].c_str();
        if (i == content.focused)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == content.escape)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = content.title.c_str();
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
        return std::nullopt;
    // Closed without a button: as Escape.
    return answer >= 0 && static_cast<size_t>(answer) < buttons.size() ? static_cast<size_t>(answer) : content.escape;
}

} // namespace

std::string Wrapped(std::string_view text, const std::function<bool(std::string_view)> &fits)
{
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += WrappedLine(text.substr(start, end - start), fits);
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

std::string Wrapped(std::string_view text, size_t width)
{
    return Wrapped(text, [width](std::string_view line) { return Characters(line) <= width; });
}

Answer Ask(const BoxContent &content)
{
    if (content.buttons.empty() || content.buttons.size() > 2)
        return {};
    int said[2] = {-1, -1};
    if (::pipe2(said, O_CLOEXEC) != 0)
        return {};
    const pid_t box = shell::ForkTied();
    if (box == 0) {
        ::close(said[0]);
        CloseInheritedExcept(said[1]);
        TakeXlibHandlers();
        bool toldShown = false;
        const auto shown = [&] {
            if (!std::exchange(toldShown, true)) {
                [[maybe_unused]] const auto written = ::write(said[1], &kShown, 1);
            }
        };
        const std::optional<size_t> answer = AskOnX(content, {.shown = shown}).button;
        const unsigned char byte = answer ? static_cast<unsigned char>(*answer) : kNoXDisplay;
        [[maybe_unused]] const auto written = ::write(said[1], &byte, 1);
        ::_exit(0); // nothing of the starter's (its files, its objects) is cleaned up here
    }
    ::close(said[1]);
    if (box < 0) {
        ::close(said[0]);
        return {};
    }
    // Until its window shows, the box is waited for only so long: a display that never shows it
    // would keep the asker, and whatever it holds, for ever.
    if (!ReadableWithin(said[0], content.showLimit)) {
        ::kill(box, SIGKILL);
        ::close(said[0]);
        Reap(box);
        return {.button = std::nullopt, .unshown = true};
    }
    // Shown, the box waits for the user as long as the user takes. Nothing comes when it went
    // without an answer: its display went, or it was ended.
    std::optional<unsigned char> byte = ReadByte(said[0]);
    if (byte == kShown)
        byte = ReadByte(said[0]);
    ::close(said[0]);
    Reap(box);
    if (!byte)
        return {};
    if (*byte == kNoXDisplay)
        return {AskThroughSdl(content, Wrapped(content.message))};
    return {*byte < content.buttons.size() ? std::optional<size_t>(*byte) : std::nullopt};
}

Answer AskInProcess(const BoxContent &content, const std::function<void()> &idle)
{
    if (content.buttons.empty() || content.buttons.size() > 2)
        return {};
    return AskOnX(content, {.showBy = std::chrono::steady_clock::now() + content.showLimit, .idle = idle});
}

std::optional<int> ShowBox(const Box &box, std::chrono::milliseconds showLimit)
{
    BoxContent content;
    content.title = box.texts[0];
    content.message = box.texts[1];
    content.showLimit = showLimit;
    content.focused = box.focused;
    content.buttons.push_back(box.texts[2]);
    if (box.buttons == 2) {
        content.buttons.push_back(box.texts[3]);
        // Escape, or closing the box, is the second button, as the window's close is no.
        content.escape = 1;
    }
    const Answer answer = Ask(content);
    if (answer.unshown)
        return kUnshown;
    if (!answer.button)
        return std::nullopt;
    // A one-button box closed any way was still acknowledged.
    return *answer.button == 0 ? kFirstButton : kSecondButton;
}

} // namespace msgbox
