// Whether the Qt programs can open their display, asked before the application object exists: Qt
// ends a process whose platform cannot start with abort() (status 134) and advice to reinstall.
// The platforms are Qt's: QT_QPA_PLATFORM (a list split at ";" is tried in turn), else Wayland where
// the session is one, then X11. X11 needs a DISPLAY that answers, Wayland a compositor's socket that
// answers; any other platform (offscreen, minimal, vnc ...) opens no display of a desktop and is
// left to Qt.
#pragma once

#include <optional>
#include <string>

namespace kit {

// Nothing when one of the platforms can open its display; else why none can, as one line for the
// user ("no display could be opened: ...").
std::optional<std::string> WhyNoDisplay();

} // namespace kit
