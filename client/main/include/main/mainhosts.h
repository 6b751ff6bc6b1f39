// The hosts of the main window's parts, each a small interface of its own: the shell lends each
// part the ones it calls. The program's one object serves them all (clientmainhost.h); tests and
// the screenshot program use the small fakes of the main window's test support.
#pragma once

#include "main/browserhost.h"
#include "main/commandshost.h"
#include "main/programhost.h"
#include "main/searchrunhost.h"
#include "main/shellhost.h"
#include "main/trayhost.h"

namespace Kestrune {

struct MainHosts {
    ProgramHost &program;
    ShellHost &shell;
    BrowserHost &browser;
    TrayHost &tray;
    SearchRunHost &search;
    CommandsHost &commands;
    RunObjects objects;
};

} // namespace Kestrune
