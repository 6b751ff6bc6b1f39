// The display going away under the client. Qt says "The X11 connection broke" and then ends the
// process with exit() from deep inside its event handling: nothing of the close is done (no
// logout, nothing a window keeps at unload), and the exit handlers that run then can wait forever
// on the web engine's threads. While the object lives, that warning closes the program first, on
// the program's thread with every object still alive (the kit shows and serves no window while
// the display is gone), and the process ends right after, with status 1.
#pragma once

#include <functional>
#include <memory>

namespace Kestrune::app {

class LostDisplay {
public:
    // Needs the QApplication; one object at a time.
    explicit LostDisplay(std::function<void()> close);
    ~LostDisplay();
    LostDisplay(const LostDisplay &) = delete;
    LostDisplay &operator=(const LostDisplay &) = delete;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune::app
