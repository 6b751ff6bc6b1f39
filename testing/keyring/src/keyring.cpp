/*
 * Gives one test a D-Bus session bus and a GNOME keyring of its own. The constructor starts a
 * dbus-daemon and reads its address from the daemon's standard output. It then starts
 * gnome-keyring-daemon on that bus, with its home and XDG folders under `home`, feeds it the
 * password, and polls the bus until the login collection answers. Only after both steps succeed
 * does it point DBUS_SESSION_BUS_ADDRESS at the bus. Teardown runs in reverse: libsecret
 * disconnects, the keyring stops, the bus stops, and the member ScopedEnv restores the caller's
 * bus address after the destructor body.
 */
#include "testkeyring/keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

extern char **environ;

namespace testkeyring {

namespace {

// Written to the daemon's standard input at every start, so the restart in Unlock opens the
// keyring that the first start created with this same password.
constexpr const char *kPassword = "keyring-test-password";
// Object path of the login collection, used both as the readiness probe and as the target of Lock.
constexpr const char *kLogin = "/org/freedesktop/secrets/collection/login";

// The environment of a child: ours, without a display (no prompt can show) and with `extra`.
std::vector<std::string> ChildEnvironment(const std::vector<std::string> &extra)
{
    // An inherited variable is dropped when `extra` sets the same name, so each name appears once
    // and the `extra` value wins. For example, extra "HOME=/t" removes the inherited HOME=/home/u.
    // An entry without '=' gets npos from find, so its whole text is the name.
    std::vector<std::string> out;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
        for (const auto &x : extra)
            replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Starts `argv` with its standard input and output on the given descriptors (-1: /dev/null).
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, int in, int out)
{
    // Standard error always goes to /dev/null. Pipe ends opened with O_CLOEXEC survive in the
    // child because dup2 onto 0 or 1 clears close-on-exec on the copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args, envp;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns 0, and callers test for pid > 0.
    return rc == 0 ? pid : 0;
}

void Stop(pid_t &pid)
{
    // A pid of 0 must never reach kill, which would signal the whole process group. Zeroing the
    // pid afterwards makes repeated calls do nothing.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct VariantUnref {
    void operator()(GVariant *v) const { g_variant_unref(v); }
};

// One call on the private bus; the reply, or null.
std::unique_ptr<GVariant, VariantUnref> Call(const std::string &address, const char *service, const char *path,
                                             const char *interface, const char *method, GVariant *args)
{
    // A fresh connection per call, closed before returning, so no connection outlives the bus.
    // MESSAGE_BUS_CONNECTION registers with the daemon before the call.
    std::unique_ptr<GDBusConnection, Unref> bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!bus) {
        // The call never ran, so the floating `args` is sunk and released here rather than leaked.
        if (args)
            g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    // NO_AUTO_START keeps the bus from activating a service that is not yet running. Any error or
    // the 5-second timeout yields a null reply.
    std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), service, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        nullptr));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return reply;
}

} // namespace

PrivateKeyring::PrivateKeyring(std::filesystem::path home) : m_home(std::move(home))
{
    // The folder becomes the daemon's XDG_RUNTIME_DIR, which must be private to its owner.
    std::filesystem::create_directories(m_home / "run");
    ::chmod((m_home / "run").c_str(), 0700);
    // On failure Problem() is set and the caller's environment stays untouched; the object can
    // still be destroyed.
    if (!StartBus() || !StartKeyring())
        return;
    m_busAddress.emplace("DBUS_SESSION_BUS_ADDRESS", m_address);
}

PrivateKeyring::~PrivateKeyring()
{
    // libsecret keeps its connection to the service for the process: drop it with the bus.
    secret_service_disconnect();
    // The keyring is a client of the bus, so it stops first.
    StopKeyring();
    Stop(m_bus);
}

bool PrivateKeyring::StartBus()
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_problem = "no pipe";
        return false;
    }
    // --print-address=1 writes the address to the pipe. The parent closes its copy of the write
    // end so that read returns end-of-file if the daemon dies before printing.
    m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, ChildEnvironment({}), -1, out[1]);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (m_bus > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    // An empty line means the daemon exited or closed its output before sending an address.
    if (m_bus <= 0 || line.empty()) {
        m_problem = "dbus-daemon cannot start";
        Stop(m_bus);
        return false;
    }
    m_address = line;
    return true;
}

bool PrivateKeyring::StartKeyring()
{
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        m_problem = "no pipe";
        return false;
    }
    // Extra variables override inherited ones, so the daemon's files and sockets land under
    // m_home.
    const auto env = ChildEnvironment({"DBUS_SESSION_BUS_ADDRESS=" + m_address, "HOME=" + m_home.string(),
                                       "XDG_DATA_HOME=" + (m_home / "data").string(),
                                       "XDG_RUNTIME_DIR=" + (m_home / "run").string()});
    // --unlock reads the password from standard input, and creates the login keyring the first time.
    m_keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"}, env, in[0], -1);
    ::close(in[0]);
    // No newline is sent. Closing the write end marks the end of the password.
    if (m_keyring > 0)
        [[maybe_unused]] const auto written = ::write(in[1], kPassword, std::strlen(kPassword));
    ::close(in[1]);
    if (m_keyring <= 0 || !WaitForService()) {
        m_problem = "gnome-keyring-daemon cannot start";
        StopKeyring();
        return false;
    }
    return true;
}

void PrivateKeyring::StopKeyring() { Stop(m_keyring); }

bool PrivateKeyring::WaitForService()
{
    // Polls every 20 ms: first whether anyone owns org.freedesktop.secrets, then whether the login
    // collection answers a property read. Any reply to that read counts as ready.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); // however busy the machine
    while (std::chrono::steady_clock::now() < until) {
        if (auto reply = Call(m_address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
            gboolean owned = FALSE;
            g_variant_get(reply.get(), "(b)", &owned);
            // The login keyring is made when the password has been read.
            if (owned && Call(m_address, "org.freedesktop.secrets", kLogin, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked")))
                return true;
        }
        // The daemon has exited and been reaped. Zeroing the pid keeps Stop from signalling a pid
        // that may since have been reused.
        if (::waitpid(m_keyring, nullptr, WNOHANG) == m_keyring) {
            m_keyring = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PrivateKeyring::Lock()
{
    GVariantBuilder paths;
    g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
    g_variant_builder_add(&paths, "o", kLogin);
    // The reply is discarded.
    Call(m_address, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
         g_variant_new("(ao)", &paths));
}

void PrivateKeyring::Unlock()
{
    // libsecret's cached connection refers to the old daemon, so it is dropped before the restart.
    // A failed restart sets Problem().
    secret_service_disconnect();
    StopKeyring();
    StartKeyring();
}

} // namespace testkeyring
