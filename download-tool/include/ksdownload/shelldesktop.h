// The desktop's handlers for the download tool, through the shell layer: the scanner starts with
// an argument list and the finished file opens with the desktop's handler, never through a shell
// command line.
#pragma once

#include "ksdownload/ports.h"

namespace ksdownload {

class ShellDesktop : public Desktop {
public:
    std::optional<std::string> StartProgram(const std::string &program,
                                            const std::vector<std::string> &arguments) override;
    // Only an existing local file opens: no web address, folder or relative path.
    std::optional<std::string> Open(const std::string &path) override;
};

} // namespace ksdownload
