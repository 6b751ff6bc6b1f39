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

namespace kit {

struct DisplayChoice {
    // The platforms of the list that can open their display, in its order, ";" between them as
    // QT_QPA_PLATFORM takes them; empty when none can.
    std::string platforms;
    // Then why none can, as one line for the user ("no display could be opened: ...").
    std::string whyNone;
};

DisplayChoice ChooseDisplay();

// Has Qt try only the platforms that can open their display (QT_QPA_PLATFORM, which the programs
// this process starts inherit); nothing when one can, else why none can.
std::optional<std::string> UseAnsweringDisplay();

} // namespace kit
