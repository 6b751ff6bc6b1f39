// Secrets (a saved password) kept by the desktop's secret store, never in a settings file.
//
// Where no store runs, nothing is kept: Save and Remove answer NoStore and Lookup finds nothing,
// and the caller carries on as if the secret had never been saved. A store that runs but will not
// do what is asked (a locked keyring) answers Refused: the caller must not take that for done.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace secret {

enum class Outcome {
    Done,    // kept, or forgotten (also when there was nothing to forget)
    NoStore, // no secret store runs
    Refused, // the store runs but would not do it; what it held before stays
};

struct Result {
    Outcome outcome = Outcome::Done;
    std::string reason; // why it was refused
};

class Store {
public:
    virtual ~Store() = default;

    // The secret saved under `name`; nullopt when there is none, no store runs or it is locked.
    virtual std::optional<std::string> Lookup(std::string_view name) = 0;
    // Replaces the secret under `name`.
    virtual Result Save(std::string_view name, std::string_view label, std::string_view secret) = 0;
    // Forgets the secret under `name`.
    virtual Result Remove(std::string_view name) = 0;
};

// The Secret Service of the user's session (libsecret). `scope` tells apart the secrets of
// different configuration folders. Where no session bus is announced (DBUS_SESSION_BUS_ADDRESS) or
// no Secret Service runs on it, the store keeps nothing; it never starts a bus or a service.
std::unique_ptr<Store> OpenDesktopStore(std::string scope);

// The scope of a configuration folder: one text however the folder's path is spelled (relative,
// "./", "..", a trailing "/", links), also before the folder exists.
std::string ScopeOf(const std::filesystem::path &folder);

} // namespace secret
