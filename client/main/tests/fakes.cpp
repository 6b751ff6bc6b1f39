#include "fakes.h"

#include "files/paths.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "services/objectfactory.h"

namespace Kestrune::test {

namespace {

void PutOn(kstData::Store &store, const std::string &root, const std::string &file, bool packed)
{
    store.SetXMLRoot(root);
    store.SetEncrypt(packed);
    store.SetCompress(packed);
    store.SetDataFile(file);
}

} // namespace

HostObjects::HostObjects()
{
    kstConfig::SettingsEnvironment environment;
    environment.registryFolder = folder.Folder("registry");
    environment.programFolder = folder.Folder("program");
    environment.syncToDisk = false;
    settings = std::make_unique<kstConfig::Settings>(environment);
    const std::string dataFolder = folder.Folder("data");
    settings->SetDataPath(dataFolder);
    ObjectFactory factory;
    for (const DataObject object :
         {DataObject::AppDataStore, DataObject::GameDataStore, DataObject::DriverDataStore, DataObject::Patches,
          DataObject::Ratings, DataObject::AppDataDOM, DataObject::UserDataDOM, DataObject::SearchTypesDOM,
          DataObject::SearchOptionsDOM, DataObject::SearchResultsDOM})
        data.Create(object, factory);
    PutOn(data.AppDataStore(), "kst_applicationdata", dataFolder + "/appdata.ks", true);
    PutOn(data.GameDataStore(), "kst_gamedata", dataFolder + "/gamedata.xml", false);
    PutOn(data.DriverDataStore(), "kst_driverdata", dataFolder + "/driverdata.xml", false);
    session.SetSoap(std::make_unique<kstSOAP::SOAP>());
}

HostObjects::~HostObjects() = default;

bool FakeHost::DriveExists(const std::string &path)
{
    const std::string drive = files::DrivePath(path);
    return !drive.empty() && drives.contains(drive);
}

void FakeHost::CreateFolder(const std::string &path)
{
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || !folders.contains(path.substr(0, slash)))
        throw com::Error(76, "test", "Path not found");
    folders.insert(path);
    created.push_back(path);
}

int32_t FakeView::ListIndex(std::string_view list)
{
    const auto it = selected.find(std::string(list));
    return it != selected.end() ? it->second : -1;
}

void FakeView::SetListIndex(std::string_view list, int32_t index)
{
    selected[std::string(list)] = index;
    if (onListClick)
        onListClick(list, index);
}

void FakeView::ShowErrorWindow(const std::string &title, const std::string &message)
{
    errorWindows.push_back(title + "|" + message);
}

std::set<std::string> FakeView::Shown() const
{
    std::set<std::string> shown;
    for (const auto &[control, on] : visible)
        if (on)
            shown.insert(control);
    return shown;
}

} // namespace Kestrune::test
