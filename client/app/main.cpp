// kestrune [login server]: the client. The one argument, when given, is the login server's host
// (optionally "https://host:port"); the program's folder for what it writes is the per-user data
// folder ($KESTRUNE_DATA overrides it).
#include "clientprogram.h"
#include "commandline.h"
#include "lostdisplay.h"
#include "terminationsignals.h"
#ifdef KESTRUNE_WEB_ENGINE
#include "browser/webenginepane.h"
#endif

#include "kit/displaycheck.h"
#include "kit/qtloop.h"
#include "services/startup.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Answered before anything of the desktop is touched: no display is needed for it.
    const Kestrune::app::CommandLine line = Kestrune::app::ReadCommandLine({argv + 1, argv + argc});
    switch (line.action) {
    case Kestrune::app::CommandLine::Action::Help:
    case Kestrune::app::CommandLine::Action::Version:
        std::fputs(line.answer.c_str(), stdout);
        return 0;
    case Kestrune::app::CommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n", line.answer.c_str());
        return 2;
    case Kestrune::app::CommandLine::Action::Run:
        break;
    }
    // Qt would end the process with abort() and advice to reinstall where no platform can start, and
    // wait without end on a compositor that does not answer: it is given only those that answer.
    kit::DisplayHold looked;
    if (const auto why = kit::UseAnsweringDisplay(looked)) {
        std::fprintf(stderr, "kestrune: %s\n", why->c_str());
        return 1;
    }
#ifdef KESTRUNE_WEB_ENGINE
    // The engine's sandbox refuses to start as root and the engine would abort: only there does
    // it run without one.
    if (::geteuid() == 0 && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    browser::RegisterViewScheme();
    // The engine reports its set-up on standard error at every start, which reads like errors:
    // off unless asked for (QT_LOGGING_RULES, read after this, turns it back on).
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
#endif
    QApplication app(argc, argv);
    looked.Release(); // the application has its own connection now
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

        // A desktop session's end (SIGTERM) or Ctrl+C closes the program the ordinary way (the
        // logout, every window unloaded with what it keeps), and the process ends right there:
        // whatever was waiting (a modal box, the start-up, a search between two steps) must not
        // go on as if the user had answered, over objects the close has released.
        Kestrune::app::TerminationSignals termination([&] {
            program.Close();
            std::fflush(nullptr);
            ::_exit(0);
        });

        // The display going away closes the program the same way, then ends it.
        Kestrune::app::LostDisplay lostDisplay([&] { program.Close(); });

        // A start that failed has said why in its box; the status says it too.
        switch (program.Start(line.loginServer)) {
        case Kestrune::Started::Running: status = app.exec(); break;
        case Kestrune::Started::AnotherCopy: break;
        case Kestrune::Started::Failed: status = 1; break;
        }
    }
    loop::Install(nullptr);
    return status;
}
