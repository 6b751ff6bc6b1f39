// The desktop's handlers for the download tool: programs start with an argument list through
// posix_spawn and files open through "xdg-open", never through a shell command line.
#pragma once

#include "ksdownload/ports.h"

namespace ksdownload {

class SystemDesktop : public Desktop {
public:
    std::optional<std::string> StartProgram(const std::string &program,
                                            const std::vector<std::string> &arguments) override;
    // Only an existing local file is opened.
    std::optional<std::string> Open(const std::string &path) override;
};

} // namespace ksdownload
