// Where the encryption key comes from.
//
// The key is a setting, never a constant of the code: a registry value of the codec layer,
// HKEY_LOCAL_MACHINE "SOFTWARE\Brindlecote\Kestrune\Codec", value "Key" (REG_SZ, 64 hexadecimal
// digits). When the value is missing, the first use writes a new random key there, so every program
// that shares the registry (the client, the download tool, a test server on the same machine) uses
// the same key. A server elsewhere gets the same value copied into its registry. Where the value is
// missing and cannot be stored (the settings' folder takes no write), there is no key: every use
// fails with the registry's CannotWriteError, since what a key made up for one run sealed would
// never open again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace codec {

inline constexpr size_t KeySize = 32; // AES-256
using Key = std::array<uint8_t, KeySize>;

inline constexpr std::string_view KeyRegistryPath = "SOFTWARE\\Brindlecote\\Kestrune\\Codec";
inline constexpr std::string_view KeyRegistryValue = "Key";

class KeySource {
public:
    virtual ~KeySource() = default;
    // Throws com::Error when no key can be had.
    virtual Key GetKey() = 0;
};

// A key given by its owner: tests, tools that take the key from elsewhere.
class FixedKeySource : public KeySource {
public:
    explicit FixedKeySource(const Key &key) : m_key(key) {}
    Key GetKey() override { return m_key; }

private:
    Key m_key;
};

// The registry setting above, read at every call so a changed setting takes effect at once.
std::shared_ptr<KeySource> RegistryKeySource();

// 64 hexadecimal digits (either case) to a key; nullopt for anything else.
std::optional<Key> ParseKeyHex(std::string_view text);
std::string KeyToHex(const Key &key);
Key RandomKey();

} // namespace codec
