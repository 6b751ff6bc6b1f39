#include "app/folderchooser.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>

extern char **environ;

namespace installer {

namespace {

constexpr const char *kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char *kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char *kRequestInterface = "org.freedesktop.portal.Request";

template <class T, void (*Free)(T *)> struct GFree {
    void operator()(T *p) const { Free(p); }
};
void UnrefConnection(GDBusConnection *bus) { g_object_unref(bus); }
using Connection = std::unique_ptr<GDBusConnection, GFree<GDBusConnection, UnrefConnection>>;
using Context = std::unique_ptr<GMainContext, GFree<GMainContext, g_main_context_unref>>;
using Variant = std::unique_ptr<GVariant, GFree<GVariant, g_variant_unref>>;
using Error = std::unique_ptr<GError, GFree<GError, g_error_free>>;

struct Answer {
    bool arrived = false;
    uint32_t response = 2;
    std::string uri;
};

void OnResponse(GDBusConnection *, const char *, const char *, const char *, const char *, GVariant *parameters,
                gpointer data)
{
    auto &answer = *static_cast<Answer *>(data);
    answer.arrived = true;
    GVariant *results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
    const Variant owned(results);
    const char **uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris != nullptr && uris[0] != nullptr)
        answer.uri = uris[0];
    g_free(uris);
}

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

} // namespace

FolderChoice ChooseFolderThroughPortal(const std::string &title, const std::string &parentWindow)
{
    // A context of our own: the installer has no GLib loop, and only this wait is dispatched.
    const Context context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    struct Pop {
        GMainContext *context;
        ~Pop() { g_main_context_pop_thread_default(context); }
    } pop{context.get()};

    GError *rawError = nullptr;
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    Error addressError(rawError);
    if (address == nullptr)
        return {}; // no session bus
    rawError = nullptr;
    // A connection of our own, closed when the answer is in: nothing of it outlives the choice.
    const Connection bus(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &rawError));
    g_free(address);
    Error connectError(rawError);
    if (!bus)
        return {};
    struct Close {
        GDBusConnection *bus;
        ~Close() { (void)g_dbus_connection_close_sync(bus, nullptr, nullptr); }
    } close{bus.get()};

    std::random_device random;
    const std::string token = "installer" + std::to_string(random() & 0x7FFFFFFF);
    Answer answer;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus.get(), nullptr, kRequestInterface, "Response", RequestPath(bus.get(), token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        OnResponse, &answer, nullptr);
    struct Unsubscribe {
        GDBusConnection *bus;
        guint id;
        ~Unsubscribe() { g_dbus_connection_signal_unsubscribe(bus, id); }
    } unsubscribe{bus.get(), subscription};

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    rawError = nullptr;
    const Variant handle(g_dbus_connection_call_sync(
        bus.get(), kPortalName, kPortalPath, kChooserInterface, "OpenFile",
        g_variant_new("(ssa{sv})", parentWindow.c_str(), title.c_str(), &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &rawError));
    Error callError(rawError);
    if (!handle)
        return {}; // no portal, or none that chooses files
    // The user takes their time: the answer comes when the dialog closes, or never if the bus goes.
    while (!answer.arrived && !g_dbus_connection_is_closed(bus.get()))
        (void)g_main_context_iteration(context.get(), TRUE);
    if (answer.response != 0 || answer.uri.empty())
        return {FolderChoice::Cancelled, {}};
    gchar *path = g_filename_from_uri(answer.uri.c_str(), nullptr, nullptr);
    if (path == nullptr)
        return {FolderChoice::Cancelled, {}}; // a folder that is not on this machine's disks
    FolderChoice choice{FolderChoice::Chosen, path};
    g_free(path);
    return choice;
}

FolderChoice ChooseFolderWithProgram(const std::string &title)
{
    const std::vector<std::vector<std::string>> choosers = {
        {"zenity", "--file-selection", "--directory", "--title=" + title},
        {"kdialog", "--getexistingdirectory", ".", "--title", title}};
    for (const auto &command : choosers) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &part : command)
            argv.push_back(const_cast<char *>(part.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (started != 0) {
            ::close(pipeFds[0]);
            continue;
        }
        std::string out;
        char buffer[512];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty())
            return {FolderChoice::Chosen, out};
        return {FolderChoice::Cancelled, {}};
    }
    return {};
}

FolderChoice ChooseFolder(const std::string &title, const std::string &parentWindow)
{
    FolderChoice choice = ChooseFolderThroughPortal(title, parentWindow);
    if (choice.outcome == FolderChoice::Unavailable)
        choice = ChooseFolderWithProgram(title);
    return choice;
}

} // namespace installer
