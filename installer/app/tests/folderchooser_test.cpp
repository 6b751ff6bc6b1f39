// The folder chooser against a file chooser portal of our own on a private session bus.
#include "app/folderchooser.h"
#include "app/installerapp.h"
#include "installer/codepage.h"
#include "installer/currentfolder.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <SDL.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

namespace installer {
namespace {

constexpr const char *kChooserXml = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)";

// What the portal answers, and what it was asked.
struct PortalReply {
    uint32_t response = 0;
    const char *uri = nullptr;
};

struct PortalRequest {
    std::string parentWindow, title, token;
    bool directory = false;
};

// The portal service on its own thread and connection, as the desktop runs it.
class FakePortal {
public:
    FakePortal(const std::string &address, PortalReply reply) : m_reply(reply)
    {
        std::promise<bool> ready;
        auto owned = ready.get_future();
        m_thread = std::thread([this, address, &ready] { Run(address, ready); });
        m_up = owned.get();
    }
    ~FakePortal()
    {
        if (m_loop != nullptr)
            g_main_context_invoke(m_context, [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return G_SOURCE_REMOVE;
            }, m_loop);
        m_thread.join();
    }
    FakePortal(const FakePortal &) = delete;
    FakePortal &operator=(const FakePortal &) = delete;

    bool Up() const { return m_up; }
    std::optional<PortalRequest> request;

private:
    void Run(const std::string &address, std::promise<bool> &ready)
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kChooserXml, nullptr);
        static const GDBusInterfaceVTable vtable{&FakePortal::OnCall, nullptr, nullptr, {}};
        bool up = bus != nullptr && node != nullptr &&
                  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr) != 0;
        if (up) {
            GVariant *owner = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            up = owner != nullptr;
            if (owner != nullptr)
                g_variant_unref(owner);
        }
        m_loop = up ? g_main_loop_new(m_context, FALSE) : nullptr;
        ready.set_value(up);
        if (m_loop != nullptr) {
            g_main_loop_run(m_loop);
            g_main_loop_unref(m_loop);
        }
        if (node != nullptr)
            g_dbus_node_info_unref(node);
        if (bus != nullptr) {
            (void)g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void OnCall(GDBusConnection *bus, const char *sender, const char *, const char *, const char *,
                       GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto &portal = *static_cast<FakePortal *>(data);
        const char *parent = nullptr;
        const char *title = nullptr;
        GVariant *options = nullptr;
        g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
        PortalRequest request{parent, title, {}, false};
        const char *token = nullptr;
        if (g_variant_lookup(options, "handle_token", "&s", &token))
            request.token = token;
        gboolean directory = FALSE;
        if (g_variant_lookup(options, "directory", "b", &directory))
            request.directory = directory != FALSE;
        g_variant_unref(options);
        portal.request = request;

        std::string name = sender + 1;
        for (char &c : name)
            c = c == '.' ? '_' : c;
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + request.token;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (portal.m_reply.uri != nullptr) {
            const char *uris[] = {portal.m_reply.uri, nullptr};
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
        }
        (void)g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                            g_variant_new("(ua{sv})", portal.m_reply.response, &results), nullptr);
    }

    PortalReply m_reply;
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    std::thread m_thread;
    bool m_up = false;
};

struct FolderChooser : ::testing::Test {
    void SetUp() override
    {
        // The private bus keeps its files in the temporary folder, which GLib reads once.
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        address = g_test_dbus_get_bus_address(bus);
    }
    void TearDown() override
    {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
    testsupport::ScopedEnv tmp{"TMPDIR", "/tmp"};
    GTestDBus *bus = nullptr;
    std::string address;
};

struct ReplyCase {
    const char *what;
    PortalReply reply;
    FolderChoice::Outcome outcome;
    const char *folder;
};

const ReplyCase kReplies[] = {
    {"chosen", {0, "file:///srv/games%20here"}, FolderChoice::Chosen, "/srv/games here"},
    {"chosen, UTF-8", {0, "file:///home/jos%C3%A9/Spiele"}, FolderChoice::Chosen, "/home/jos\u00e9/Spiele"},
    {"cancelled", {1, nullptr}, FolderChoice::Cancelled, ""},
    {"failed", {2, nullptr}, FolderChoice::Cancelled, ""},
    {"not on this machine", {0, "sftp://host/games"}, FolderChoice::Cancelled, ""},
};

TEST_F(FolderChooser, AsksThePortalForAFolderAndReadsItsAnswer)
{
    for (const ReplyCase &c : kReplies) {
        SCOPED_TRACE(c.what);
        FakePortal portal(address, c.reply);
        ASSERT_TRUE(portal.Up());
        const FolderChoice choice = ChooseFolderThroughPortal("Choose the install folder", "x11:1a00004");
        EXPECT_EQ(choice.outcome, c.outcome);
        EXPECT_EQ(choice.folder, c.folder);
        ASSERT_TRUE(portal.request.has_value());
        EXPECT_EQ(portal.request->title, "Choose the install folder");
        EXPECT_EQ(portal.request->parentWindow, "x11:1a00004");
        EXPECT_TRUE(portal.request->directory);
        EXPECT_FALSE(portal.request->token.empty());
    }
}

// Nothing answers on the bus and neither program is there: the caller learns that no chooser runs.
TEST_F(FolderChooser, WithoutPortalOrProgramsNoChooserIsAvailable)
{
    testsupport::TempDir empty{"no-programs"};
    testsupport::ScopedEnv path("PATH", empty.Path().c_str());
    EXPECT_EQ(ChooseFolderThroughPortal("Choose", "").outcome, FolderChoice::Unavailable);
    EXPECT_EQ(ChooseFolder("Choose", "").outcome, FolderChoice::Unavailable);
}

// The options screen's Browse button, clicked through the window's events, with the portal answering.
TEST_F(FolderChooser, BrowseOnTheOptionsScreenTakesThePortalsFolder)
{
    testsupport::TempDir home{"browse-home"};
    testsupport::ScopedEnv homeEnv("HOME", home.Path().c_str());
    testsupport::ScopedEnv settings("KESTRUNE_HOME", home.Path().c_str());
    testsupport::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    CurrentFolder disk(KESTRUNE_SAMPLE_DISK);
    const int charset = FontCharset();
    {
        InstallerApp app;
        ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
        auto click = [&app](int32_t x, int32_t y) {
            for (const Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
                SDL_Event event{};
                event.type = type;
                if (type == SDL_MOUSEMOTION) {
                    event.motion.x = app.Stage().x + x;
                    event.motion.y = app.Stage().y + y;
                } else {
                    event.button.button = SDL_BUTTON_LEFT;
                    event.button.x = app.Stage().x + x;
                    event.button.y = app.Stage().y + y;
                }
                (void)SDL_PushEvent(&event);
            }
            while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE && app.RunOnce()) {
            }
        };
        click(20, 318); // English
        click(60, 318);
        click(200, 345);
        ASSERT_EQ(app.Registry().Current(), &app.GetScreens().options);
        FakePortal portal(address, {0, "file:///srv/games"});
        ASSERT_TRUE(portal.Up());
        click(270, 348); // browse
        ASSERT_TRUE(portal.request.has_value());
        EXPECT_EQ(portal.request->title, "Choose the install folder");
        EXPECT_EQ(app.InstallFolder(), "/srv/games/Tesselund");
        EXPECT_EQ(app.GetScreens().options.FolderBox()->GetText(), "/srv/games/Tesselund");
    }
    SetFontCharset(charset);
}

} // namespace
} // namespace installer
