// The file chooser portal as a folder chooser. The request goes out at once; its answer comes as
// a signal on a connection of our own, dispatched in a context of our own that Poll turns without
// waiting, so the installer (which has no GLib loop) keeps its own.
#include "app/folderchooser.h"

#include <gio/gio.h>

#include <random>

namespace installer {

namespace {

constexpr const char *kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char *kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char *kRequestInterface = "org.freedesktop.portal.Request";
// Closing an unanswered request as the installer ends: the portal answers at once or not at all.
constexpr int kCloseTimeoutMs = 1000;

template <class T, void (*Free)(T *)> struct GFree {
    void operator()(T *p) const { Free(p); }
};
template <class T> void Unref(T *object) { g_object_unref(object); }
using Connection = std::unique_ptr<GDBusConnection, GFree<GDBusConnection, Unref<GDBusConnection>>>;
using Cancellable = std::unique_ptr<GCancellable, GFree<GCancellable, Unref<GCancellable>>>;
using Context = std::unique_ptr<GMainContext, GFree<GMainContext, g_main_context_unref>>;
using Variant = std::unique_ptr<GVariant, GFree<GVariant, g_variant_unref>>;
using Error = std::unique_ptr<GError, GFree<GError, g_error_free>>;

// The request object's path is known before the call: the caller's unique name and a token of
// its own. Listening first means the answer cannot arrive before anyone listens.
std::string RequestPath(GDBusConnection *bus, const std::string &token)
{
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    for (char &c : sender) {
        if (c == '.')
            c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

class PortalChooser final : public OpenChooser {
public:
    PortalChooser(const std::string &title, const std::string &parentWindow);
    ~PortalChooser() override;
    PortalChooser(const PortalChooser &) = delete;
    PortalChooser &operator=(const PortalChooser &) = delete;

    std::optional<FolderChoice> Poll() override;

private:
    static void OnResponse(GDBusConnection *, const char *, const char *, const char *, const char *,
                           GVariant *parameters, gpointer data);
    static void OnCalled(GObject *source, GAsyncResult *result, gpointer data);

    Context m_context{g_main_context_new()};
    Cancellable m_cancel{g_cancellable_new()};
    Connection m_bus;
    std::string m_request;
    guint m_subscription = 0;
    bool m_calling = false;
    bool m_refused = false; // no portal took the request
    bool m_answered = false;
    uint32_t m_response = 2;
    std::string m_uri;
};

PortalChooser::PortalChooser(const std::string &title, const std::string &parentWindow)
{
    // The signal and the call's answer are dispatched in the context that is the default here.
    g_main_context_push_thread_default(m_context.get());
    struct Pop {
        GMainContext *context;
        ~Pop() { g_main_context_pop_thread_default(context); }
    } pop{m_context.get()};

    m_refused = true;
    GError *rawError = nullptr;
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    const Error addressError(rawError);
    if (address == nullptr)
        return; // no session bus
    rawError = nullptr;
    // A connection of our own, closed when the chooser goes: nothing of it outlives the choice.
    m_bus.reset(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &rawError));
    g_free(address);
    const Error connectError(rawError);
    if (!m_bus)
        return;

    std::random_device random;
    const std::string token = "installer" + std::to_string(random() & 0x7FFFFFFF);
    m_request = RequestPath(m_bus.get(), token);
    m_subscription = g_dbus_connection_signal_subscribe(m_bus.get(), nullptr, kRequestInterface, "Response",
                                                        m_request.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        OnResponse, this, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    g_dbus_connection_call(m_bus.get(), kPortalName, kPortalPath, kChooserInterface, "OpenFile",
                           g_variant_new("(ssa{sv})", parentWindow.c_str(), title.c_str(), &options),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancel.get(), OnCalled, this);
    m_calling = true;
    m_refused = false;
}

PortalChooser::~PortalChooser()
{
    if (m_calling) {
        // The call's callback names this object: it runs (cancelled) before the object goes.
        g_cancellable_cancel(m_cancel.get());
        while (m_calling)
            (void)g_main_context_iteration(m_context.get(), TRUE);
    }
    if (!m_bus)
        return;
    if (!m_answered && !m_refused && !g_dbus_connection_is_closed(m_bus.get())) {
        const Variant closed(g_dbus_connection_call_sync(m_bus.get(), kPortalName, m_request.c_str(), kRequestInterface,
                                                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                         kCloseTimeoutMs, nullptr, nullptr));
    }
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    (void)g_dbus_connection_close_sync(m_bus.get(), nullptr, nullptr);
    // What the closing scheduled here holds references that go with it.
    while (g_main_context_iteration(m_context.get(), FALSE)) {
    }
}

void PortalChooser::OnCalled(GObject *source, GAsyncResult *result, gpointer data)
{
    auto &self = *static_cast<PortalChooser *>(data);
    self.m_calling = false;
    const Variant handle(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (!handle)
        self.m_refused = true; // no portal, or none that chooses files
}

void PortalChooser::OnResponse(GDBusConnection *, const char *, const char *, const char *, const char *,
                               GVariant *parameters, gpointer data)
{
    auto &self = *static_cast<PortalChooser *>(data);
    self.m_answered = true;
    GVariant *results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &self.m_response, &results);
    const Variant owned(results);
    const char **uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris != nullptr && uris[0] != nullptr)
        self.m_uri = uris[0];
    g_free(uris);
}

std::optional<FolderChoice> PortalChooser::Poll()
{
    while (g_main_context_iteration(m_context.get(), FALSE)) {
    }
    if (m_refused)
        return FolderChoice{};
    if (!m_answered) {
        // The user takes their time; a bus that went away never answers.
        if (g_dbus_connection_is_closed(m_bus.get()))
            return FolderChoice{FolderChoice::Cancelled, {}};
        return std::nullopt;
    }
    if (m_response != 0 || m_uri.empty())
        return FolderChoice{FolderChoice::Cancelled, {}};
    gchar *path = g_filename_from_uri(m_uri.c_str(), nullptr, nullptr);
    if (path == nullptr)
        return FolderChoice{FolderChoice::Cancelled, {}}; // a folder that is not on this machine's disks
    FolderChoice choice{FolderChoice::Chosen, path};
    g_free(path);
    return choice;
}

} // namespace

std::unique_ptr<OpenChooser> OpenPortalChooser(const std::string &title, const std::string &parentWindow)
{
    return std::make_unique<PortalChooser>(title, parentWindow);
}

} // namespace installer
