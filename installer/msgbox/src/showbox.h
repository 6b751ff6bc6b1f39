// The installer's boxes: the question and OK boxes of the program "MsgBox" (and of `uninstall`) and
// the installer's own error and notice boxes, one kind of box for all of them.
#pragma once

#include "msgboxargs.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msgbox {

// The most characters a line of a box's message takes: a box that fits a 1024-pixel screen.
inline constexpr size_t kLineWidth = 80;

// The text with each line that does not fit broken: a sentence at a blank, a path (a line that
// starts with "/") after a "/", whatever has neither where it stops fitting; a line keeps at least
// its first character. A path keeps every character.
std::string Wrapped(std::string_view text, const std::function<bool(std::string_view line)> &fits);
// Lines of at most `width` characters (UTF-8).
std::string Wrapped(std::string_view text, size_t width = kLineWidth);

// What a box shows and how the keyboard meets it.
struct BoxContent {
    std::string title;
    std::string message;
    std::vector<std::string> buttons; // one or two, left to right
    size_t focused = 0;               // the button the keyboard is on at first: Return takes it
    size_t escape = 0;                // the button Escape and the window's close take
    unsigned long owner = 0;          // the X window the box belongs to; 0 for none
    // How long the display may take to show the box before it is given up; the user's answer to a
    // box once shown is waited for without a limit.
    std::chrono::milliseconds showLimit = kShowLimit;
};

// What came of a box.
struct Answer {
    // The index of the button chosen; nothing when there is no answer: no display could show the
    // box, it went with its display, or the display did not show it (`unshown`).
    std::optional<size_t> button;
    // The display did not show the box within its limit: it was given up, nothing of it left.
    bool unshown = false;
};

// Shows the box and waits for the user's answer. The box lives in a process of its own, forked
// and tied to the calling thread (shell::ForkTied), which goes on without an exec: call it only
// where this process has no other thread (a lock another thread held at the fork would stay held
// in the box's process for ever). The box ends with this process however that ends, and keeps
// none of this process's descriptors but the standard three (a lock, a pipe or a connection of
// this process's stays this process's alone). A box the display has not shown within its limit is
// ended. Tab and the arrow keys move between the buttons. The message is broken to fit a
// 1024-pixel screen. Where SDL shows the box (no X display), every fork of this process from then
// on, by any thread or library, is tied the same way (shell::TieForkedChildren, through
// pthread_atfork): its child ends with the thread that forked it, its signal handlers back at
// their defaults.
Answer Ask(const BoxContent &content);

// How often a box shown by its asker hands the calling thread back meanwhile (AskInProcess).
inline constexpr std::chrono::milliseconds kIdleEvery{100};

// The same box shown by this process itself, on the calling thread, without a fork: for a process
// with other threads that cannot start the box program. It draws on a connection of its own to the
// X display and changes none of the process's Xlib handlers (the display's loss is the process's
// own handler's, as for its other connections). A box the display has not shown within its limit
// is given up, nothing of it left. No button where there is no X display: SDL's box, the way Ask
// takes there, would fork. While it is open, `idle` runs every kIdleEvery on the calling thread:
// the asker's own window takes its events and is drawn there, as while it waits for a program.
Answer AskInProcess(const BoxContent &content, const std::function<void()> &idle = {});

// The answer (kFirstButton, kSecondButton, or kUnshown when the display did not show the box
// within `showLimit`) to the box the command line describes, on the button it names at first;
// nothing when no box can be shown (no display). Escape and the window's close take a question's
// second button.
std::optional<int> ShowBox(const Box &box, std::chrono::milliseconds showLimit);

} // namespace msgbox
