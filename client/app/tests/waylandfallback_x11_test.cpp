// Both programs in a session whose WAYLAND_DISPLAY names a compositor that does not answer, while the
// X server of DISPLAY answers: each starts on X, a window of its own on the X display, whatever the
// compositor's socket is left as (nothing there, nobody listening, a compositor that hangs).
#include "session/arguments.h"
#include "testserver/testserver.h"
#include "testsupport/fakecompositor.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Both programs are judged by what an X server shows: ShowsAWindowOf asks the server of DISPLAY
// for a viewable top-level window whose _NET_WM_PID equals a pid. Started copies this process's
// environ, edits it and spawns a program, then on destruction ends and reaps it, so each program
// lives only for its loop iteration. The test builds a fresh machine per compositor kind, starts
// the client and then the download tool, and waits until each either ends or shows its window.
extern char **environ;

namespace {

using Kind = testsupport::FakeCompositor::Kind;

// Whether the X server shows a window of the process (Qt names each window's process, _NET_WM_PID).
bool ShowsAWindowOf(pid_t pid)
{
    // With no display name given, xcb uses DISPLAY; a failed connection still has to be passed to
    // xcb_disconnect, which is why the disconnect below runs on every path.
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    bool shown = false;
    if (xcb_connection_has_error(x) == 0) {
        const char name[] = "_NET_WM_PID";
        // sizeof name - 1 leaves out the terminating NUL; only_if_exists is 1, so the atom is
        // looked up and not created.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr), &std::free);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
        // Only the root's direct children are examined, and nothing is read when either the tree
        // or the atom reply failed.
        const xcb_window_t *windows = tree && atom ? xcb_query_tree_children(tree.get()) : nullptr;
        for (int i = 0; windows != nullptr && i < xcb_query_tree_children_length(tree.get()) && !shown; ++i) {
            const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, windows[i]), nullptr), &std::free);
            // One 32-bit CARDINAL is requested, the size a pid is stored in.
            const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
                xcb_get_property_reply(x, xcb_get_property(x, 0, windows[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr),
                &std::free);
            // The value length is in bytes, so 4 means exactly one 32-bit value; for pid 1234 the
            // window matches only when that value is 1234 and the window is viewable.
            shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && owner &&
                    xcb_get_property_value_length(owner.get()) == 4 &&
                    *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) == uint32_t(pid);
        }
    }
    xcb_disconnect(x);
    return shown;
}

// A program started with the test's environment and some variables changed (a null value removes
// one); asked to end (SIGTERM, the way a desktop ends a session), and killed if it does not, when
// the test is done with it.
class Started {
public:
    Started(const std::vector<std::string> &arguments, const std::vector<std::pair<const char *, const char *>> &changes)
    {
        std::vector<std::string> environment;
        for (char **variable = environ; *variable != nullptr; ++variable) {
            bool changed = false;
            // A variable is dropped when it starts with a changed name followed by '=': for
            // DISPLAY, "DISPLAY=:0" matches but "DISPLAY2=:1" does not.
            for (const auto &[name, value] : changes)
                changed = changed || (std::strncmp(*variable, name, std::strlen(name)) == 0 &&
                                      (*variable)[std::strlen(name)] == '=');
            if (!changed)
                environment.emplace_back(*variable);
        }
        // Changes with a null value were dropped above and are not added back, which removes them.
        for (const auto &[name, value] : changes)
            if (value != nullptr)
                environment.push_back(std::string(name) + "=" + value);
        // These pointers point into arguments and environment, which stay alive until posix_spawn
        // has returned.
        std::vector<char *> argv, envp;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string &variable : environment)
            envp.push_back(const_cast<char *>(variable.c_str()));
        envp.push_back(nullptr);
        // On failure m_pid stays 0, so Running reports false and the destructor does nothing; the
        // test asserts a positive pid.
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
    }
    ~Started()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!testsupport::WaitUntil([this] { return !Running(); }))
            ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        // The result is cached once the child is reaped, since a later waitpid on that pid would
        // no longer refer to this child.
        if (m_pid > 0 && !m_ended)
            m_ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        return m_pid > 0 && !m_ended;
    }

private:
    pid_t m_pid = 0;
    bool m_ended = false;
};

TEST(WaylandFallback, BothProgramsStartOnXWhenTheCompositorDoesNotAnswer)
{
    testserver::TestServer server;
    server.AddFile("/files/patch-7.exe", "patch");
    const struct {
        const char *name;
        Kind compositor;
    } cases[] = {
        {"nothing at the compositor's name", Kind::Nothing},
        {"a compositor's socket nobody listens on", Kind::NobodyListens},
        {"a compositor that takes the connection and never answers", Kind::NeverAnswers},
    };
    for (const auto &c : cases) {
        // Each case gets its own folders, so nothing a previous case left behind is seen.
        testsupport::TempDir machine("wayland-fallback");
        const std::string runtime = machine.Folder("runtime");
        // The runtime folder is made owner-only, as a session's XDG_RUNTIME_DIR is.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        testsupport::FakeCompositor compositor(runtime, "wayland-test", c.compositor);
        // The download tool's destination exists: it asks whether to overwrite it and waits.
        const std::string destination = machine.Folder("Patches") + "/patch-7.exe";
        testsupport::TempDir::WriteFile(destination, "old");
        const std::string arguments =
            session::WriteArgumentFile({"42", "7", server.Url("/files/patch-7.exe"), destination, "Game", server.Domain(),
                                        "Test Server", "patch", "0"},
                                       machine.Path() + "/arguments")
                .string();
        const std::pair<std::string, std::vector<std::string>> programs[] = {
            {"the client", {KESTRUNE_PROGRAM, server.Domain()}},
            {"the download tool", {KSDOWNLOAD_PROGRAM, arguments}},
        };
        for (const auto &[program, command] : programs) {
            SCOPED_TRACE(std::string(c.name) + ", " + program);
            // Each program gets its own home and data folder, so the client and the tool keep no
            // shared state.
            const std::string home = machine.Folder(program == "the client" ? "client-home" : "tool-home");
            // QT_QPA_PLATFORM and DBUS_SESSION_BUS_ADDRESS are removed, so the platform is chosen
            // from the Wayland session variables alone.
            Started started(command, {{"WAYLAND_DISPLAY", "wayland-test"},
                                      {"XDG_SESSION_TYPE", "wayland"},
                                      {"XDG_RUNTIME_DIR", runtime.c_str()},
                                      {"QT_QPA_PLATFORM", nullptr},
                                      {"DBUS_SESSION_BUS_ADDRESS", nullptr},
                                      {"KESTRUNE_HOME", home.c_str()},
                                      {"KESTRUNE_DATA", home.c_str()}});
            ASSERT_GT(started.Pid(), 0);
            // Beside other builds and tests the web engine's start took minutes.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !started.Running() || ShowsAWindowOf(started.Pid()); },
                                               std::chrono::minutes(5)));
            // If the wait above ended because the program exited, this fails even when a window
            // was seen earlier.
            EXPECT_TRUE(started.Running()) << "it ended without a window";
            EXPECT_TRUE(ShowsAWindowOf(started.Pid()));
        }
    }
}

} // namespace
