// The private copy's end when its session goes away under it: SIGTERM (a desktop session's end,
// `kill`), SIGINT (Ctrl+C), SIGHUP (the terminal it was started from closed; not under nohup), or
// the X display its window is on. Whatever the program is doing then (drawing, waiting for a box
// on either thread, extracting, closing its window), `close` runs and the process ends right
// there: with 0 after a signal, with 1 after the display. Nothing else runs, so nothing waits on a
// window or a box that nobody will answer; the boxes go with the process (they are tied to it,
// shell::StartTiedProgram); what the installation had written stays as a kill leaves it, for the
// next start to take back, and the kernel lets go of the locks the process held.
#pragma once

#include <functional>
#include <memory>

namespace installer {

class SessionEnd {
public:
    // One object at a time. `close` runs on the thread that saw the end, while the others go on:
    // it must touch nothing of theirs (the copy's private folder is its own).
    explicit SessionEnd(std::function<void()> close);
    // The signals' former handlers, and Xlib's own end on a lost display, come back.
    ~SessionEnd();
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

    // The display's loss found otherwise than by Xlib (a box that went with it): the same end.
    [[noreturn]] void EndForLostDisplay() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace installer
