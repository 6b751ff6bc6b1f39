// ksdownload <argument file>: downloads the one file that the client's argument file names.
#include "frmdownload.h"
#include "messagewindow.h"
#include "pacedloop.h"
#include "toolkithost.h"

#include "ksdownload/commandline.h"
#include "ksdownload/downloadsession.h"
#include "ksdownload/program.h"

#include "kit/displaycheck.h"
#include "kstConfig/settings.h"
#include "shell/launcher.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>

int main(int argc, char **argv)
{
    // Answered before anything of the desktop is touched: no display is needed for it.
    const ksdownload::ToolCommandLine line = ksdownload::ReadToolCommandLine({argv + 1, argv + argc});
    switch (line.action) {
    case ksdownload::ToolCommandLine::Action::Help:
    case ksdownload::ToolCommandLine::Action::Version:
        std::fputs(line.answer.c_str(), stdout);
        return 0;
    case ksdownload::ToolCommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n", line.answer.c_str());
        return 2;
    case ksdownload::ToolCommandLine::Action::Run:
        break;
    }
    // Qt would end the process with abort() and advice to reinstall where no platform can start, and
    // wait without end on a compositor that does not answer: it is given only those that answer.
    kit::DisplayHold looked;
    if (const auto why = kit::UseAnsweringDisplay(looked)) {
        std::fprintf(stderr, "ksdownload: %s\n", why->c_str());
        return 1;
    }
    QApplication app(argc, argv);
    looked.Release(); // the application has its own connection now
    app.setQuitOnLastWindowClosed(false);
    ksdownload::PacedLoop pacedLoop;
    loop::Install(&pacedLoop);

    double factor = 1.0;
    std::string skinID;
    try {
        kstConfig::Settings settings;
        factor = settings.InterfaceDPIFactor();
        skinID = settings.InterfaceSkinID();
    } catch (...) {
        // The design scale and the product's own pictures.
    }

    ksdownload::ToolKitHost host(factor, skinID);
    ksdownload::KitMessageWindow messages(host);
    shell::SystemLauncher launcher;
    ksdownload::ToolEnvironment environment = ksdownload::DefaultEnvironment();
    for (int i = 1; i < argc; ++i)
        environment.commandLine.emplace_back(argv[i]);
    environment.messages = &messages;
    environment.launcher = &launcher;
    environment.waitForEvents = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); };
    environment.newView = [&](ksdownload::DownloadSession &session) {
        auto window = std::make_unique<ksdownload::frmDownload>(host, session);
        window->Load();
        return window;
    };

    int status = 0;
    {
        ksdownload::Program program(std::move(environment));
        host.SetProgram(&program);
        program.Main();
        status = program.ExitStatus();
        // Paused: the window waits for the user, whose resume runs Main again.
        if (program.Window() && program.Window()->Loaded())
            status = app.exec();
        host.SetProgram(nullptr);
    }
    loop::Install(nullptr);
    return status;
}
