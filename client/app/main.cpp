// kestrune [login server]: the client. The one argument, when given, is the login server's host
// (optionally "https://host:port"); the program's folder for what it writes is the per-user data
// folder ($KESTRUNE_DATA overrides it).
#include "clientprogram.h"
#ifdef KESTRUNE_WEB_ENGINE
#include "browser/webenginepane.h"
#endif

#include "kit/qtloop.h"
#include "services/startup.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef KESTRUNE_WEB_ENGINE
    // The engine's sandbox refuses to start as root and the engine would abort: only there does
    // it run without one.
    if (::geteuid() == 0 && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    browser::RegisterViewScheme();
#endif
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    kit::QtLoop qtLoop;
    loop::Install(&qtLoop);

    const std::string folder = Kestrune::ApplicationFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    int status = 0;
    {
        Kestrune::app::ClientProgram program(folder);
        program.onClosed = [&] { app.quit(); };

        std::string commandLine;
        for (int i = 1; i < argc; ++i)
            commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

        // A desktop session's end (SIGTERM) or Ctrl+C closes the program the ordinary way.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
            std::signal(SIGTERM, OnSignal);
            std::signal(SIGINT, OnSignal);
        }
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
            program.Close();
        });

        if (program.Start(commandLine))
            status = app.exec();
    }
    loop::Install(nullptr);
    return status;
}
