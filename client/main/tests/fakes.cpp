#include "fakes.h"

#include "files/paths.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"

namespace Kestrune::test {

namespace {

std::unique_ptr<kstData::Store> StoreOn(const std::string &root, const std::string &file, bool packed)
{
    auto store = std::make_unique<kstData::Store>();
    store->SetXMLRoot(root);
    store->SetEncrypt(packed);
    store->SetCompress(packed);
    store->SetDataFile(file);
    return store;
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
    data.objAppDataStore = StoreOn("kst_applicationdata", dataFolder + "/appdata.ks", true);
    data.objGameDataStore = StoreOn("kst_gamedata", dataFolder + "/gamedata.xml", false);
    data.objDriverDataStore = StoreOn("kst_driverdata", dataFolder + "/driverdata.xml", false);
    data.objPatches = std::make_unique<kstData::Patches>();
    data.objRatings = std::make_unique<kstData::Ratings>();
    for (auto *document : {&data.objAppDataDOM, &data.objUserDataDOM, &data.objSearchTypesDOM,
                           &data.objSearchOptionsDOM, &data.objSearchResultsDOM})
        *document = std::make_unique<xml::Document>();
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
