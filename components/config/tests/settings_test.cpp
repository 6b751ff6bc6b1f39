/*
 * Exercises kstConfig::Settings against a registry kept as hive files in a temporary folder and a
 * secret store held in memory. It checks each property's default, its typed storage and its round
 * trip, along with the parsing rules for flags, numbers, display resolution and proxy variables,
 * and the source each error carries. SettingsTest builds every Settings through Environment, which
 * points it at the per-test folder, a fixed program folder and a private map of variables. The
 * helpers Stored, Store and HiveText reach the same folder behind the object's back, so a test can
 * plant raw values or inspect what was written. Other tests damage hive files, mount folders
 * read-only in a child process or fork two writers, to show that damage is reported rather than
 * overwritten and that concurrent writes survive.
 */
#include "kstConfig/settings.h"

#include "com/error.h"
#include "registry/registry.h"
#include "secret/secret.h"
#include "testkeyring/keyring.h"
#include "testsupport/privatemounts.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using kstConfig::Settings;
using registry::Hive;
using registry::Value;

namespace {

// Key paths the properties live under; kDisplay is used with the current-user hive, the others
// with the LocalMachine hive that Stored and Store default to.
constexpr const char *kRoot = "SOFTWARE\\Brindlecote\\Kestrune";
constexpr const char *kAutomation = "SOFTWARE\\Brindlecote\\Kestrune\\Automation";
constexpr const char *kConnection = "SOFTWARE\\Brindlecote\\Kestrune\\Connection";
constexpr const char *kDisplay = "Control Panel\\Desktop\\WindowMetrics";

// A secret store in memory; `keeps` false plays a desktop without a Secret Service, `locked` a
// keyring that refuses every change.
class MemorySecrets : public secret::Store {
public:
    // Answers nothing when the store is off, locked or lacks the name, so reading from a locked
    // keyring looks the same as reading an empty one.
    std::optional<std::string> Lookup(std::string_view name) override
    {
        auto it = secrets.find(std::string(name));
        if (!keeps || locked || it == secrets.end()) return std::nullopt;
        return it->second;
    }
    // The middle argument is ignored and only the name keys the map; an empty Result is what the
    // tests treat as a completed save.
    secret::Result Save(std::string_view name, std::string_view, std::string_view secret) override
    {
        // Off is checked before locked, so a store that is both reports NoStore rather than
        // Refused.
        if (!keeps) return {secret::Outcome::NoStore, {}};
        if (locked) return {secret::Outcome::Refused, "Cannot create an item in a locked collection"};
        secrets[std::string(name)] = secret;
        return {};
    }
    // Removing a name that was never saved still succeeds, because erasing a missing key from
    // std::map does nothing.
    secret::Result Remove(std::string_view name) override
    {
        if (!keeps) return {secret::Outcome::NoStore, {}};
        if (locked) return {secret::Outcome::Refused, "Cannot delete a locked item"};
        secrets.erase(std::string(name));
        return {};
    }

    // Tests flip these flags between calls; the store is shared by pointer, so a Settings built
    // earlier sees the change.
    bool keeps = true;
    bool locked = false;
    std::map<std::string, std::string> secrets;
};

// A fresh registry folder per test.
class SettingsTest : public testing::Test {
protected:

    // Builds what each Settings is given: the per-test registry folder, a fixed program folder
    // from which defaults such as DataPath are derived, the shared secret store, and a variable
    // lookup that answers only from `variables`, so the real process environment never leaks into
    // a test.
    kstConfig::SettingsEnvironment Environment(std::map<std::string, std::string> variables = {})
    {
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = m_folder;
        environment.programFolder = "/opt/kestrune";
        environment.secrets = secrets;
        // The map is captured by value, so the lookup stays valid after this function returns and
        // the caller's map is gone.
        environment.environment = [variables](std::string_view name) -> std::optional<std::string> {
            auto it = variables.find(std::string(name));
            if (it == variables.end()) return std::nullopt;
            return it->second;
        };
        environment.syncToDisk = false;
        return environment;
    }
    // Each call makes an independent object over the same folder, which is how tests check that a
    // value reached the hives rather than a cache.
    Settings Make(std::map<std::string, std::string> variables = {}) { return Settings(Environment(variables)); }

    // A second registry view of the test folder, separate from any Settings, used to plant and
    // read raw values.
    registry::Store Hives() const { return registry::Store(m_folder); }
    // An empty result means the value is absent, which lets tests prove that a fresh registry
    // holds nothing before the first read.
    std::optional<Value> Stored(const char *key, const char *name, Hive hive = Hive::LocalMachine) const
    {
        return Hives().Read(hive, key, name);
    }
    // Writes a raw value of any type, including mistyped ones such as a string where a number is
    // read, to drive the parsing paths.
    void Store(const char *key, const char *name, const Value &value, Hive hive = Hive::LocalMachine)
    {
        Hives().Write(hive, key, name, value);
    }
    // Returns the hive's raw bytes so a test can compare before and after and prove a file was
    // never rewritten.
    std::string HiveText(Hive hive) const
    {
        return testsupport::TempDir::ReadFile(Hives().HiveFile(hive));
    }

    // m_temp is declared before m_folder, and members initialise in declaration order, so the
    // folder path is taken from an existing TempDir.
    testsupport::TempDir m_temp{"kst-config"};
    std::filesystem::path m_folder = m_temp.Path();
    // Replaced by one test before it calls Make, since Environment reads this member at each call.
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
};

// Runs `body` and returns the error it raised.
template <class Body>
std::optional<com::Error> ErrorOf(Body body)
{
    // Only com::Error is caught; any other exception passes through and fails the test.
    try {
        body();
    } catch (const com::Error &e) {
        return e;
    }
    return std::nullopt;
}

// One row of the property table: where the value lives, what the first read returns and stores,
// and a second value to set and check. Getter results are kept as gtest-printed text, so rows of
// different property types fit in one vector.
struct PropertyCase {
    std::string name;
    const char *key;
    const char *value;
    Value storedDefault;
    std::string expectedDefault; // what the getter returns, printed
    // Calls the getter and prints its result, so the comparison with expectedDefault and
    // expectedOther is a string comparison.
    std::function<std::string(Settings &)> get;
    std::function<void(Settings &)> setOther;
    Value storedOther;
    std::string expectedOther;
};

// Wraps a typed getter and setter into a row; expected and other go through the same printer as
// the getter's result, so false and int16_t(-1) are compared by their printed form. The separate
// Arg type lets setters taking a reference and setters taking a value both fit.
template <class T, class Arg>
PropertyCase Case(const char *name, const char *key, const char *value, T (Settings::*get)(),
                  void (Settings::*set)(Arg), T expected, Value stored, T other, Value storedOther)
{
    // The braces fill PropertyCase in field order, so this list must follow that order exactly.
    return {name,
            key,
            value,
            std::move(stored),
            testing::PrintToString(expected),
            [get](Settings &s) { return testing::PrintToString((s.*get)()); },
            [set, other](Settings &s) { (s.*set)(other); },
            std::move(storedOther),
            testing::PrintToString(other)};
}

using S = std::string;
using U = uint32_t;

// The default search options are passed in because that text is built by a Settings object itself
// rather than written out here.
std::vector<PropertyCase> PropertyTable(const std::string &defaultSearchOptions)
{
    // Session IDs are kept as strings such as "0" and "-7" though read as numbers; boolean flags
    // are stored as 0 and 1; SearchAutoTrack and SearchAutoManage read as int16_t 0 or -1; a
    // SOAPTimeout of -1 is stored as 4294967295, the same 32 bits read unsigned. AutoNextCheck's
    // second value is empty, which checks that an empty write sticks rather than bringing the
    // default back.
    return {
        Case("DataPath", kRoot, "DataPath", &Settings::DataPath, &Settings::SetDataPath, S("/opt/kestrune/Data"),
             S("/opt/kestrune/Data"), S("/data"), S("/data")),
        Case("SearchPath", kRoot, "SearchPath", &Settings::SearchPath, &Settings::SetSearchPath, S(), S(),
             S("c:\\games|\\\\server\\share"), S("c:\\games|\\\\server\\share")),
        Case("PatchPath", kRoot, "PatchesPath", &Settings::PatchPath, &Settings::SetPatchPath,
             S("/opt/kestrune/Patches"), S("/opt/kestrune/Patches"), S("/p"), S("/p")),
        Case("PluginsAVToolPath", kRoot, "AntiVirusTool", &Settings::PluginsAVToolPath,
             &Settings::SetPluginsAVToolPath, S(), S(), S("/usr/bin/FSAV.EXE"), S("/usr/bin/FSAV.EXE")),
        Case("StartupLogin", kRoot, "AutoLogin", &Settings::StartupLogin, &Settings::SetStartupLogin, false, U(0),
             true, U(1)),
        Case("ConnectionSavePassword", kRoot, "SavePassword", &Settings::ConnectionSavePassword,
             &Settings::SetConnectionSavePassword, false, U(0), true, U(1)),
        Case("StartupScreen", kRoot, "StartScreen", &Settings::StartupScreen, &Settings::SetStartupScreen, true,
             U(1), false, U(0)),
        Case("PluginsUseAVTool", kRoot, "UseAntiVirus", &Settings::PluginsUseAVTool,
             &Settings::SetPluginsUseAVTool, false, U(0), true, U(1)),
        Case("SearchAutoTrack", kRoot, "AutoTrack", &Settings::SearchAutoTrack, &Settings::SetSearchAutoTrack,
             int16_t(0), U(0), int16_t(-1), U(1)),
        Case("SearchAutoManage", kRoot, "AutoManage", &Settings::SearchAutoManage,
             &Settings::SetSearchAutoManage, int16_t(0), U(0), int16_t(-1), U(1)),
        Case("Username", kRoot, "Username", &Settings::Username, &Settings::SetUsername, S(), S(),
             S("ann@example.org"), S("ann@example.org")),
        Case("ConnectionOpenSessionID", kRoot, "OpenSessionID", &Settings::ConnectionOpenSessionID,
             &Settings::SetConnectionOpenSessionID, 0, S("0"), 42, S("42")),
        Case("ConnectionLastSessionID", kRoot, "LastSessionID", &Settings::ConnectionLastSessionID,
             &Settings::SetConnectionLastSessionID, 0, S("0"), -7, S("-7")),
        Case("InterfaceEnableTooltips", kRoot, "EnableTooltips", &Settings::InterfaceEnableTooltips,
             &Settings::SetInterfaceEnableTooltips, true, U(1), false, U(0)),
        Case("InterfaceSkinID", kRoot, "SkinID", &Settings::InterfaceSkinID, &Settings::SetInterfaceSkinID, S("0"),
             S("0"), S("KVX001"), S("KVX001")),
        Case("InterfaceUpdateReminder", kRoot, "UpdateReminder", &Settings::InterfaceUpdateReminder,
             &Settings::SetInterfaceUpdateReminder, true, U(1), false, U(0)),
        Case("StartupLatest", kRoot, "AutoLatest", &Settings::StartupLatest, &Settings::SetStartupLatest, false,
             U(0), true, U(1)),
        Case("StartupRefresh", kRoot, "AutoRefresh", &Settings::StartupRefresh, &Settings::SetStartupRefresh,
             false, U(0), true, U(1)),
        Case("StartupMinimise", kRoot, "Minimise", &Settings::StartupMinimise, &Settings::SetStartupMinimise,
             false, U(0), true, U(1)),
        Case("AutoRefresh", kAutomation, "AutoRefresh", &Settings::AutoRefresh, &Settings::SetAutoRefresh, false,
             U(0), true, U(1)),
        Case("SearchOptions", kRoot, "SearchOptions", &Settings::SearchOptions, &Settings::SetSearchOptions,
             defaultSearchOptions, defaultSearchOptions, S("<kst_searchoptions/>"), S("<kst_searchoptions/>")),
        Case("ConnectionLoginServer", kRoot, "LoginServer", &Settings::ConnectionLoginServer,
             &Settings::SetConnectionLoginServer, S(kstConfig::DefaultLoginServer), S(kstConfig::DefaultLoginServer),
             S("127.0.0.1"), S("127.0.0.1")),
        Case("ConnectionSOAPTimeout", kConnection, "SOAPTimeout", &Settings::ConnectionSOAPTimeout,
             &Settings::SetConnectionSOAPTimeout, 30000, U(30000), -1, U(4294967295u)),
        Case("ConnectionUseProxyServer", kConnection, "UseProxyServer", &Settings::ConnectionUseProxyServer,
             &Settings::SetConnectionUseProxyServer, false, U(0), true, U(1)),
        Case("ConnectionProxyServerName", kConnection, "ProxyServerName", &Settings::ConnectionProxyServerName,
             &Settings::SetConnectionProxyServerName, S(), S(), S("webgate"), S("webgate")),
        Case("ConnectionProxyServerPort", kConnection, "ProxyServerPort", &Settings::ConnectionProxyServerPort,
             &Settings::SetConnectionProxyServerPort, 0, U(0), 3128, U(3128)),
        Case("ConnectionAutoDial", kConnection, "AutoDial", &Settings::ConnectionAutoDial,
             &Settings::SetConnectionAutoDial, false, U(0), true, U(1)),
        Case("AutoSystemTray", kAutomation, "SystemTray", &Settings::AutoSystemTray, &Settings::SetAutoSystemTray,
             false, U(0), true, U(1)),
        Case("AutoCheckData", kAutomation, "CheckForUpdates", &Settings::AutoCheckData, &Settings::SetAutoCheckData,
             true, U(1), false, U(0)),
        Case("AutoDownloadData", kAutomation, "DownloadUpdates", &Settings::AutoDownloadData,
             &Settings::SetAutoDownloadData, true, U(1), false, U(0)),
        Case("AutoUpdatePeriod", kAutomation, "UpdatePeriod", &Settings::AutoUpdatePeriod,
             &Settings::SetAutoUpdatePeriod, 1, U(1), 12, U(12)),
        Case("AutoUpdatePeriodUnits", kAutomation, "UpdatePeriodUnits", &Settings::AutoUpdatePeriodUnits,
             &Settings::SetAutoUpdatePeriodUnits, S("Day(s)"), S("Day(s)"), S("Hour(s)"), S("Hour(s)")),
        Case("AutoLastCheck", kAutomation, "LastCheck", &Settings::AutoLastCheck, &Settings::SetAutoLastCheck,
             S("n/a"), S("n/a"), S("2026-12-12 18:00:00"), S("2026-12-12 18:00:00")),
        Case("AutoNextCheck", kAutomation, "NextCheck", &Settings::AutoNextCheck, &Settings::SetAutoNextCheck,
             S("n/a"), S("n/a"), S(""), S("")),
        Case("DemosPath", kRoot, "DemosPath", &Settings::DemosPath, &Settings::SetDemosPath, S(), S(), S("/d"),
             S("/d")),
    };
}

} // namespace

// A single object serves the whole table, so each row also shows that reading and writing one
// property leaves the earlier rows alone.
TEST_F(SettingsTest, EveryPropertyReadsItsDefaultFirstThenRoundTripsWithItsType)
{
    auto settings = Make();
    // These flags match the first row of SearchOptionsRowsFollowTheFlags, whose output is the
    // default stored on first read.
    for (const auto &c : PropertyTable(settings.SearchBuildOptions(false, true, true, true, true))) {
        SCOPED_TRACE(c.name);
        // Checked before any getter runs, so the default seen next cannot have come from an
        // earlier write.
        EXPECT_FALSE(Stored(c.key, c.value)) << "a fresh registry holds nothing";
        EXPECT_EQ(c.get(settings), c.expectedDefault);
        EXPECT_EQ(Stored(c.key, c.value), c.storedDefault) << "the first read writes the default, typed";
        c.setOther(settings);
        EXPECT_EQ(Stored(c.key, c.value), c.storedOther);
        EXPECT_EQ(c.get(settings), c.expectedOther);
        // A second object over the same folder must read the new value, which proves the setter
        // wrote through to the hive.
        EXPECT_EQ(c.get(*std::make_unique<Settings>(Environment())), c.expectedOther) << "another object sees it";
    }
}

TEST_F(SettingsTest, ExistingValuesAreNeverReplacedByDefaults)
{
    // An empty string is a stored value, not a missing one, so the first read must return it and
    // leave it in place.
    Store(kRoot, "SearchOptions", S(""));
    Store(kAutomation, "CheckForUpdates", U(0));
    auto settings = Make();
    EXPECT_EQ(settings.SearchOptions(), "");
    EXPECT_FALSE(settings.AutoCheckData());
    EXPECT_EQ(Stored(kRoot, "SearchOptions"), Value(S("")));
}

TEST_F(SettingsTest, FlagKindsReadTheStoredNumberDifferently)
{
    struct FlagCase {
        Value stored;
        bool flagA; // StartupLogin: 1 or 49
        bool flagB; // StartupMinimise: 1 only
    };
    // 49 sets the StartupLogin kind of flag but not the StartupMinimise kind; 2 and 4294967295 set
    // neither, so only the listed values count as true; the string "1" reads like the number 1.
    const FlagCase cases[] = {
        {U(0), false, false}, {U(1), true, true},       {U(49), true, false},
        {U(2), false, false}, {U(4294967295u), false, false}, {S("1"), true, true},
    };
    auto settings = Make();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        Store(kRoot, "AutoLogin", c.stored);
        Store(kRoot, "Minimise", c.stored);
        Store(kRoot, "AutoTrack", c.stored);
        EXPECT_EQ(settings.StartupLogin(), c.flagA);
        EXPECT_EQ(settings.StartupMinimise(), c.flagB);
        // SearchAutoTrack follows the StartupLogin kind of flag but reports true as -1.
        EXPECT_EQ(settings.SearchAutoTrack(), c.flagA ? -1 : 0);
    }
    settings.SetStartupLogin(true);
    EXPECT_EQ(Stored(kRoot, "AutoLogin"), Value(U(1))) << "true is stored as 1, never 49";
    // Any non-zero value is stored as 1, so 5 goes in as 1 and reads back as -1.
    settings.SetSearchAutoTrack(5);
    EXPECT_EQ(Stored(kRoot, "AutoTrack"), Value(U(1)));
    EXPECT_EQ(settings.SearchAutoTrack(), -1);
    settings.SetSearchAutoTrack(0);
    EXPECT_EQ(Stored(kRoot, "AutoTrack"), Value(U(0)));
}

TEST_F(SettingsTest, NumbersThatCannotBeReadFailWithTheAccessorInTheSource)
{
    struct ErrorCase {
        const char *key;
        const char *value;
        Value stored;
        std::function<void(Settings &)> get;
        int32_t number;
        const char *source;
    };
    // Number 13 covers text that is not a whole number, whether letters, empty or a fraction; 6
    // covers 2147483648, one past the largest int32.
    const ErrorCase cases[] = {
        {kRoot, "OpenSessionID", S("abc"), [](Settings &s) { s.ConnectionOpenSessionID(); }, 13,
         "kstConfig.Settings.ConnectionOpenSessionID (Get)"},
        {kRoot, "LastSessionID", S(""), [](Settings &s) { s.ConnectionLastSessionID(); }, 13,
         "kstConfig.Settings.ConnectionLastSessionID (Get)"},
        {kRoot, "LastSessionID", S("12.5"), [](Settings &s) { s.ConnectionLastSessionID(); }, 13,
         "kstConfig.Settings.ConnectionLastSessionID (Get)"},
        {kRoot, "LastSessionID", S("2147483648"), [](Settings &s) { s.ConnectionLastSessionID(); }, 6,
         "kstConfig.Settings.ConnectionLastSessionID (Get)"},
        {kConnection, "SOAPTimeout", S("soon"), [](Settings &s) { s.ConnectionSOAPTimeout(); }, 13,
         "kstConfig.Settings.ConnectionSOAPTimeout (Get)"},
        {kAutomation, "SystemTray", S("yes"), [](Settings &s) { s.AutoSystemTray(); }, 13,
         "kstConfig.Settings.AutoSystemTray (Get)"},
    };
    auto settings = Make();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        Store(c.key, c.value, c.stored);
        auto error = ErrorOf([&] { c.get(settings); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), c.number);
        EXPECT_EQ(error->Source(), c.source);
        // The description must name the registry value that failed to parse, so a user can find
        // it.
        EXPECT_NE(error->Description().find(c.value), std::string::npos) << error->Description();
    }
    // Spaces around the digits are accepted, so " 42 " reads as 42.
    Store(kRoot, "OpenSessionID", S(" 42 "));
    EXPECT_EQ(settings.ConnectionOpenSessionID(), 42);
}

TEST_F(SettingsTest, AFailingRegistryFailsEveryOperationWithItsOwnSource)
{
    auto settings = Make();
    // Writing first creates the LocalMachine hive file that the next block appends to.
    settings.SetUsername("ann");
    {
        std::ofstream damage(Hives().HiveFile(Hive::LocalMachine), std::ios::app);
        // Appends a dword line whose number cannot be read, which makes the whole hive count as
        // damaged.
        damage << "\"Broken\"=dword:many\n";
    }
    // Taken after the damage, so the final check proves that no operation below rewrote the file.
    const std::string before = HiveText(Hive::LocalMachine);
    const std::pair<std::function<void()>, const char *> cases[] = {
        {[&] { settings.DataPath(); }, "kstConfig.Settings.DataPath (Get)"},
        {[&] { settings.SetDataPath("/x"); }, "kstConfig.Settings.DataPath (Let)"},
        {[&] { settings.InterfaceSkinID(); }, "kstConfig.Settings.InterfaceSkinID (Get)"},
        {[&] { settings.Reset(); }, "kstConfig.Settings.Reset"},
        {[&] { settings.ConnectionCopyProxySettings(); }, "kstConfig.Settings.ConnectionCopyProxySettings"},
    };
    for (const auto &[call, source] : cases) {
        SCOPED_TRACE(source);
        auto error = ErrorOf(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Source(), source);
        // Getters, setters, Reset and the proxy copy all report the same number and differ only in
        // source.
        EXPECT_EQ(error->Number(), com::UnspecifiedError);
        EXPECT_NE(error->Description().find("damaged"), std::string::npos) << error->Description();
    }
    EXPECT_EQ(HiveText(Hive::LocalMachine), before) << "a damaged hive is left for its owner to mend";
}

// Regression: four NUL bytes or one 0xff byte in the middle of the settings file were taken
// silently; the setting on that line went back to its default and the file was written over.
TEST_F(SettingsTest, BytesThatAreNotTextDamageTheFileLikeACut)
{
    // Creates an AutoLogin line in the hive so there is a known place to corrupt.
    Make().SetStartupLogin(true);
    const std::string whole = HiveText(Hive::LocalMachine);
    const size_t line = whole.find("\"AutoLogin\"");
    ASSERT_NE(line, std::string::npos);
    const std::pair<const char *, std::string> damages[] = {
        {"four NULs", whole.substr(0, line + 5) + std::string(4, '\0') + whole.substr(line + 5)},
        {"one 0xff", whole.substr(0, line + 5) + "\xff" + whole.substr(line + 6)},
    };
    for (const auto &[name, damaged] : damages) {
        SCOPED_TRACE(name);
        {
            std::ofstream file(Hives().HiveFile(Hive::LocalMachine), std::ios::binary | std::ios::trunc);
            file << damaged;
        }
        // A fresh object each pass, so the damaged file is read anew rather than taken from the
        // previous object.
        auto settings = Make();
        const auto error = ErrorOf([&] { settings.StartupLogin(); });
        ASSERT_TRUE(error) << "the setting must not go back to its default";
        EXPECT_NE(error->Description().find("damaged"), std::string::npos) << error->Description();
        EXPECT_EQ(HiveText(Hive::LocalMachine), damaged) << "never written over";
        const auto reported = settings.DamagedHives();
        ASSERT_EQ(reported.size(), 1u);
        // The reason must carry a line position, so a user can find the bad bytes in the file.
        EXPECT_NE(reported[0].reason.find("line "), std::string::npos) << reported[0].reason;
    }
}

TEST_F(SettingsTest, SkinIdentifierTakesOverThePromotionCodeOnce)
{
    // Planted before the first read, with no SkinID stored, so the getter takes the code over.
    Store(kRoot, "PromoCode", S("QM-001"));
    auto settings = Make();
    EXPECT_EQ(settings.InterfaceSkinID(), "QM-001");
    EXPECT_EQ(Stored(kRoot, "SkinID"), Value(S("QM-001")));
    EXPECT_EQ(Stored(kRoot, "PromoCode"), Value(S("QM-001"))) << "the old value stays";
    // SkinID is now stored, so later changes to PromoCode are no longer read.
    Store(kRoot, "PromoCode", S("MIRO001"));
    EXPECT_EQ(settings.InterfaceSkinID(), "QM-001");
}

TEST_F(SettingsTest, ResetWritesTheDefaultsButKeepsMinimiseAndAutoDial)
{
    auto settings = Make();
    settings.SetStartupMinimise(true);
    settings.SetConnectionAutoDial(true);
    settings.SetPassword("s3cret");
    settings.SetUsername("ann");
    settings.SetAutoCheckData(false);
    settings.SetConnectionSOAPTimeout(5);
    settings.SetConnectionOpenSessionID(77);
    settings.SetInterfaceSkinID("KVX001");
    settings.SetDataPath("/elsewhere");

    // Reset reports success with true; the checks below read back through the same object.
    EXPECT_TRUE(settings.Reset());

    EXPECT_TRUE(settings.StartupMinimise());
    EXPECT_TRUE(settings.ConnectionAutoDial());
    // Reset stores this bare element, not the text SearchBuildOptions produces for first reads.
    EXPECT_EQ(settings.SearchOptions(), "<kst_searchoptions/>");
    EXPECT_EQ(settings.Password(), "");
    // Reset also removes the saved password from the secret store, not only the value read back.
    EXPECT_TRUE(secrets->secrets.empty());
    EXPECT_EQ(settings.Username(), "");
    EXPECT_TRUE(settings.AutoCheckData());
    EXPECT_EQ(settings.ConnectionSOAPTimeout(), 30000);
    // Reset keeps the session ID in its string form, just as the first read does.
    EXPECT_EQ(Stored(kRoot, "OpenSessionID"), Value(S("0")));
    EXPECT_EQ(settings.InterfaceSkinID(), "0");
    EXPECT_EQ(settings.DataPath(), "/opt/kestrune/Data");
    EXPECT_EQ(settings.ConnectionLoginServer(), kstConfig::DefaultLoginServer);
    EXPECT_EQ(Stored(kAutomation, "UpdatePeriodUnits"), Value(S("Day(s)")));
}

TEST_F(SettingsTest, StartupRefreshAndAutoRefreshAreTwoValues)
{
    auto settings = Make();
    settings.SetStartupRefresh(true);
    EXPECT_FALSE(settings.AutoRefresh());
    settings.SetAutoRefresh(true);
    settings.SetStartupRefresh(false);
    EXPECT_TRUE(settings.AutoRefresh());
    // The root-level AutoRefresh belongs to StartupRefresh and the Automation one to AutoRefresh;
    // the same name under two keys gives two independent settings.
    EXPECT_EQ(Stored(kRoot, "AutoRefresh"), Value(U(0)));
    EXPECT_EQ(Stored(kAutomation, "AutoRefresh"), Value(U(1)));
}

TEST_F(SettingsTest, PasswordGoesToTheSecretStoreAndNeverToTheRegistry)
{
    auto settings = Make();
    settings.SetConnectionSavePassword(true);
    settings.SetPassword("s3cret-Pa55");
    EXPECT_EQ(secrets->secrets["Password"], "s3cret-Pa55");
    // A second object reads the password back from the shared secret store.
    EXPECT_EQ(Make().Password(), "s3cret-Pa55");
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        EXPECT_EQ(HiveText(hive).find("s3cret"), std::string::npos);
        // Neither the value nor a value named Password may appear in either hive.
        EXPECT_EQ(HiveText(hive).find("\"Password\""), std::string::npos);
    }
    settings.SetPassword("");
    // Setting an empty password removes the stored item instead of saving an empty secret.
    EXPECT_FALSE(secrets->secrets.count("Password")) << "an empty password forgets the saved one";
}

// Regression: without a Secret Service the password was dropped without a word, and the caller
// reported it kept.
TEST_F(SettingsTest, WithoutASecretStoreSavingAPasswordIsAnError)
{
    auto noService = std::make_shared<MemorySecrets>();
    noService->keeps = false;
    // Covers a store that is present but off and a null store; both must fail the same way.
    for (const std::shared_ptr<MemorySecrets> &store : {noService, std::shared_ptr<MemorySecrets>()}) {
        SCOPED_TRACE(store ? "no service on the bus" : "no store at all");
        // Swapped before Make, because Environment copies the member at each call.
        secrets = store;
        auto settings = Make();
        try {
            settings.SetPassword("s3cret");
            ADD_FAILURE() << "no error raised";
        } catch (const com::Error &e) {
            EXPECT_EQ(e.Source(), "kstConfig.Settings.Password (Let)");
            EXPECT_NE(e.Description().find("No keyring"), std::string::npos) << e.Description();
        }
        EXPECT_EQ(settings.Password(), "");
        // Forgetting with no store at all must not raise, because there is nothing to remove.
        EXPECT_NO_THROW(settings.SetPassword("")) << "nothing was saved, so nothing is left to forget";
        EXPECT_EQ(HiveText(Hive::LocalMachine).find("s3cret"), std::string::npos);
    }
}

// Regression: a change the locked keyring refused returned as if done, and the old password came
// back at the next unlock.
TEST_F(SettingsTest, AChangeTheStoreRefusesIsAnError)
{
    auto settings = Make();
    // Saved while unlocked, so there is an old password for the refused calls to leave in place.
    settings.SetPassword("old");
    secrets->locked = true;
    // Both a change and a removal must be refused loudly by the locked store.
    for (const char *value : {"new", ""}) {
        SCOPED_TRACE(value);
        try {
            settings.SetPassword(value);
            ADD_FAILURE() << "no error raised";
        } catch (const com::Error &e) {
            EXPECT_EQ(e.Source(), "kstConfig.Settings.Password (Let)");
            EXPECT_NE(e.Description().find("locked"), std::string::npos) << e.Description();
        }
    }
    secrets->locked = false;
    EXPECT_EQ(settings.Password(), "old") << "nothing changed, and the caller was told";
}

TEST_F(SettingsTest, DisplayFactorComesFromTheResolutionAtCreation)
{
    // With no resolution stored, creation stores 96 in the current-user hive and the factor is
    // 96/96 = 1.
    EXPECT_DOUBLE_EQ(Make().InterfaceDPIFactor(), 1.0);
    EXPECT_EQ(Stored(kDisplay, "AppliedDPI", Hive::CurrentUser), Value(U(96)));

    struct DpiCase {
        Value stored;
        double factor;
    };
    // The factor is 96 divided by the stored value: 120 gives 0.8 and 192 gives 0.5. A number
    // given as text is parsed the same way.
    const DpiCase cases[] = {
        {U(120), 0.8},
        {U(144), 96.0 / 144},
        {U(192), 0.5},
        {S("120"), 0.8},
        // A bad value must not keep the program from starting: it counts as 96.
        {U(0), 1.0},
        {U(4294967295u), 1.0},
        {U(100000), 1.0},
        {S("large"), 1.0},
        {S(""), 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        Store(kDisplay, "AppliedDPI", c.stored, Hive::CurrentUser);
        auto settings = Make();
        EXPECT_DOUBLE_EQ(settings.InterfaceDPIFactor(), c.factor);
        EXPECT_EQ(Stored(kDisplay, "AppliedDPI", Hive::CurrentUser), c.stored) << "the value is left as it is";
        // Changed after creation: the object must keep the factor it read when it was made.
        Store(kDisplay, "AppliedDPI", U(240), Hive::CurrentUser);
        EXPECT_DOUBLE_EQ(settings.InterfaceDPIFactor(), c.factor) << "read once, at creation";
    }
}

// Regression: hives kept as links into a folder that cannot be written now (a read-only store of the
// user's dotfiles) stopped the object's creation, which stores a missing display resolution. Every
// setting reads as stored or, where none is, as its default (nothing made); a setter of the value
// held writes nothing, and one that would change the hive fails naming that folder; the hives stay
// byte for byte.
TEST_F(SettingsTest, HivesThatCannotBeWrittenAreReadAndOnlyChangesFail)
{
    namespace fs = std::filesystem;
    // Values to read back through the read-only links; the current-user hive exists but holds no
    // resolution, so creation would normally write one.
    Store(kRoot, "Username", S("ann"));
    Store(kRoot, "PromoCode", S("QM-001"));
    Store(kAutomation, "UpdatePeriod", U(12));
    Store("Control Panel\\Colors", "Window", S("255 255 255"), Hive::CurrentUser); // no resolution
    const fs::path dotfiles = m_temp / "dotfiles";
    fs::create_directories(dotfiles);
    std::map<Hive, std::string> before;
    // Each hive file is moved into the dotfiles folder and replaced by a link to it, so the
    // registry reaches its data through links into a folder about to become read-only.
    for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        const fs::path link = Hives().HiveFile(hive);
        fs::rename(link, dotfiles / link.filename());
        fs::create_symlink(dotfiles / link.filename(), link);
        before[hive] = HiveText(hive);
    }

    // Said by the child, a line a step.
    const fs::path said = m_temp / "said.txt";
    // The child runs with dotfiles mounted read-only and reports each step as one line of the said
    // file, since assertions made in the child would not reach the parent.
    const auto code = testsupport::InPrivateMounts({.readOnly = {dotfiles}}, [&] {
        std::ofstream out(said);
        std::optional<Settings> settings;
        // Records either the step's result or the error's source and description, so a single
        // string comparison covers both outcomes.
        const auto step = [&](const char *what, const std::function<std::string()> &body) {
            std::string result;
            try {
                result = body();
            } catch (const com::Error &e) {
                result = e.Source() + ": " + e.Description();
            }
            out << what << ": " << result << "\n";
        };
        // Creation must succeed and report 1 even though it cannot store the missing resolution.
        step("made", [&] {
            settings.emplace(Environment());
            return testing::PrintToString(settings->InterfaceDPIFactor());
        });
        // If creation threw, there is no object to use, and the nonzero code makes the parent
        // print what was said.
        if (!settings)
            return 1;
        step("Username", [&] { return settings->Username(); });
        step("AutoUpdatePeriod", [&] { return testing::PrintToString(settings->AutoUpdatePeriod()); });
        step("InterfaceSkinID", [&] { return settings->InterfaceSkinID(); });
        step("StartupScreen", [&] { return testing::PrintToString(settings->StartupScreen()); });
        step("AutoUpdatePeriodUnits", [&] { return settings->AutoUpdatePeriodUnits(); });
        step("DataPath", [&] { return settings->DataPath(); });
        // Setting the value already held writes nothing, so it succeeds on a read-only folder.
        step("the user name held", [&] {
            settings->SetUsername("ann");
            return std::string("written");
        });
        step("another user name", [&] {
            settings->SetUsername("bob");
            return std::string("written");
        });
        // StartupScreen has no stored value, and setting it needs a write, so it fails even though
        // false is a plain flag.
        step("a flag not stored", [&] {
            settings->SetStartupScreen(false);
            return std::string("written");
        });
        step("Username again", [&] { return settings->Username(); });
        return 0;
    });
    // Skipped where private read-only mounts cannot be made, rather than reported as a failure.
    if (code == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    ASSERT_EQ(code, 0) << testsupport::TempDir::ReadFile(said);
    // The error names the folder of the link's target, where the temporary file would go, together
    // with the hive's own path.
    const std::string cannot = "Cannot create a temporary file in " + dotfiles.string() + " for the registry hive " +
                               Hives().HiveFile(Hive::LocalMachine).string() + ": Read-only file system";
    EXPECT_EQ(testsupport::TempDir::ReadFile(said),
              "made: 1\n"
              "Username: ann\n"
              "AutoUpdatePeriod: 12\n"
              "InterfaceSkinID: QM-001\n"
              "StartupScreen: true\n"
              "AutoUpdatePeriodUnits: Day(s)\n"
              "DataPath: /opt/kestrune/Data\n"
              "the user name held: written\n"
              "another user name: kstConfig.Settings.Username (Let): " + cannot + "\n"
              "a flag not stored: kstConfig.Settings.StartupScreen (Let): " + cannot + "\n"
              "Username again: ann\n");
    // The hives must match byte for byte and still be links, so nothing replaced a link with a
    // regular file.
    for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        EXPECT_EQ(HiveText(hive), before[hive]);
        EXPECT_TRUE(fs::is_symlink(Hives().HiveFile(hive)));
    }
}

// Regression: a damaged current-user hive made creation itself throw, so no program could come up
// to tell the user.
TEST_F(SettingsTest, DamagedHivesAreReportedKeptAndSetAsideOnlyWhenAsked)
{
    // Stores a resolution of 120 and a user name, so the current-user hive has content to cut.
    Store("Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", 120u, Hive::CurrentUser);
    Store(kRoot, "Username", S("ann"));
    const std::string whole = HiveText(Hive::CurrentUser);
    // Keeps the first half of the file, leaving the hive cut off in the middle.
    const std::string cut = whole.substr(0, whole.size() / 2);
    {
        std::ofstream damage(Hives().HiveFile(Hive::CurrentUser), std::ios::trunc);
        damage << cut;
    }
    auto settings = Make();
    // The damaged hive's resolution is not used and creation does not throw; the factor falls back
    // to 1.
    EXPECT_EQ(settings.InterfaceDPIFactor(), 1.0);
    const auto damaged = settings.DamagedHives();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].file, Hives().HiveFile(Hive::CurrentUser));
    EXPECT_NE(damaged[0].reason.find("cut short"), std::string::npos) << damaged[0].reason;
    // The user name lives in the undamaged LocalMachine hive, which keeps working in full.
    EXPECT_EQ(settings.Username(), "ann") << "the whole hive still serves";
    EXPECT_EQ(HiveText(Hive::CurrentUser), cut) << "never written over";

    // Moves each damaged hive aside and returns the new paths; the cut bytes must arrive
    // unchanged.
    const auto saved = settings.SetAsideDamagedHives();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].filename(), "HKEY_CURRENT_USER.reg.damaged");
    EXPECT_EQ(testsupport::TempDir::ReadFile(saved[0]), cut);
    EXPECT_TRUE(settings.DamagedHives().empty());
    // Once the damaged file is gone, a new object starts a fresh current-user hive and stores 96
    // there.
    EXPECT_EQ(Make().InterfaceDPIFactor(), 1.0) << "the display value starts again from its default";
    EXPECT_EQ(Stored("Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", Hive::CurrentUser), Value(96u));
    // A second call finds nothing left to move and returns an empty list.
    EXPECT_TRUE(settings.SetAsideDamagedHives().empty());
}

TEST_F(SettingsTest, SearchOptionsRowsFollowTheFlags)
{
    struct OptionsCase {
        bool flags[5]; // progress bar, message, demos, drivers, DirectX
        const char *include[4];
        const char *progress;
        const char *message;
    };
    // The Game row is always included; the Demo, Driver and DirectX rows follow the last three
    // flags, and the first two flags set progress and message on every row. For example,
    // true,false,false,true,false gives includes 1,0,1,0, progress 1 and message 0.
    const OptionsCase cases[] = {
        {{false, true, true, true, true}, {"1", "1", "1", "1"}, "0", "1"},
        {{false, false, false, false, false}, {"1", "0", "0", "0"}, "0", "0"},
        {{true, false, false, true, false}, {"1", "0", "1", "0"}, "1", "0"},
        {{false, false, true, false, true}, {"1", "1", "0", "1"}, "0", "0"},
    };
    const char *rows[4][4] = {
        {"2", "Games", "1", "Game"},
        {"2", "Games", "2", "Game Demo"},
        {"5", "Graphics Drivers", "1", "Graphics Driver"},
        {"6", "Windows APIs", "1", "DirectX API"},
    };
    auto settings = Make();
    for (const auto &c : cases) {
        const std::string text =
            settings.SearchBuildOptions(c.flags[0], c.flags[1], c.flags[2], c.flags[3], c.flags[4]);
        SCOPED_TRACE(text);
        // The options text carries no XML declaration, only the root element.
        EXPECT_EQ(text.find("<?xml"), std::string::npos);
        xml::Document document;
        ASSERT_TRUE(document.LoadXml(text)) << document.ParseError();
        auto root = document.DocumentElement();
        EXPECT_EQ(root.NodeName(), "kst_searchoptions");
        EXPECT_TRUE(root.Attributes().empty());
        auto children = root.ChildNodes();
        ASSERT_EQ(children.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const std::vector<std::pair<std::string, std::string>> expected = {
                {"s_a_type", rows[i][0]},    {"s_a_name", rows[i][1]},        {"s_e_type", rows[i][2]},
                {"s_e_name", rows[i][3]},    {"s_include", c.include[i]},     {"s_progress_bar", c.progress},
                {"s_message", c.message},    {"s_processed", "0"},
            };
            EXPECT_EQ(children[i].NodeName(), "s");
            EXPECT_EQ(children[i].Attributes(), expected) << "row " << i;
        }
    }
    // The overload without arguments builds the same text as all five flags false.
    EXPECT_EQ(settings.SearchBuildOptions(), settings.SearchBuildOptions(false, false, false, false, false));
}

TEST_F(SettingsTest, ProxyIsCopiedFromTheDesktopEnvironment)
{
    struct ProxyCase {
        std::map<std::string, std::string> variables;
        bool inUse;
        const char *host;
        int32_t port;
    };
    // The host is lowercased and stripped of scheme, user info and path; HTTP_PROXY counts like
    // http_proxy and wins over https_proxy; a socks scheme is accepted; an IPv6 host keeps its
    // brackets. A no_proxy entry of "*", or one matching the login server's host, turns the proxy
    // off but still records the host and port. A name that only begins with the same letters does
    // not match.
    const ProxyCase cases[] = {
        {{{"http_proxy", "Cache01:8080"}}, true, "cache01", 8080},
        {{{"http_proxy", "http://ann:pw@WebGate.example:3128/"}}, true, "webgate.example", 3128},
        {{{"HTTP_PROXY", "http://webgate:3128"}, {"https_proxy", "https://secgate:443"}}, true, "webgate", 3128},
        {{{"https_proxy", "https://secgate:443"}}, true, "secgate", 443},
        {{{"http_proxy", "socks5://gate:1080"}}, true, "gate", 1080},
        {{{"http_proxy", "http://[::1]:3128"}}, true, "[::1]", 3128},
        {{}, false, "", 0},
        {{{"http_proxy", "  "}}, false, "", 0},
        {{{"http_proxy", "webgate:3128"}, {"no_proxy", "*"}}, false, "webgate", 3128},
        {{{"http_proxy", "webgate:3128"}, {"no_proxy", "localhost, .kestrune.net"}}, false, "webgate", 3128},
        {{{"http_proxy", "webgate:3128"}, {"NO_PROXY", "login.kestrune.net:443"}}, false, "webgate", 3128},
        {{{"http_proxy", "webgate:3128"}, {"no_proxy", "kestrune.network,other.net"}}, true, "webgate", 3128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.variables));
        auto settings = Make(c.variables);
        // The copy reports true even when it leaves the proxy off.
        EXPECT_TRUE(settings.ConnectionCopyProxySettings());
        EXPECT_EQ(settings.ConnectionUseProxyServer(), c.inUse);
        EXPECT_EQ(settings.ConnectionProxyServerName(), c.host);
        EXPECT_EQ(settings.ConnectionProxyServerPort(), c.port);
    }
}

// The login server as the settings keep it, with its scheme and port, is matched by its host.
TEST_F(SettingsTest, NoProxyMatchesTheLoginServersHost)
{
    // Each form of the login server, with or without scheme and port, is reduced to its host
    // before matching no_proxy.
    for (const char *server : {"login.kestrune.net", "login.kestrune.net:8080", "https://login.kestrune.net",
                               "https://login.kestrune.net:8443"}) {
        SCOPED_TRACE(server);
        auto settings = Make({{"http_proxy", "webgate:3128"}, {"no_proxy", ".kestrune.net"}});
        settings.SetConnectionLoginServer(server);
        EXPECT_TRUE(settings.ConnectionCopyProxySettings());
        EXPECT_FALSE(settings.ConnectionUseProxyServer());
    }
    // A login server outside the no_proxy suffix keeps the proxy on.
    auto elsewhere = Make({{"http_proxy", "webgate:3128"}, {"no_proxy", ".kestrune.net"}});
    elsewhere.SetConnectionLoginServer("https://login.other.net");
    EXPECT_TRUE(elsewhere.ConnectionCopyProxySettings());
    EXPECT_TRUE(elsewhere.ConnectionUseProxyServer());
}

TEST_F(SettingsTest, ProxyThatCannotBeReadChangesNothing)
{
    struct BadProxy {
        const char *proxy;
        int32_t number;
    };
    // Number 5 covers a missing host or port and a port of 0 or above 65535, such as 70000; number
    // 13 covers a port that is empty or not all digits.
    const BadProxy cases[] = {
        {"webgate", 5}, {"http://webgate/", 5}, {":3128", 5},    {"webgate:0", 5}, {"webgate:70000", 5},
        {"webgate:", 13}, {"webgate:abc", 13}, {"webgate:31 28", 13},
    };
    {
        // Writes the prior proxy values through an object that is gone before the loop, so every
        // failing copy starts from them.
        auto settings = Make();
        settings.SetConnectionUseProxyServer(true);
        settings.SetConnectionProxyServerName("kept");
        settings.SetConnectionProxyServerPort(99);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proxy);
        auto settings = Make({{"http_proxy", c.proxy}});
        auto error = ErrorOf([&] { settings.ConnectionCopyProxySettings(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), c.number);
        EXPECT_EQ(error->Source(), "kstConfig.Settings.ConnectionCopyProxySettings");
        // A failed copy must leave all three proxy values exactly as they were.
        EXPECT_TRUE(settings.ConnectionUseProxyServer());
        EXPECT_EQ(settings.ConnectionProxyServerName(), "kept");
        EXPECT_EQ(settings.ConnectionProxyServerPort(), 99);
    }
}

// The client and the download tool write settings at the same time: each must see its own writes,
// the other's must survive, and the first read of a value must not overwrite what the other wrote.
TEST_F(SettingsTest, TwoProcessesWritingSettingsLoseNothing)
{
    // With 500 rounds in each of two processes, the shared AutoLastCheck value sees 1000 competing
    // writes.
    constexpr int kRounds = 500; // two writes a round
    auto run = [&](bool first) {
        // The parent gets the child's pid back; the child runs the rounds and never returns from
        // this lambda.
        pid_t pid = ::fork();
        if (pid != 0) return pid;
        int status = 0;
        try {
            auto settings = Make();
            // A wrong read sets status and ends the loop early, so the first failure is the one
            // reported.
            for (int i = 1; i <= kRounds && status == 0; ++i) {
                if (first)
                    settings.SetConnectionOpenSessionID(i);
                else
                    settings.SetConnectionLastSessionID(i);
                // Both processes write the same value, so a read must find one of the two prefixes
                // and never a mix or the default.
                settings.SetAutoLastCheck((first ? "first " : "second ") + std::to_string(i));
                // Each process reads back its own session ID at once; any other value means a
                // write was lost.
                const int32_t own = first ? settings.ConnectionOpenSessionID() : settings.ConnectionLastSessionID();
                const std::string shared = settings.AutoLastCheck();
                if (own != i || (shared.rfind("first ", 0) != 0 && shared.rfind("second ", 0) != 0)) status = 1;
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 2;
        }
        ::_exit(status);
    };
    pid_t a = run(true), b = run(false);
    for (pid_t pid : {a, b}) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // Both final counters must equal kRounds, so neither process lost the other's last write.
    auto settings = Make();
    EXPECT_EQ(settings.ConnectionOpenSessionID(), kRounds);
    EXPECT_EQ(settings.ConnectionLastSessionID(), kRounds);
}

// The data and patch folders default to the user's application folder, the same for the client
// and the download tool (the tool's own folder once gave it patches the client never saw).
TEST_F(SettingsTest, PlainObjectUsesTheUsersFolderAndTheApplicationFolder)
{
    // These variables point the plain constructor at the test folder and its app subfolder.
    const testsupport::ScopedEnv home("KESTRUNE_HOME", m_folder.string());
    const testsupport::ScopedEnv data("KESTRUNE_DATA", (m_folder / "app").string());
    // No desktop here: the password is simply not kept.
    const testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // Built without an environment object, so it reads the process environment and the default
    // secret store.
    Settings settings;
    EXPECT_EQ(settings.DataPath(), (m_folder / "app" / "Data").string());
    EXPECT_EQ(settings.PatchPath(), (m_folder / "app" / "Patches").string());
    // The default derived from KESTRUNE_DATA is stored on first read.
    EXPECT_EQ(Stored(kRoot, "DataPath"), Value(settings.DataPath()));
    // With no session bus there is no keyring, so saving a password raises an error instead of
    // doing nothing.
    EXPECT_THROW(settings.SetPassword("s3cret"), com::Error);
    EXPECT_EQ(settings.Password(), "");
}

// With a real keyring on a private bus: the password of a folder, however $KESTRUNE_HOME spells it,
// and a change the locked keyring refuses.
TEST(SettingsKeyring, PasswordFollowsTheFolderAndRefusalsAreErrors)
{
    const testsupport::TempDir temp("kstConfig-keyring");
    const std::filesystem::path base = temp.Path();
    // Starts a keyring on a private bus under the temp folder; if it cannot start, the test is
    // skipped.
    testkeyring::PrivateKeyring keyring(base / "keyring");
    if (!keyring.Problem().empty()) GTEST_SKIP() << "no keyring here: " << keyring.Problem();
    std::filesystem::create_directory(base / "cfg");
    // Unset at first; useFolder then points KESTRUNE_HOME at the spelling under test.
    testsupport::ScopedEnv home("KESTRUNE_HOME", nullptr);
    const auto useFolder = [&](const std::string &folder) { home.Set(folder); };

    useFolder((base / "cfg").string());
    Settings settings;
    settings.SetPassword("s3cret");
    // Regression: each spelling had a password of its own, and saving made a second item.
    for (const std::string spelling : {"cfg/", "./cfg", "x/../cfg", "cfg//"}) {
        SCOPED_TRACE(spelling);
        useFolder(base.string() + "/" + spelling);
        Settings spelled;
        EXPECT_EQ(spelled.Password(), "s3cret");
        spelled.SetPassword("changed-" + spelling);
        // The first object reads the change made through another spelling, which shows that both
        // use one item.
        EXPECT_EQ(settings.Password(), "changed-" + spelling);
        // Restored so the next spelling starts from the same password.
        spelled.SetPassword("s3cret");
    }

    keyring.Lock();
    EXPECT_THROW(settings.SetPassword("new"), com::Error);
    EXPECT_THROW(settings.SetPassword(""), com::Error);
    keyring.Unlock();
    ASSERT_EQ(keyring.Problem(), "");
    // After unlocking, the password is the one saved before the lock, because both refused changes
    // left it as it was.
    EXPECT_EQ(settings.Password(), "s3cret");
    settings.SetPassword("");
    EXPECT_EQ(settings.Password(), "");
}
