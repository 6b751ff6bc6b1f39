/*
 * Backs the secret::Store interface with libsecret's Secret Service calls. Each Lookup, Save and
 * Remove first asks the session bus whether a Secret Service owns its name, and answers NoStore or
 * nothing when none does, so libsecret is never asked where no service runs. Items are found by
 * two string attributes, the store's scope and the secret's name, so equal names in different
 * scopes stay apart. After clearing, Remove searches again and turns an item still present, such
 * as one skipped while locked, into Refused. ScopeOf gives the scope text for a folder.
 */
#include "secret/secret.h"

#include <cstdlib>
#include <libsecret/secret.h>

namespace secret {

namespace {

// The attribute list ends with a null name, and the trailing zeros and nulls fill the schema's
// reserved fields; with SECRET_SCHEMA_NONE the schema's name is matched along with the attributes.
const SecretSchema kSchema = {
    "net.kestrune.Secret",
    SECRET_SCHEMA_NONE,
    {
        {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// How long we wait for the bus to say whether a Secret Service is there.
constexpr int kProbeTimeoutMs = 1000;

// Deleters for unique_ptr, so each GLib object taken below is released on every return path.
struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant *v) const { g_variant_unref(v); }
};

// Asks the session bus whether a Secret Service owns its name. Without an announced bus we do not
// ask at all: looking for one would start a bus of its own.
bool SecretServiceRuns()
{
    // An unset or empty address counts as no bus.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;

    GError *rawError = nullptr;
    // Connects straight to the announced address as an authenticated client registered on the bus;
    // on failure bus is null and rawError holds why.
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(
        g_dbus_connection_new_for_address_sync(address,
                                               static_cast<GDBusConnectionFlags>(
                                                   G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &rawError));
    // Owning the error here frees it however the function leaves, and rawError can be reused for
    // the next call.
    std::unique_ptr<GError, ErrorFree> error(rawError);
    if (!bus) return false;

    // NO_AUTO_START asks the bus not to start a service for the call, the reply is checked to be a
    // (b) tuple, and waiting stops after kProbeTimeoutMs.
    std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kProbeTimeoutMs, nullptr, &rawError));
    error.reset(rawError);
    // Closed on every road: an open connection's worker keeps it alive past the last unref.
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    // A failed or timed-out call counts as no service.
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

// Holds only its scope; the bus is probed again on every call, so a service that starts or stops
// later is seen at the next one.
class DesktopStore final : public Store {
public:
    explicit DesktopStore(std::string scope) : m_scope(std::move(scope)) {}

    std::optional<std::string> Lookup(std::string_view name) override
    {
        if (!SecretServiceRuns()) return std::nullopt;
        const std::string key(name);
        GError *rawError = nullptr;
        // Matches both attributes, with nullptr ending the list; a missing item and an error both
        // leave found null and both read as nothing.
        gchar *found = secret_password_lookup_sync(&kSchema, nullptr, &rawError, "scope", m_scope.c_str(), "name",
                                                   key.c_str(), nullptr);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        if (!found) return std::nullopt;
        // Copied out before secret_password_free, which clears and frees libsecret's buffer.
        std::string secret(found);
        secret_password_free(found);
        return secret;
    }

    Result Save(std::string_view name, std::string_view label, std::string_view secret) override
    {
        if (!SecretServiceRuns()) return {Outcome::NoStore, {}};
        // Owned copies give the C calls NUL-terminated texts, which a string_view need not be.
        const std::string key(name), text(label), value(secret);
        GError *rawError = nullptr;
        // Kept in the default collection under the same two attributes, so an existing item with
        // this scope and name is replaced rather than doubled.
        const gboolean saved = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, text.c_str(),
                                                          value.c_str(), nullptr, &rawError, "scope", m_scope.c_str(),
                                                          "name", key.c_str(), nullptr);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        // Only a true result with no error counts as Done.
        if (saved && !error) return {};
        // Without a GError a fixed sentence keeps the reason non-empty; the message is copied into
        // the Result before error frees it.
        return {Outcome::Refused, error ? error->message : "the secret store did not keep it"};
    }

    Result Remove(std::string_view name) override
    {
        if (!SecretServiceRuns()) return {Outcome::NoStore, {}};
        const std::string key(name);
        GError *rawError = nullptr;
        // The return value is not read: finding nothing to clear is no failure, so forgetting an
        // absent secret ends as Done.
        secret_password_clear_sync(&kSchema, nullptr, &rawError, "scope", m_scope.c_str(), "name", key.c_str(),
                                   nullptr);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        if (error) return {Outcome::Refused, error->message};
        // A locked item is passed over without an error: it is still there, to come back at the
        // next unlock.
        GList *left = secret_password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &rawError, "scope",
                                                  m_scope.c_str(), "name", key.c_str(), nullptr);
        error.reset(rawError);
        // The list is only tested for emptiness, then freed together with a reference on each
        // item.
        const bool remains = left != nullptr;
        g_list_free_full(left, g_object_unref);
        if (error) return {Outcome::Refused, error->message};
        // Refused, so the caller does not take the secret for gone.
        if (remains) return {Outcome::Refused, "the secret store is locked"};
        return {};
    }

private:
    std::string m_scope;
};

} // namespace

std::unique_ptr<Store> OpenDesktopStore(std::string scope) { return std::make_unique<DesktopStore>(std::move(scope)); }

std::string ScopeOf(const std::filesystem::path &folder)
{
    std::error_code ec;
    // absolute resolves a relative spelling against the current folder, and weakly_canonical
    // follows links and folds "." and ".." for the part that exists and only normalizes the rest;
    // if that fails a purely lexical form is used. Example: "/x/y/../cfg/" becomes "/x/cfg/", and
    // the loop below trims it to "/x/cfg", while "/" alone is kept.
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    if (ec) path = std::filesystem::absolute(folder, ec).lexically_normal();
    // "/x/cfg/" names the same folder as "/x/cfg".
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace secret
