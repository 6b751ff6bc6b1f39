#include "services/client.h"

#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "kit/shared.h"
#include "logger/eventlogger.h"

namespace Kestrune {

ProgramState::ProgramState(std::string programFolderIn)
    : programFolder(std::move(programFolderIn)), strInstallFolder(kit::ProgramFolder())
{
}

ProgramState::~ProgramState() = default;

Client::Client(Desktop &desktopIn, Dialogs &dialogsIn, std::string programFolder)
    : desktop(desktopIn), dialogs(dialogsIn), m_program(std::move(programFolder))
{
}

Client::~Client() = default;

} // namespace Kestrune
