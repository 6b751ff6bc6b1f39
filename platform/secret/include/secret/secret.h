// Secrets (a saved password) kept by the desktop's secret store, never in a settings file.
//
// A store that cannot keep a secret says so: Save answers false and Lookup finds nothing, and the
// caller carries on as if the secret had never been saved.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace secret {

class Store {
public:
    virtual ~Store() = default;

    // The secret saved under `name`; nullopt when there is none or no store runs.
    virtual std::optional<std::string> Lookup(std::string_view name) = 0;
    // Replaces the secret under `name`; false when it could not be kept.
    virtual bool Save(std::string_view name, std::string_view label, std::string_view secret) = 0;
    // Forgets the secret under `name`; nothing happens when there is none.
    virtual void Remove(std::string_view name) = 0;
};

// The Secret Service of the user's session (libsecret). `scope` tells apart the secrets of
// different configuration folders. Where no session bus is announced (DBUS_SESSION_BUS_ADDRESS) or
// no Secret Service runs on it, the store keeps nothing; it never starts a bus or a service.
std::unique_ptr<Store> OpenDesktopStore(std::string scope);

} // namespace secret
