// Starting programs and opening addresses or files, as an object: what the programs' logic is
// handed, so that tests put a recorder in its place. SystemLauncher is the real one, over the
// functions of shell.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens the address or file with the desktop's handler; why not when it cannot.
    virtual std::optional<std::string> Open(const std::string &text) = 0;
    // Starts a program with an argument list, without waiting for it; why not when it cannot.
    virtual std::optional<std::string> StartProgram(const std::string &program,
                                                    const std::vector<std::string> &arguments) = 0;
};

// shell::Open and shell::StartProgram: nothing passes through a shell command line.
class SystemLauncher final : public Launcher {
public:
    std::optional<std::string> Open(const std::string &text) override;
    std::optional<std::string> StartProgram(const std::string &program,
                                            const std::vector<std::string> &arguments) override;
};

} // namespace shell
