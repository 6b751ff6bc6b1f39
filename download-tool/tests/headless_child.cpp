// The download tool's Main without windows: every question answered Yes. With a byte count as its
// second argument it kills its own process (SIGKILL, no clean-up) once that many bytes arrived.
#include "ksdownload/program.h"

#include "fakes.h"

#include <csignal>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const long long killAfter = argc > 2 ? std::atoll(argv[2]) : -1;
    ksdownload::test::FakeMessages messages;
    messages.answers = {6, 6, 6};
    ksdownload::test::FakeLauncher launcher;
    ksdownload::ToolEnvironment environment = ksdownload::DefaultEnvironment();
    environment.commandLine = {argv[1]};
    environment.messages = &messages;
    environment.launcher = &launcher;
    environment.newView = [&](ksdownload::DownloadSession &) {
        auto view = std::make_unique<ksdownload::test::FakeView>();
        view->onProgress = [killAfter](int64_t received) {
            if (killAfter >= 0 && received >= killAfter)
                std::raise(SIGKILL);
        };
        return view;
    };
    ksdownload::Program program(std::move(environment));
    program.Main();
    return program.ErrorSeen() ? 1 : program.ExitStatus();
}
