// kestrune [login server]: the client. The one argument, when given, is the login server's host
// (optionally "https://host:port"); the program's folder for what it writes is the per-user data
// folder ($KESTRUNE_DATA overrides it).
#include "dialogs/clientdialogs.h"
#include "programshell.h"
#include "singleinstance.h"
#ifdef KESTRUNE_WEB_ENGINE
#include "browser/webenginepane.h"
#endif

#include "kit/qtloop.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "services/clientkithost.h"
#include "services/objectfactory.h"
#include "services/qtdesktop.h"
#include "services/startup.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The settings' default data and patch folders lie in the per-user application folder.
class ProgramFactory final : public Kestrune::ObjectFactory {
public:
    explicit ProgramFactory(std::string folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<kstConfig::Settings> CreateSettings() override
    {
        kstConfig::SettingsEnvironment environment = kstConfig::DesktopEnvironment();
        environment.programFolder = m_folder;
        return std::make_unique<kstConfig::Settings>(environment);
    }

private:
    std::string m_folder;
};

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

    Kestrune::QtDesktop desktop;
    Kestrune::ClientDialogs dialogs;
    int status = 0;
    {
        Kestrune::Client client(desktop, dialogs, folder);
        Kestrune::ClientKitHost host(client);
        dialogs.Attach(client, host);
        Kestrune::app::SingleInstance instance;
        Kestrune::app::QtProgramShell shell(client, host, instance);
        ProgramFactory factory(folder);

        std::string commandLine;
        for (int i = 1; i < argc; ++i)
            commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

        bool closed = false;
        auto close = [&] {
            if (closed)
                return;
            closed = true;
            Kestrune::CloseApp(client, shell, false);
            std::fprintf(stderr, "kestrune: closed\n");
            app.quit();
        };
        shell.onMainClose = close;

        // A desktop session's end (SIGTERM) or Ctrl+C closes the program the ordinary way.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
            std::signal(SIGTERM, OnSignal);
            std::signal(SIGINT, OnSignal);
        }
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
            close();
        });

        if (Kestrune::Main(client, factory, shell, commandLine, kit::SharedFolder().toStdString())) {
            std::fprintf(stderr, "kestrune: running, login server %s\n", client.strLoginServer.c_str());
            status = app.exec();
        }
        if (!closed && client.objSOAP)
            Kestrune::CloseApp(client, shell, false);
    }
    loop::Install(nullptr);
    return status;
}
