// The key as a setting of the registry layer.
#include "codec/keysource.h"

#include "com/error.h"
#include "registry/registry.h"

namespace codec {

namespace {

std::string KeyName()
{
    return "HKEY_LOCAL_MACHINE\\" + std::string(KeyRegistryPath) + " " + std::string(KeyRegistryValue);
}

class RegistryKeys : public KeySource {
public:
    Key GetKey() override
    {
        const std::string source = com::Source("codec", "KeySource", "GetKey");
        registry::Store store(registry::DefaultFolder());
        std::optional<registry::Value> value =
            store.Read(registry::Hive::LocalMachine, KeyRegistryPath, KeyRegistryValue);
        if (!value) {
            // Two programs starting at once may both find no key: only the first write lands, and
            // both read back the one that did. A key that cannot be stored is none: what it sealed
            // would never open again.
            const registry::Value fresh(KeyToHex(RandomKey()));
            try {
                store.WriteIfMissing(registry::Hive::LocalMachine, KeyRegistryPath, KeyRegistryValue, fresh);
            } catch (const com::Error &e) {
                throw com::Error(e.Number(), source,
                                 "There is no encryption key in " + KeyName() + ", and none can be stored: " +
                                     e.Description());
            }
            value = store.Read(registry::Hive::LocalMachine, KeyRegistryPath, KeyRegistryValue);
        }
        const std::string *text = value ? std::get_if<std::string>(&*value) : nullptr;
        const std::optional<Key> key = text ? ParseKeyHex(*text) : std::nullopt;
        if (!key)
            throw com::Error(com::UnspecifiedError, source,
                             "The encryption key in " + KeyName() + " is not 64 hexadecimal digits");
        return *key;
    }
};

} // namespace

std::shared_ptr<KeySource> RegistryKeySource() { return std::make_shared<RegistryKeys>(); }

} // namespace codec
