// The client as one object: its desktop, dialogs, shared objects, windows and the single-copy
// lock, put together the way the program runs them. The program's main() and the journey tests
// both start the client through it.
#pragma once

#include "services/startup.h"

#include <functional>
#include <memory>
#include <string>

namespace Kestrune::app {

class ClientProgram {
public:
    // folder: the per-user application folder (Data, Patches, error.log).
    explicit ClientProgram(std::string folder);
    ~ClientProgram();
    ClientProgram(const ClientProgram &) = delete;
    ClientProgram &operator=(const ClientProgram &) = delete;

    // Called once the program has closed (the main window's close, or Close()).
    std::function<void()> onClosed;

    // Start-up with the program's command line: whether the program runs, or why it is not to.
    Started Start(const std::string &commandLine);
    // Closes the program, once: the ordinary way, or at once (fEnd: the process ends inside).
    void Close(bool fEnd = false);
    bool Closed() const;

    Client &client();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune::app
