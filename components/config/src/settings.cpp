/*
 * Implements Settings on a registry store of hive files and an optional secret store. Private owns
 * the environment and a single RegistryAccess whose open key every call shares, so each helper
 * opens its property's key before touching a value. Reads create a missing value with its default
 * when the hive can be written, and reads and writes convert by the property's Kind. Every public
 * member runs inside Guard, so a failure comes back as com::Error sourced at that procedure. The
 * password goes only to the secret store, and the display factor is read once, in the constructor,
 * from the current user's hive.
 */
#include "kstConfig/settings.h"

#include "files/userfolders.h"

#include "displayscale_p.h"
#include "errors_p.h"
#include "propertytable_p.h"
#include "proxy_p.h"

#include "registry/registry.h"
#include "secret/secret.h"

#include <charconv>
#include <cstdlib>

namespace kstConfig {

using detail::Guard;
using detail::Id;
using detail::Info;
using detail::Kind;
using registry::Hive;

namespace {

constexpr std::string_view kPasswordName = "Password";
constexpr std::string_view kPasswordLabel = "Kestrune password";
constexpr std::string_view kNoStoreReason = "No keyring (Secret Service) answers on this desktop.";
constexpr std::string_view kDisplayKey = "Control Panel\\Desktop\\WindowMetrics";
constexpr std::string_view kDisplayValue = "AppliedDPI";

// Text and NumberAsText live as registry strings, and every flag and Number as a DWORD; Read and
// Default both rely on this to pick the variant alternative.
registry::ValueType StoredType(Kind kind)
{
    return kind == Kind::Text || kind == Kind::NumberAsText ? registry::ValueType::String
                                                            : registry::ValueType::DWord;
}

// Only spaces are trimmed, then the whole rest must be an optional minus and digits. " 42 " gives
// 42, "+5", "4x" or "" raise a type mismatch, and "2147483648" raises overflow.
int32_t TextToNumber(const std::string &text, std::string_view valueName)
{
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    int32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Out of range is tested first because from_chars then also reports an error, and the number
    // would otherwise be called a mismatch.
    if (ec == std::errc::result_out_of_range)
        detail::Raise(detail::OverflowError,
                      "Overflow: " + std::string(valueName) + " holds \"" + text + "\", beyond a 32-bit number");
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        detail::Raise(detail::TypeMismatchError,
                      "Type mismatch: " + std::string(valueName) + " holds \"" + text + "\", not a whole number");
    return number;
}

} // namespace

SettingsEnvironment DesktopEnvironment()
{
    SettingsEnvironment environment;
    environment.registryFolder = registry::DefaultFolder();
    // The client and the download tool default to the same data and patch folders.
    environment.programFolder = files::ApplicationFolder();
    environment.secrets = secret::OpenDesktopStore(secret::ScopeOf(environment.registryFolder));
    return environment;
}

class Settings::Private {
public:
    explicit Private(SettingsEnvironment env)
        : environment(std::move(env)),
          access(registry::Store(environment.registryFolder, {.syncToDisk = environment.syncToDisk, .beforeReplace = {}}))
    {
        // Without a lookup, the real process environment is read through getenv; an unset variable
        // gives no value, which differs from one set to empty.
        if (!environment.environment) {
            environment.environment = [](std::string_view name) -> std::optional<std::string> {
                const char *value = std::getenv(std::string(name).c_str());
                if (!value) return std::nullopt;
                return std::string(value);
            };
        }
    }

    // Derived defaults win over the table's text and number. With program folder "/opt/k",
    // DataPath defaults to "/opt/k/Data" and PatchPath to "/opt/k/Patches". The search options
    // default has message, demos, drivers and DirectX on and the progress bar off.
    registry::Value Default(const detail::Property &property, const Settings &owner) const
    {
        switch (property.derived) {
        case detail::Derived::DataFolder: return (environment.programFolder / "Data").string();
        case detail::Derived::PatchFolder: return (environment.programFolder / "Patches").string();
        case detail::Derived::SearchOptions: return owner.SearchBuildOptions(false, true, true, true, true);
        case detail::Derived::LoginServer: return std::string(DefaultLoginServer);
        case detail::Derived::None: break;
        }
        if (StoredType(property.kind) == registry::ValueType::String) return std::string(property.text);
        return property.number;
    }

    // Open the key, create a missing value with its default, and read back what is stored. The
    // default goes in only if the value is still missing under the writer's lock, so a first read
    // never overwrites what another process wrote in the meantime.
    registry::Value Read(Id id, const Settings &owner)
    {
        const auto &property = Info(id);
        // Opening the key makes it the access's current key, which the value checks and reads
        // below act on.
        access.OpenOrCreateKey(Hive::LocalMachine, property.key);
        if (!access.ValueExists(property.value)) {
            registry::Value value = Default(property, owner);
            // When the hive cannot be written, the default is handed back unstored. Otherwise the
            // value is read back from the hive, and it may be one another process stored first,
            // since WriteIfMissing leaves an existing value alone.
            if (!StoreDefault(Hive::LocalMachine, property.value, value)) return value;
        }
        return access.Read(property.value, StoredType(property.kind));
    }

    // A missing value of the current key is stored with its default, so that every later read, of
    // any process, finds it. Where the hive cannot be written now (its folder takes no new file: the
    // user keeps it in a read-only store of dotfiles), nothing is stored and false says the default
    // is what the read gives: the settings are read wherever they can be read. A write that fails
    // for another reason (a full disk) is raised.
    bool StoreDefault(Hive hive, std::string_view name, const registry::Value &value)
    {
        // A result from CheckWrite means the hive takes no writes now; any other write failure
        // comes from WriteIfMissing and is raised.
        if (access.GetStore().CheckWrite(hive)) return false;
        access.WriteIfMissing(name, value);
        return true;
    }

    void Write(Id id, const registry::Value &value)
    {
        // The key is opened first because an earlier call may have left another key open.
        access.OpenOrCreateKey(Hive::LocalMachine, Info(id).key);
        access.Write(Info(id).value, value);
    }

    std::string Text(Id id, const Settings &owner)
    {
        return Guard(com::GetAccessor(Info(id).name), [&] { return std::get<std::string>(Read(id, owner)); });
    }
    void SetText(Id id, const std::string &value)
    {
        Guard(com::LetAccessor(Info(id).name), [&] { Write(id, value); });
    }

    bool Flag(Id id, const Settings &owner)
    {
        return Guard(com::GetAccessor(Info(id).name), [&] {
            const uint32_t stored = std::get<uint32_t>(Read(id, owner));
            // FlagA accepts 1 and 49, FlagB only 1; any other stored number, 2 for one, reads as
            // false.
            return stored == 1 || (Info(id).kind == Kind::FlagA && stored == 49);
        });
    }
    void SetFlag(Id id, bool value)
    {
        // Setters write only 1 or 0, so a flag written here reads the same under either kind.
        Guard(com::LetAccessor(Info(id).name), [&] { Write(id, uint32_t{value ? 1u : 0u}); });
    }

    int32_t Number(Id id, const Settings &owner)
    {
        return Guard(com::GetAccessor(Info(id).name), [&] {
            auto stored = Read(id, owner);
            if (Info(id).kind == Kind::NumberAsText) return TextToNumber(std::get<std::string>(stored), Info(id).value);
            // DWORDs come back through the same cast that wrote them, so 4294967295 reads as -1.
            return static_cast<int32_t>(std::get<uint32_t>(stored));
        });
    }
    void SetNumber(Id id, int32_t value)
    {
        Guard(com::LetAccessor(Info(id).name), [&] {
            // NumberAsText is written as decimal text, -7 as "-7", so TextToNumber reads it back
            // exactly.
            if (Info(id).kind == Kind::NumberAsText)
                Write(id, std::to_string(value));
            else
                Write(id, static_cast<uint32_t>(value));
        });
    }

    // Read once, when the object is made; a missing value is written as 96.
    double GetDPISetting()
    {
        // The value is created as 96 only when the current user's hive can be written, and a value
        // of another type leaves dpi empty. ScaleFactor turns an empty or out-of-range value into
        // 1.0, while 144 gives 96/144, about 0.667.
        return Guard("GetDPISetting", [&] {
            access.OpenOrCreateKey(Hive::CurrentUser, kDisplayKey);
            std::optional<uint32_t> dpi;
            if (access.ValueExists(kDisplayValue) ||
                StoreDefault(Hive::CurrentUser, kDisplayValue, uint32_t{detail::kNormalDpi})) {
                try {
                    dpi = access.ReadDWord(kDisplayValue);
                } catch (const com::Error &e) {
                    // Only a type mismatch is swallowed; any other read failure stops the
                    // constructor.
                    if (e.Number() != registry::TypeMismatchError) throw;
                }
            }
            // Closing the current user's key here leaves nothing open; every accessor opens its
            // own key first.
            access.Close();
            return detail::ScaleFactor(dpi);
        });
    }

    SettingsEnvironment environment;
    registry::RegistryAccess access;
    // Stays 1.0 when the current user's hive is damaged, since the constructor then skips
    // GetDPISetting.
    double dpiFactor = 1.0;
};

Settings::Settings() : Settings(DesktopEnvironment()) {}

Settings::Settings(SettingsEnvironment environment)
{
    // Damage gives a reason only for a damaged hive; a damaged local machine hive does not stop
    // construction, its settings failing later one by one.
    Guard("Class_Initialize", [&] {
        d = std::make_unique<Private>(std::move(environment));
        // The programs must come up to say that a hive is damaged; until it is set aside, the
        // display keeps its normal size.
        if (!d->access.GetStore().Damage(Hive::CurrentUser)) d->dpiFactor = d->GetDPISetting();
    });
}

std::vector<DamagedHive> Settings::DamagedHives() const
{
    // Local machine comes first, then current user; an undamaged hive adds nothing, so an empty
    // list means neither is damaged.
    return Guard("DamagedHives", [&] {
        std::vector<DamagedHive> damaged;
        const registry::Store &store = d->access.GetStore();
        for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
            if (auto reason = store.Damage(hive)) damaged.push_back({store.HiveFile(hive), std::move(*reason)});
        }
        return damaged;
    });
}

std::vector<std::filesystem::path> Settings::SetAsideDamagedHives()
{
    // Returns the names the hives were set aside under, in the same order; a hive for which
    // SetAsideDamaged gives no name adds no entry.
    return Guard("SetAsideDamagedHives", [&] {
        std::vector<std::filesystem::path> saved;
        registry::Store store = d->access.GetStore();
        for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
            if (auto aside = store.SetAsideDamaged(hive)) saved.push_back(std::move(*aside));
        }
        return saved;
    });
}

Settings::~Settings()
{
    // d is tested before use, and the key left open by the last accessor is closed.
    if (d) d->access.Close();
}

bool Settings::Reset()
{
    // Each setter runs in turn, and the first failure stops the rest, leaving the earlier ones
    // written. SetPassword("") runs first and forgets the saved password. The values match the
    // table's defaults except SearchOptions, which is written as the bare root rather than the
    // built four-row document.
    return Guard("Reset", [&] {
        SetUsername("");
        SetPassword("");
        SetDataPath((d->environment.programFolder / "Data").string());
        SetPatchPath((d->environment.programFolder / "Patches").string());
        SetDemosPath("");
        SetAutoSystemTray(false);
        SetAutoCheckData(true);
        SetAutoDownloadData(true);
        SetAutoRefresh(false);
        SetAutoUpdatePeriod(1);
        SetAutoUpdatePeriodUnits("Day(s)");
        SetAutoLastCheck("n/a");
        SetAutoNextCheck("n/a");
        SetConnectionSavePassword(false);
        SetConnectionLoginServer(std::string(DefaultLoginServer));
        SetConnectionOpenSessionID(0);
        SetConnectionLastSessionID(0);
        SetConnectionSOAPTimeout(30000);
        SetConnectionUseProxyServer(false);
        SetConnectionProxyServerName("");
        SetConnectionProxyServerPort(0);
        SetInterfaceSkinID("0");
        SetInterfaceEnableTooltips(true);
        SetInterfaceUpdateReminder(true);
        SetPluginsAVToolPath("");
        SetPluginsUseAVTool(false);
        SetSearchPath("");
        SetSearchOptions("<kst_searchoptions/>");
        SetSearchAutoManage(0);
        SetSearchAutoTrack(0);
        SetStartupScreen(true);
        SetStartupLogin(false);
        SetStartupLatest(false);
        SetStartupRefresh(false);
        return true;
    });
}

std::string Settings::Password()
{
    return Guard(com::GetAccessor("Password"), [&] {
        // Without a store nothing can have been saved, so the password reads as empty; a store
        // with no entry also gives empty.
        if (!d->environment.secrets) return std::string();
        return d->environment.secrets->Lookup(kPasswordName).value_or(std::string());
    });
}

void Settings::SetPassword(const std::string &value)
{
    Guard(com::LetAccessor("Password"), [&] {
        auto &secrets = d->environment.secrets;
        using secret::Outcome;
        if (value.empty()) {
            // Without a store nothing was saved, so there is nothing to forget.
            if (!secrets) return;
            // Only a refusal is raised; any other outcome of the removal counts as forgotten.
            const auto removed = secrets->Remove(kPasswordName);
            if (removed.outcome == Outcome::Refused)
                detail::Raise(com::UnspecifiedError,
                              "The saved password could not be removed from the secret store: " + removed.reason);
            return;
        }
        // A password that is not kept must never be taken for a saved one.
        if (!secrets) detail::Raise(com::UnspecifiedError, std::string(kNoStoreReason));
        const auto saved = secrets->Save(kPasswordName, kPasswordLabel, value);
        if (saved.outcome == Outcome::Done) return;
        // A store that was opened but does not answer the save ends in the same error as having no
        // store.
        if (saved.outcome == Outcome::NoStore) detail::Raise(com::UnspecifiedError, std::string(kNoStoreReason));
        // The old password must not stay behind to be read back as if it were the new one.
        const auto removed = secrets->Remove(kPasswordName);
        detail::Raise(com::UnspecifiedError,
                      "The password could not be saved in the secret store" +
                          std::string(removed.outcome == Outcome::Refused ? " (the one saved before is still there)"
                                                                          : "") +
                          ": " + saved.reason);
    });
}

// SkinID reads like Text except on its first read. With no SkinID value, a PromoCode value under
// the same key becomes the initial skin, else the table's "0", and it is stored only where the
// hive can be written.
std::string Settings::InterfaceSkinID()
{
    return Guard(com::GetAccessor("InterfaceSkinID"), [&] {
        const auto &property = Info(Id::InterfaceSkinID);
        d->access.OpenOrCreateKey(Hive::LocalMachine, property.key);
        if (!d->access.ValueExists(property.value)) {
            // Older versions kept the skin as the promotion code; it is taken over once.
            std::string skin(property.text);
            // ReadString acts on the open key, the root key opened above, so PromoCode is looked
            // for only there.
            if (d->access.ValueExists("PromoCode")) skin = d->access.ReadString("PromoCode");
            if (!d->StoreDefault(Hive::LocalMachine, property.value, skin)) return skin;
        }
        return d->access.ReadString(property.value);
    });
}

void Settings::SetInterfaceSkinID(const std::string &value) { d->SetText(Id::InterfaceSkinID, value); }

double Settings::InterfaceDPIFactor() const { return d->dpiFactor; }

bool Settings::ConnectionCopyProxySettings()
{
    return Guard("ConnectionCopyProxySettings", [&] {
        // ReadProxy runs before any write, so a proxy that cannot be read raises and leaves all
        // three settings unchanged. Reading the login server may itself create that value with its
        // default.
        const auto proxy = detail::ReadProxy(d->environment.environment, ConnectionLoginServer());
        SetConnectionUseProxyServer(proxy.inUse);
        SetConnectionProxyServerName(proxy.host);
        // The three writes are separate, so a failure in a later one leaves the earlier ones
        // written.
        SetConnectionProxyServerPort(proxy.port);
        return true;
    });
}

// Each accessor forwards to the Private helper for its kind: Text for Text, Flag for both flag
// kinds, and Number for Number and NumberAsText. The table row's kind must match the helper, since
// each helper takes the stored value as that kind's type.
std::string Settings::DataPath() { return d->Text(Id::DataPath, *this); }
void Settings::SetDataPath(const std::string &value) { d->SetText(Id::DataPath, value); }
std::string Settings::SearchPath() { return d->Text(Id::SearchPath, *this); }
void Settings::SetSearchPath(const std::string &value) { d->SetText(Id::SearchPath, value); }
std::string Settings::PatchPath() { return d->Text(Id::PatchPath, *this); }
void Settings::SetPatchPath(const std::string &value) { d->SetText(Id::PatchPath, value); }
std::string Settings::PluginsAVToolPath() { return d->Text(Id::PluginsAVToolPath, *this); }
void Settings::SetPluginsAVToolPath(const std::string &value) { d->SetText(Id::PluginsAVToolPath, value); }
bool Settings::StartupLogin() { return d->Flag(Id::StartupLogin, *this); }
void Settings::SetStartupLogin(bool value) { d->SetFlag(Id::StartupLogin, value); }
bool Settings::ConnectionSavePassword() { return d->Flag(Id::ConnectionSavePassword, *this); }
void Settings::SetConnectionSavePassword(bool value) { d->SetFlag(Id::ConnectionSavePassword, value); }
bool Settings::StartupScreen() { return d->Flag(Id::StartupScreen, *this); }
void Settings::SetStartupScreen(bool value) { d->SetFlag(Id::StartupScreen, value); }
bool Settings::PluginsUseAVTool() { return d->Flag(Id::PluginsUseAVTool, *this); }
void Settings::SetPluginsUseAVTool(bool value) { d->SetFlag(Id::PluginsUseAVTool, value); }
// Only the flag is kept, so writing 5 reads back as -1.
int16_t Settings::SearchAutoTrack() { return d->Flag(Id::SearchAutoTrack, *this) ? -1 : 0; }
void Settings::SetSearchAutoTrack(int16_t value) { d->SetFlag(Id::SearchAutoTrack, value != 0); }
int16_t Settings::SearchAutoManage() { return d->Flag(Id::SearchAutoManage, *this) ? -1 : 0; }
void Settings::SetSearchAutoManage(int16_t value) { d->SetFlag(Id::SearchAutoManage, value != 0); }
std::string Settings::Username() { return d->Text(Id::Username, *this); }
void Settings::SetUsername(const std::string &value) { d->SetText(Id::Username, value); }
int32_t Settings::ConnectionOpenSessionID() { return d->Number(Id::ConnectionOpenSessionID, *this); }
void Settings::SetConnectionOpenSessionID(int32_t value) { d->SetNumber(Id::ConnectionOpenSessionID, value); }
int32_t Settings::ConnectionLastSessionID() { return d->Number(Id::ConnectionLastSessionID, *this); }
void Settings::SetConnectionLastSessionID(int32_t value) { d->SetNumber(Id::ConnectionLastSessionID, value); }
bool Settings::InterfaceEnableTooltips() { return d->Flag(Id::InterfaceEnableTooltips, *this); }
void Settings::SetInterfaceEnableTooltips(bool value) { d->SetFlag(Id::InterfaceEnableTooltips, value); }
bool Settings::InterfaceUpdateReminder() { return d->Flag(Id::InterfaceUpdateReminder, *this); }
void Settings::SetInterfaceUpdateReminder(bool value) { d->SetFlag(Id::InterfaceUpdateReminder, value); }
bool Settings::StartupLatest() { return d->Flag(Id::StartupLatest, *this); }
void Settings::SetStartupLatest(bool value) { d->SetFlag(Id::StartupLatest, value); }
bool Settings::StartupRefresh() { return d->Flag(Id::StartupRefresh, *this); }
void Settings::SetStartupRefresh(bool value) { d->SetFlag(Id::StartupRefresh, value); }
bool Settings::StartupMinimise() { return d->Flag(Id::StartupMinimise, *this); }
void Settings::SetStartupMinimise(bool value) { d->SetFlag(Id::StartupMinimise, value); }
bool Settings::AutoRefresh() { return d->Flag(Id::AutoRefresh, *this); }
void Settings::SetAutoRefresh(bool value) { d->SetFlag(Id::AutoRefresh, value); }
std::string Settings::SearchOptions() { return d->Text(Id::SearchOptions, *this); }
void Settings::SetSearchOptions(const std::string &value) { d->SetText(Id::SearchOptions, value); }
std::string Settings::ConnectionLoginServer() { return d->Text(Id::ConnectionLoginServer, *this); }
void Settings::SetConnectionLoginServer(const std::string &value) { d->SetText(Id::ConnectionLoginServer, value); }
int32_t Settings::ConnectionSOAPTimeout() { return d->Number(Id::ConnectionSOAPTimeout, *this); }
void Settings::SetConnectionSOAPTimeout(int32_t value) { d->SetNumber(Id::ConnectionSOAPTimeout, value); }
bool Settings::ConnectionUseProxyServer() { return d->Flag(Id::ConnectionUseProxyServer, *this); }
void Settings::SetConnectionUseProxyServer(bool value) { d->SetFlag(Id::ConnectionUseProxyServer, value); }
std::string Settings::ConnectionProxyServerName() { return d->Text(Id::ConnectionProxyServerName, *this); }
void Settings::SetConnectionProxyServerName(const std::string &value)
{
    d->SetText(Id::ConnectionProxyServerName, value);
}
int32_t Settings::ConnectionProxyServerPort() { return d->Number(Id::ConnectionProxyServerPort, *this); }
void Settings::SetConnectionProxyServerPort(int32_t value) { d->SetNumber(Id::ConnectionProxyServerPort, value); }
bool Settings::ConnectionAutoDial() { return d->Flag(Id::ConnectionAutoDial, *this); }
void Settings::SetConnectionAutoDial(bool value) { d->SetFlag(Id::ConnectionAutoDial, value); }
bool Settings::AutoSystemTray() { return d->Flag(Id::AutoSystemTray, *this); }
void Settings::SetAutoSystemTray(bool value) { d->SetFlag(Id::AutoSystemTray, value); }
bool Settings::AutoCheckData() { return d->Flag(Id::AutoCheckData, *this); }
void Settings::SetAutoCheckData(bool value) { d->SetFlag(Id::AutoCheckData, value); }
bool Settings::AutoDownloadData() { return d->Flag(Id::AutoDownloadData, *this); }
void Settings::SetAutoDownloadData(bool value) { d->SetFlag(Id::AutoDownloadData, value); }
int32_t Settings::AutoUpdatePeriod() { return d->Number(Id::AutoUpdatePeriod, *this); }
void Settings::SetAutoUpdatePeriod(int32_t value) { d->SetNumber(Id::AutoUpdatePeriod, value); }
std::string Settings::AutoUpdatePeriodUnits() { return d->Text(Id::AutoUpdatePeriodUnits, *this); }
void Settings::SetAutoUpdatePeriodUnits(const std::string &value) { d->SetText(Id::AutoUpdatePeriodUnits, value); }
std::string Settings::AutoLastCheck() { return d->Text(Id::AutoLastCheck, *this); }
void Settings::SetAutoLastCheck(const std::string &value) { d->SetText(Id::AutoLastCheck, value); }
std::string Settings::AutoNextCheck() { return d->Text(Id::AutoNextCheck, *this); }
void Settings::SetAutoNextCheck(const std::string &value) { d->SetText(Id::AutoNextCheck, value); }
std::string Settings::DemosPath() { return d->Text(Id::DemosPath, *this); }
void Settings::SetDemosPath(const std::string &value) { d->SetText(Id::DemosPath, value); }

// The stamp is the store's for that one hive, so two stamps compare only writes to the local
// machine hive.
Settings::Stamp Settings::ChangeStamp() const
{
    // Every setting lives in the local machine's hive; the current user's holds only the display
    // factor, read once.
    return d->access.GetStore().ChangeStamp(Hive::LocalMachine);
}

} // namespace kstConfig
