// Which display the Qt programs start on, decided before the application object exists: Qt ends a
// process whose platform cannot start with abort() (status 134) and advice to reinstall, and waits
// without end on a Wayland compositor that takes the connection but does not answer.
// The platforms are Qt's: QT_QPA_PLATFORM (a list split at ";" is tried in turn), else Wayland where
// the session is one, then X11. X11 needs a DISPLAY that answers, Wayland a compositor that answers
// a round trip within a few seconds; any other platform (offscreen, minimal, vnc ...) opens no
// display of a desktop and is left to Qt.
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace kit {

// The look's own connection to the X server it found answering, kept until the program has opened
// its own: an X server that nobody else uses (a freshly started Xvfb, as under xvfb-run) resets
// itself when its last client leaves, and refuses whoever comes meanwhile.
class DisplayHold {
public:
    DisplayHold() = default;
    ~DisplayHold() { Release(); }
    DisplayHold(const DisplayHold &) = delete;
    DisplayHold &operator=(const DisplayHold &) = delete;

    // Takes the connection over; the one held before goes.
    void Keep(xcb_connection_t *connection);
    void Release();

private:
    xcb_connection_t *m_connection = nullptr;
};

struct DisplayChoice {
    // The platforms of the list that can open their display, in its order, ";" between them as
    // QT_QPA_PLATFORM takes them; empty when none can.
    std::string platforms;
    // Then why none can, as one line for the user ("no display could be opened: ...").
    std::string whyNone;
};

// With `hold`, the connection to an X server that answered is kept there.
DisplayChoice ChooseDisplay(DisplayHold *hold = nullptr);

// Has Qt try only the platforms that can open their display (QT_QPA_PLATFORM, which the programs
// this process starts inherit); nothing when one can, else why none can. `hold` keeps the look's
// connection to the X server: it is let go once the application stands.
std::optional<std::string> UseAnsweringDisplay(DisplayHold &hold);

} // namespace kit
