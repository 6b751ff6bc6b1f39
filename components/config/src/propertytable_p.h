// Where each setting is kept: its key, value name, kind and default.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kstConfig::detail {

// The root key holds most settings; the automation and connection keys sit beneath it and hold the
// rows that name them below.
inline constexpr std::string_view kRootKey = "SOFTWARE\\Brindlecote\\Kestrune";
inline constexpr std::string_view kAutomationKey = "SOFTWARE\\Brindlecote\\Kestrune\\Automation";
inline constexpr std::string_view kConnectionKey = "SOFTWARE\\Brindlecote\\Kestrune\\Connection";

// The kind decides both the registry type (strings for Text and NumberAsText, DWORDs for the rest)
// and how a getter turns the stored value into its result.
enum class Kind {
    Text,         // text value, returned as it is
    FlagA,        // DWORD; true when 1 or 49 (the digit "1")
    FlagB,        // DWORD; true only when 1
    // A negative number goes in as its unsigned bit pattern and comes back by a cast, so -1 is
    // kept as 4294967295 and read as -1.
    Number,       // DWORD, a signed 32-bit number
    // Getters parse the text and setters write std::to_string, so 42 is kept as the text "42".
    NumberAsText, // text value holding the decimal digits of a signed 32-bit number
};

// Defaults that are not a plain text or number.
enum class Derived { None, DataFolder, PatchFolder, SearchOptions, LoginServer };

// One row per setting: name builds the error source, key and value locate it, kind picks the type
// and conversion, and text or number give the default unless derived says otherwise.
struct Property {
    std::string_view name; // the property, as in "DataPath (Get)"
    std::string_view key;
    // The value name need not match the property name: PatchPath is kept as "PatchesPath", and
    // StartupRefresh and AutoRefresh share "AutoRefresh", told apart only by their keys.
    std::string_view value;
    Kind kind;
    std::string_view text = {}; // default of Text and NumberAsText kinds
    uint32_t number = 0;        // default of flags and numbers
    // When not None, the default is computed at read time from the program folder, the built
    // search options or the built-in login server, and text and number are ignored.
    Derived derived = Derived::None;
};

// The order must be the order of the kProperties rows, since Info indexes the array by the
// enumerator's value: DataPath is 0 and the first row, DemosPath is 34 and the last, and Count,
// 35, sizes the array.
enum class Id {
    DataPath, SearchPath, PatchPath, PluginsAVToolPath, StartupLogin, ConnectionSavePassword, StartupScreen,
    PluginsUseAVTool, SearchAutoTrack, SearchAutoManage, Username, ConnectionOpenSessionID,
    ConnectionLastSessionID, InterfaceEnableTooltips, InterfaceSkinID, InterfaceUpdateReminder, StartupLatest,
    StartupRefresh, StartupMinimise, AutoRefresh, SearchOptions, ConnectionLoginServer, ConnectionSOAPTimeout,
    ConnectionUseProxyServer, ConnectionProxyServerName, ConnectionProxyServerPort, ConnectionAutoDial,
    AutoSystemTray, AutoCheckData, AutoDownloadData, AutoUpdatePeriod, AutoUpdatePeriodUnits, AutoLastCheck,
    AutoNextCheck, DemosPath,
    Count
};

// The password is not here: it never goes to the registry.
inline constexpr std::array<Property, static_cast<size_t>(Id::Count)> kProperties = {{
    {"DataPath", kRootKey, "DataPath", Kind::Text, {}, 0, Derived::DataFolder},
    {"SearchPath", kRootKey, "SearchPath", Kind::Text},
    {"PatchPath", kRootKey, "PatchesPath", Kind::Text, {}, 0, Derived::PatchFolder},
    {"PluginsAVToolPath", kRootKey, "AntiVirusTool", Kind::Text},
    {"StartupLogin", kRootKey, "AutoLogin", Kind::FlagA, {}, 0},
    {"ConnectionSavePassword", kRootKey, "SavePassword", Kind::FlagA, {}, 0},
    {"StartupScreen", kRootKey, "StartScreen", Kind::FlagA, {}, 1},
    {"PluginsUseAVTool", kRootKey, "UseAntiVirus", Kind::FlagA, {}, 0},
    {"SearchAutoTrack", kRootKey, "AutoTrack", Kind::FlagA, {}, 0},
    {"SearchAutoManage", kRootKey, "AutoManage", Kind::FlagA, {}, 0},
    {"Username", kRootKey, "Username", Kind::Text},
    {"ConnectionOpenSessionID", kRootKey, "OpenSessionID", Kind::NumberAsText, "0"},
    {"ConnectionLastSessionID", kRootKey, "LastSessionID", Kind::NumberAsText, "0"},
    {"InterfaceEnableTooltips", kRootKey, "EnableTooltips", Kind::FlagA, {}, 1},
    {"InterfaceSkinID", kRootKey, "SkinID", Kind::Text, "0"},
    {"InterfaceUpdateReminder", kRootKey, "UpdateReminder", Kind::FlagA, {}, 1},
    {"StartupLatest", kRootKey, "AutoLatest", Kind::FlagA, {}, 0},
    {"StartupRefresh", kRootKey, "AutoRefresh", Kind::FlagA, {}, 0},
    {"StartupMinimise", kRootKey, "Minimise", Kind::FlagB, {}, 0},
    {"AutoRefresh", kAutomationKey, "AutoRefresh", Kind::FlagB, {}, 0},
    {"SearchOptions", kRootKey, "SearchOptions", Kind::Text, {}, 0, Derived::SearchOptions},
    {"ConnectionLoginServer", kRootKey, "LoginServer", Kind::Text, {}, 0, Derived::LoginServer},
    {"ConnectionSOAPTimeout", kConnectionKey, "SOAPTimeout", Kind::Number, {}, 30000},
    {"ConnectionUseProxyServer", kConnectionKey, "UseProxyServer", Kind::FlagB, {}, 0},
    {"ConnectionProxyServerName", kConnectionKey, "ProxyServerName", Kind::Text},
    {"ConnectionProxyServerPort", kConnectionKey, "ProxyServerPort", Kind::Number, {}, 0},
    {"ConnectionAutoDial", kConnectionKey, "AutoDial", Kind::FlagB, {}, 0},
    {"AutoSystemTray", kAutomationKey, "SystemTray", Kind::FlagB, {}, 0},
    {"AutoCheckData", kAutomationKey, "CheckForUpdates", Kind::FlagB, {}, 1},
    {"AutoDownloadData", kAutomationKey, "DownloadUpdates", Kind::FlagB, {}, 1},
    {"AutoUpdatePeriod", kAutomationKey, "UpdatePeriod", Kind::Number, {}, 1},
    {"AutoUpdatePeriodUnits", kAutomationKey, "UpdatePeriodUnits", Kind::Text, "Day(s)"},
    {"AutoLastCheck", kAutomationKey, "LastCheck", Kind::Text, "n/a"},
    {"AutoNextCheck", kAutomationKey, "NextCheck", Kind::Text, "n/a"},
    {"DemosPath", kRootKey, "DemosPath", Kind::Text},
}};

// Plain indexing with no range check, so Id::Count, which names no row, must not be passed.
constexpr const Property &Info(Id id) { return kProperties[static_cast<size_t>(id)]; }

} // namespace kstConfig::detail
