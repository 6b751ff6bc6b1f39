#include "services/client.h"

#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "kit/shared.h"
#include "logger/eventlogger.h"

namespace Kestrune {

Client::Client(Desktop &desktopIn, Dialogs &dialogsIn, std::string programFolderIn)
    : desktop(desktopIn), dialogs(dialogsIn), programFolder(std::move(programFolderIn)),
      strInstallFolder(kit::ProgramFolder())
{
}

Client::~Client() = default;

} // namespace Kestrune
