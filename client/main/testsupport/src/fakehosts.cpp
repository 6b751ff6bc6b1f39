#include "main/testsupport/fakehosts.h"

#include "files/paths.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "services/objectfactory.h"
#include "xml/xml.h"

#include "com/error.h"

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

bool FakeShellHost::DriveExists(const std::string &path)
{
    const std::string drive = files::DrivePath(path);
    return !drive.empty() && drives.contains(drive);
}

void FakeShellHost::CreateFolder(const std::string &path)
{
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || !folders.contains(path.substr(0, slash)))
        throw com::Error(76, "test", "Path not found");
    folders.insert(path);
    created.push_back(path);
}

std::string FakeBrowserHost::InterfaceSkinID()
{
    ++skinReads;
    return m_kit.InterfaceSkinID();
}

bool FakeBrowserHost::ExecuteFile(int32_t updateID, int16_t view)
{
    log.push_back("ExecuteFile " + std::to_string(updateID) + " " + std::to_string(view));
    return true;
}

bool FakeBrowserHost::DownloadFile(int32_t linkID, const std::string &action, int16_t view)
{
    log.push_back("DownloadFile " + std::to_string(linkID) + " " + action + " " + std::to_string(view));
    return true;
}

bool FakeBrowserHost::ContentLink(int32_t linkID, std::string &url, int16_t view)
{
    log.push_back("ContentLink " + std::to_string(linkID) + " " + std::to_string(view));
    return Page(linkID, url);
}

bool FakeBrowserHost::ExtractURL(int32_t &linkID, std::string &url, int16_t view)
{
    log.push_back("ExtractURL " + std::to_string(linkID) + " " + std::to_string(view));
    return Page(linkID, url);
}

bool FakeBrowserHost::Page(int32_t linkID, std::string &url) const
{
    const auto page = pages.find(linkID);
    if (page == pages.end())
        return false;
    url = page->second;
    return true;
}

std::unique_ptr<TrayIcon> FakeTrayHost::CreateSysTray(TrayIconEvents &)
{
    log.push_back("SysTray");
    return std::make_unique<FakeTray>(log);
}

void FakeTrayHost::CreateSystemMenu(bool busy, int16_t job)
{
    log.push_back("CreateSystemMenu " + std::to_string(busy) + " " + std::to_string(job));
}

bool FakeSearchRunHost::GetSearchTypes(int16_t view)
{
    log.push_back("GetSearchTypes " + std::to_string(view));
    objects.data.SearchTypesDOM().LoadXml(searchTypes);
    return true;
}

bool FakeSearchRunHost::GetSearchOptions(int16_t view, std::string_view appType)
{
    log.push_back("GetSearchOptions " + std::to_string(view) + " " + std::string(appType));
    return true;
}

bool FakeSearchRunHost::GetGraphicsDetails(std::string &, std::string &)
{
    log.push_back("GetGraphicsDetails");
    return false;
}

bool FakeSearchRunHost::AddEvents(std::string_view type, std::string_view, xml::Document &)
{
    log.push_back("AddEvents " + std::string(type));
    return false;
}

bool FakeSearchRunHost::CheckEvents(xml::Document &)
{
    log.push_back("CheckEvents");
    return false;
}

bool FakeSearchRunHost::CheckDuplicates()
{
    log.push_back("CheckDuplicates");
    return true;
}

bool FakeSearchRunHost::CheckUpdates()
{
    log.push_back("CheckUpdates");
    return true;
}

std::optional<int32_t> FakeSearchRunHost::UpdatePatches(int16_t view)
{
    log.push_back("UpdatePatches " + std::to_string(view));
    return 0;
}

bool FakeSearchRunHost::UpdateAutomationData(std::string_view lastCheck)
{
    log.push_back("UpdateAutomationData " + std::string(lastCheck));
    return true;
}

bool FakeSearchRunHost::UserLogout()
{
    log.push_back("UserLogout");
    sessionID = 0;
    return true;
}

void FakeSearchRunHost::ShowPreferences()
{
    log.push_back("ShowPreferences");
    if (onPreferences)
        onPreferences();
}

int32_t FakeSearchRunHost::ShowGeneric(const std::string &text, bool question)
{
    generic.push_back(text);
    return question ? genericAnswer : kit::AnswerOK;
}

} // namespace Kestrune::test
