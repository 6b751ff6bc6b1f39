#include "services/client.h"

#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "kit/shared.h"
#include "logger/eventlogger.h"
#include "objects_p.h"

namespace Kestrune {

ProgramState::ProgramState(std::string programFolder)
    : m_programFolder(std::move(programFolder)), strInstallFolder(kit::ProgramFolder())
{
}

ProgramState::~ProgramState() = default;

void ProgramState::SetMainWindow(MainWindow *window)
{
    frmMain = window;
    hWndMain = window ? window->Handle() : 0;
}

SysInfo &ProgramState::SystemInformation() { return detail::Need(objSysInfo); }

logger::EventLogger &ProgramState::ErrorLog(const std::function<std::unique_ptr<logger::EventLogger>()> &make)
{
    if (!objEventLogger)
        objEventLogger = make();
    return *objEventLogger;
}

void ProgramState::ReleaseErrorLog() { objEventLogger.reset(); }

Client::Client(Desktop &desktopIn, Dialogs &dialogsIn, std::string programFolder)
    : desktop(desktopIn), dialogs(dialogsIn), m_program(std::move(programFolder))
{
}

Client::~Client() = default;

kstConfig::Settings &Client::Settings() { return detail::Need(objSettings); }
const kstConfig::Settings &Client::Settings() const { return detail::Need(objSettings); }
void Client::SetSettings(std::unique_ptr<kstConfig::Settings> settings) { objSettings = std::move(settings); }

} // namespace Kestrune
