// The main window's host over a real client, for the search run, the save and the data update.
#pragma once

#include "main/testsupport/fakekit.h"

#include "main/clientmainhost.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "services/client.h"
#include "services/clientkithost.h"

#include <filesystem>
#include <memory>

namespace Kestrune::test {

// The client's three data stores on their files in its data folder: the application data packed
// (encrypted and compressed), the game and driver data plain.
inline void SetUpStores(Client &client)
{
    const std::string data = client.Settings().DataPath();
    std::filesystem::create_directories(data);
    const auto store = [](kstData::Store &s, const char *root, bool packed, const std::string &file) {
        s.SetXMLRoot(root);
        s.SetEncrypt(packed);
        s.SetCompress(packed);
        s.SetDataFile(file);
    };
    store(client.Data().AppDataStore(), "kst_applicationdata", true, data + "/appdata.ks");
    store(client.Data().GameDataStore(), "kst_gamedata", false, data + "/gamedata.xml");
    store(client.Data().DriverDataStore(), "kst_driverdata", false, data + "/driverdata.xml");
}

// The fake hosts, with the search run's host (searchrunhost.h) and the clock taken from the real
// client through the program's own host, and the real client's objects lent to the run.
class RunHost : public FakeHost {
public:
    explicit RunHost(Client &c)
        : client(c), realKit(std::make_unique<ClientKitHost>(c)),
          real(std::make_unique<ClientMainHost>(c, *realKit, [] { return true; }))
    {
    }
    RunObjects Objects() override { return {client.Data(), client.Session(), client.Settings()}; }
    std::string SystemFolder() override { return Real().SystemFolder(); }
    bool IsLoggedIn() override { return Real().IsLoggedIn(); }
    bool UserLogout() override { return Real().UserLogout(); }
    std::string Now() override { return Real().Now(); }
    bool GetSearchTypes(int16_t view) override { return Real().GetSearchTypes(view); }
    bool GetSearchOptions(int16_t view, std::string_view appType) override { return Real().GetSearchOptions(view, appType); }
    bool GetGraphicsDetails(std::string &path, std::string &description) override
    {
        return Real().GetGraphicsDetails(path, description);
    }
    bool AddEvents(std::string_view type, std::string_view result, xml::Document &events) override
    {
        return Real().AddEvents(type, result, events);
    }
    bool CheckEvents(xml::Document &events) override { return Real().CheckEvents(events); }
    bool CheckDuplicates() override { return Real().CheckDuplicates(); }
    bool CheckUpdates() override { return Real().CheckUpdates(); }
    std::optional<int32_t> UpdatePatches(int16_t view) override { return Real().UpdatePatches(view); }
    std::string LastDatabaseUpdate() override { return Real().LastDatabaseUpdate(); }
    bool UpdateAutomationData(std::string_view lastCheck) override { return Real().UpdateAutomationData(lastCheck); }
    int32_t ShowGeneric(const std::string &text, bool question) override { return Real().ShowGeneric(text, question); }
    void ShowPreferences() override
    {
        ++preferences;
        if (onPreferences)
            onPreferences();
    }
    ClientMainHost &Real() { return *real; }

    Client &client;
    std::unique_ptr<ClientKitHost> realKit;
    std::unique_ptr<ClientMainHost> real;
    int preferences = 0;
    std::function<void()> onPreferences;
};

} // namespace Kestrune::test
