// What the client benchmarks share: the real client started in this process as `kestrune` starts
// it, and the login through the login window as the demo user.
#pragma once

#include "../tests/windowdriver.h"
#include "clientprogram.h"

#include "browser/webenginepane.h"
#include "kit/qtloop.h"
#include "loop/loop.h"
#include "services/startup.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <filesystem>
#include <string>

// Starts the client against `host` and, once its main window shows, hands the program to `run`,
// whose status is returned; the program is closed after it. 1 when the client did not start.
template <typename Run>
int WithStartedClient(int argc, char **argv, const char *host, Run run)
{
    browser::RegisterViewScheme();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    kit::QtLoop qtLoop;
    loop::Install(&qtLoop);
    int status = 1;
    {
        const std::string folder = Kestrune::ApplicationFolder();
        std::filesystem::create_directories(folder);
        Kestrune::app::ClientProgram program(folder);
        if (program.Start(host) == Kestrune::Started::Running && WaitFor([] { return TopLevel("frmMain") != nullptr; }))
            status = run(program);
        else
            std::fprintf(stderr, "the client did not start\n");
        program.Close();
    }
    loop::Install(nullptr);
    return status;
}

// The login window, when it shows, filled in as the demo user and sent.
inline void ExpectDemoLogin(Windows &windows)
{
    windows.Expect("frmLogin", [](QWidget *login) {
        QTest::keyClicks(login->findChild<QLineEdit *>("txtUsername"), "demo");
        QTest::keyClicks(login->findChild<QLineEdit *>("txtPassword"), "demo");
        Click(login->findChild<QWidget *>("butLogin"));
    });
}
