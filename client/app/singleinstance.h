// One copy of the program per user: a lock held while the program runs, and a local socket on
// which the running copy hears a later copy's request to come to the front. Both live in a folder
// only the user may enter ($XDG_RUNTIME_DIR/kestrune, else /tmp/kestrune-<uid>).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Kestrune::app {

class SingleInstance {
public:
    explicit SingleInstance(std::string folder = DefaultFolder());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock: it is the first copy and listens for requests,
    // each of which calls onActivate. Also true when the folder cannot be used safely (the program
    // then runs without the check).
    bool Acquire(std::function<void()> onActivate);
    // Asks the running copy to come to the front; true when it took the request.
    bool ActivateRunning(int timeoutMilliseconds = 2000);

    static std::string DefaultFolder();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune::app
