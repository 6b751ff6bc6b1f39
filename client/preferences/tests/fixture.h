// A preferences window's logic over a client whose objects live in a temporary folder, with a
// scripted desktop, message answers given in turn and a recording main window.
#pragma once

#include "services/testsupport/fakes.h" // the services' scripted desktop and test object factory

#include "kit/kithost.h"
#include "preferences/clientpreferenceshost.h"
#include "preferences/preferences.h"

#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "registry/registry.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace preferences::test {

inline constexpr const char *RootKey = "SOFTWARE\\Brindlecote\\Kestrune";
inline constexpr const char *AutomationKey = "SOFTWARE\\Brindlecote\\Kestrune\\Automation";
inline constexpr const char *ConnectionKey = "SOFTWARE\\Brindlecote\\Kestrune\\Connection";

// The message window: records each text with its kind and owner, answers from a script (then No).
class ScriptedDialogs final : public Kestrune::Dialogs {
public:
    int32_t ShowGeneric(Kestrune::WindowHandle owner, const std::string &message, bool question) override
    {
        shown.push_back((question ? "?" : "!") + message);
        owners.push_back(owner);
        if (!question)
            return kit::AnswerOK;
        const int32_t answer = answers.empty() ? kit::AnswerNo : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    void ShowMultipleChoice(Kestrune::WindowHandle, xml::Document &, const xml::NodeList &) override {}
    void ShowUpdateApp(Kestrune::WindowHandle, xml::Document &, const xml::Node &) override {}
    void ShowError(Kestrune::WindowHandle, const std::string &, const std::string &) override {}
    void ShowLogin(Kestrune::WindowHandle) override {}

    std::vector<std::string> shown; // "?question" or "!message"
    std::vector<Kestrune::WindowHandle> owners;
    std::deque<int32_t> answers;
};

class RecordingMain final : public MainWindowLink {
public:
    void SetInTray(bool inTray) override { calls.push_back(inTray ? "InTray=True" : "InTray=False"); }
    void RefreshBrowser() override { calls.push_back("Refresh"); }
    bool IsCurrentVersion(bool offer, bool &report) override
    {
        calls.push_back(std::string("IsCurrentVersion(") + (offer ? "True" : "False") + "," +
                        (report ? "True" : "False") + ")");
        return true;
    }
    void SendUserDetails(Kestrune::WindowHandle, const std::string &name) override
    {
        calls.push_back("SendUserDetails(" + name + ")");
    }
    void CloseApp(bool endAtOnce) override { calls.push_back(endAtOnce ? "CloseApp(True)" : "CloseApp(False)"); }

    std::vector<std::string> calls;
};

struct Fixture {
    // `hive` runs before the objects are made: it may write stored values.
    explicit Fixture(const std::function<void(registry::Store &)> &hive = {})
    {
        client = std::make_unique<Kestrune::Client>(desktop, dialogs, tmp.Folder("program"));
        if (hive) {
            registry::Store store(tmp.Path() + "/registry");
            hive(store);
        }
        Kestrune::test::TestFactory factory(tmp.Path());
        if (!Kestrune::CreateObjects(*client, factory))
            throw std::runtime_error("the client's objects were not made");
        // The data files as the client's start-up names them.
        const std::string data = tmp.Folder("data");
        const auto name = [&](kstData::Store &store, const char *root, const char *file, bool secret) {
            store.SetXMLRoot(root);
            store.SetEncrypt(secret);
            store.SetCompress(secret);
            store.SetDataFile(data + "/" + file);
        };
        name(client->Data().AppDataStore(), "kst_applicationdata", "appdata.ks", true);
        name(client->Data().GameDataStore(), "kst_gamedata", "gamedata.xml", false);
        name(client->Data().DriverDataStore(), "kst_driverdata", "driverdata.xml", false);
        // As the main window leaves them after loading the data files.
        client->Data().AppDataDOM().LoadXml("<kst_applicationdata/>");
        client->Data().UserDataDOM().LoadXml("<kst_gamedata/>");
        host = std::make_unique<ClientPreferencesHost>(*client);
        prefs = std::make_unique<Preferences>(client->Settings(), client->Data(), *host, main);
        prefs->programName = "Kestrune";
        prefs->hWnd = 42;
        prefs->unloadWindow = [this] { ++unloads; };
    }

    kstConfig::Settings &Settings() { return client->Settings(); }
    Preferences &P() { return *prefs; }
    Control &C(std::string_view name) { return prefs->Ctl()[name]; }

    testsupport::TempDir tmp{"preferences"};
    Kestrune::test::FakeDesktop desktop;
    ScriptedDialogs dialogs;
    std::unique_ptr<Kestrune::Client> client;
    RecordingMain main;
    std::unique_ptr<ClientPreferencesHost> host;
    std::unique_ptr<Preferences> prefs;
    int unloads = 0;
};

inline void Text(registry::Store &store, const char *key, const char *name, const std::string &value)
{
    store.Write(registry::Hive::LocalMachine, key, name, registry::Value(value));
}
inline void Number(registry::Store &store, const char *key, const char *name, uint32_t value)
{
    store.Write(registry::Hive::LocalMachine, key, name, registry::Value(value));
}

} // namespace preferences::test
