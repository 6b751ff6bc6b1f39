// The outside world of the download tool: its command line, the objects it makes, the computer's
// name, the built-in login server, the wait between looks at a transfer, and its windows and
// desktop. DefaultEnvironment() gives the real one without windows.
#pragma once

#include "ksdownload/ports.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kstConfig {
class Settings;
}
namespace kstSOAP {
class SOAP;
}
namespace qvxTransfer {
class HTTP;
}
namespace shell {
class Launcher;
}

namespace ksdownload {

class DownloadSession;

struct ToolEnvironment {
    // The arguments after the program's name.
    std::vector<std::string> commandLine;
    std::function<std::unique_ptr<kstConfig::Settings>()> newSettings;
    std::function<std::unique_ptr<kstSOAP::SOAP>()> newSOAP;
    std::function<std::unique_ptr<qvxTransfer::HTTP>()> newHTTP;
    std::function<std::string()> computerName;
    // The login server used when field 5 is empty.
    std::string defaultLoginServer;
    // Between looks at the transfer's state while the window waits after an error: runs the
    // window's events, waiting a little for them.
    std::function<void()> waitForEvents;
    MessageWindow *messages = nullptr;
    // Starts the virus scanner and opens the finished file.
    shell::Launcher *launcher = nullptr;
    // Makes the download window for its logic when it loads.
    std::function<std::unique_ptr<DownloadView>(DownloadSession &)> newView;
};

// The real objects, the computer's name, the built-in login server and a short sleep between
// looks; the windows, the launcher and the command line are left to the caller.
ToolEnvironment DefaultEnvironment();

} // namespace ksdownload
