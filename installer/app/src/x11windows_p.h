// The top-level windows of an X display and what they are called, for the installer's looks at
// other programs' windows: the game's engine window, and the boxes it waits for.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace installer::x11 {

// A property of the window as bytes; empty when it is not there or of another type.
std::vector<unsigned char> Property(Display *display, Window window, Atom name, Atom type, int &format,
                                    unsigned long &count);
// The window's title: its UTF-8 name, else its plain one.
std::string Title(Display *display, Window window);
// Whether the window's class hint names `wanted` (instance or class).
bool HasClass(Display *display, Window window, const std::string &wanted);
// Whether the window says it is a dialog (_NET_WM_WINDOW_TYPE).
bool IsDialog(Display *display, Window window);
// The window manager's list of its clients when it keeps one, else the root's children.
std::vector<Window> TopLevelWindows(Display *display);
// Whether a window manager keeps a list of its clients.
bool ManagerKeepsClients(Display *display);

// Brings the dialog windows titled `title`, other than `own`, above every other window: asked of
// the window manager where one runs (it may give them the focus too), and raised directly besides.
// The number of them.
int RaiseDialogs(Display *display, Window own, const std::string &title);

// Maps the window and waits until the X server has it mapped (its window manager may show it later,
// or never while it is starting): true once it is, false when `limit` passed first.
bool MapWithin(Display *display, Window window, std::chrono::milliseconds limit);

// While it lives, an X error (a window gone while it is asked about) is only an error of that one
// request; the requests made meanwhile are through when it ends.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display *display);
    ~IgnoredErrors();
    IgnoredErrors(const IgnoredErrors &) = delete;
    IgnoredErrors &operator=(const IgnoredErrors &) = delete;

private:
    Display *m_display;
    int (*m_previous)(Display *, XErrorEvent *);
};

} // namespace installer::x11
