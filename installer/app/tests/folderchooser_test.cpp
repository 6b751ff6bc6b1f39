// The folder chooser against a file chooser portal of our own on a private session bus.
#include "app/folderchooser.h"
#include "app/installerapp.h"
#include "installer/codepage.h"
#include "installer/currentfolder.h"
#include "testsupport/scopedenv.h"
#include "stageevents.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <SDL.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace installer {
namespace {

// This is the introspection data the fake portal registers. Run hands over interfaces[0], so
// OpenFile on this one interface is the only method that reaches OnCall.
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
    // The response code is sent as the u of the Response signal. The cases use 0 for chosen, 1 for
    // cancelled and 2 for failed.
    uint32_t response = 0;
    // When the uri is null, the results dictionary carries no "uris" entry at all.
    const char *uri = nullptr;
};

struct PortalRequest {
    std::string parentWindow, title, token;
    // This stays false unless the options carry "directory" as true.
    bool directory = false;
};

// Long enough for any test to look at an open chooser, short enough that a chooser that waits
// for its answer still comes back (and then fails the test instead of hanging it).
constexpr auto kLateAnswer = std::chrono::seconds(5);

// The portal service on its own thread and connection, as the desktop runs it. It answers at once,
// or, when late, once Answer() is called (or kLateAnswer has passed).
class FakePortal {
public:
    // The constructor blocks in owned.get() until Run has reported whether the portal is up. ready
    // lives on this stack and is captured by reference, and Run does not touch it after set_value.
    FakePortal(const std::string &address, PortalReply reply, bool late = false) : m_reply(reply), m_late(late)
    {
        std::promise<bool> ready;
        auto owned = ready.get_future();
        m_thread = std::thread([this, address, &ready] { Run(address, ready); });
        m_up = owned.get();
    }
    ~FakePortal()
    {
        // A null m_loop means startup failed and Run has already returned, so there is only the
        // thread to join. Otherwise the quit is queued on the portal's own context, so it runs on
        // the portal thread.
        if (m_loop != nullptr)
            g_main_context_invoke(m_context, [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return G_SOURCE_REMOVE;
            }, m_loop);
        // Joining waits for Run's cleanup to finish, which closes the connection and releases the
        // context.
        m_thread.join();
    }
    FakePortal(const FakePortal &) = delete;
    FakePortal &operator=(const FakePortal &) = delete;

    bool Up() const { return m_up; }
    // The asked request, once it came.
    std::optional<PortalRequest> Request()
    {
        // OnCall writes m_request on the portal thread while the test reads it on its own thread,
        // so both sides take this lock.
        const std::lock_guard lock(m_mutex);
        return m_request;
    }
    // The late answer goes out now.
    void Answer()
    {
        // Respond is queued on the portal's context and runs on the portal thread. If the timeout
        // or an earlier Answer has already responded, m_responded makes this call send nothing.
        g_main_context_invoke(m_context, [](gpointer self) {
            static_cast<FakePortal *>(self)->Respond();
            return G_SOURCE_REMOVE;
        }, this);
    }

private:
    void Run(const std::string &address, std::promise<bool> &ready)
    {
        m_context = g_main_context_new();
        // The context is made thread-default before the connection is created and the object is
        // registered. This is what makes OnCall and the timeout run in this thread's loop.
        g_main_context_push_thread_default(m_context);
        m_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kChooserXml, nullptr);
        static const GDBusInterfaceVTable vtable{&FakePortal::OnCall, nullptr, nullptr, {}};
        // up turns false if the connection, the XML parse or the object registration fails, and
        // the name request below is skipped.
        bool up = m_bus != nullptr && node != nullptr &&
                  g_dbus_connection_register_object(m_bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr) != 0;
        if (up) {
            GVariant *owner = g_dbus_connection_call_sync(
                m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // Ownership counts as achieved whenever the bus answers RequestName with a (u) reply.
            up = owner != nullptr;
            if (owner != nullptr)
                g_variant_unref(owner);
        }
        // The loop exists only when the portal is up. The destructor relies on this when it checks
        // whether there is a loop to quit.
        m_loop = up ? g_main_loop_new(m_context, FALSE) : nullptr;
        // m_loop is assigned before set_value, so the constructing thread sees its final value
        // once get() returns.
        ready.set_value(up);
        if (m_loop != nullptr) {
            // The loop runs until the destructor quits it. OnCall, the late timeout and Answer's
            // callback all run inside it.
            g_main_loop_run(m_loop);
            g_main_loop_unref(m_loop);
        }
        if (node != nullptr)
            g_dbus_node_info_unref(node);
        if (m_bus != nullptr) {
            (void)g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
        // The context is popped before the last unref, matching the push at the start.
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void OnCall(GDBusConnection *, const char *sender, const char *, const char *, const char *,
                       GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto &portal = *static_cast<FakePortal *>(data);
        const char *parent = nullptr;
        const char *title = nullptr;
        GVariant *options = nullptr;
        // The strings are borrowed from parameters, which stays alive for the whole call. options
        // is a new reference, released at 152.
        g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
        PortalRequest request{parent, title, {}, false};
        const char *token = nullptr;
        if (g_variant_lookup(options, "handle_token", "&s", &token))
            request.token = token;
        gboolean directory = FALSE;
        if (g_variant_lookup(options, "directory", "b", &directory))
            request.directory = directory != FALSE;
        g_variant_unref(options);

        // The request path is built from the caller's unique name: its leading ':' is dropped and
        // each '.' becomes '_'. For example, sender ":1.42" with token "t7" gives
        // "/org/freedesktop/portal/desktop/request/1_42/t7".
        std::string name = sender + 1;
        for (char &c : name)
            c = c == '.' ? '_' : c;
        // m_sender and m_handle are used only on the portal thread, so they sit outside the mutex.
        portal.m_sender = sender;
        portal.m_handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + request.token;
        {
            const std::lock_guard lock(portal.m_mutex);
            portal.m_request = request;
        }
        // The reply carrying the handle is sent before any Response signal for that handle, in
        // that order on the one connection.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", portal.m_handle.c_str()));
        if (!portal.m_late) {
            portal.Respond();
            return;
        }
        // When the portal is late, the answer still goes out after kLateAnswer (5000 ms). The
        // timer and Answer race, and whichever comes second is dropped by m_responded.
        GSource *timeout = g_timeout_source_new(std::chrono::milliseconds(kLateAnswer).count());
        g_source_set_callback(timeout, [](gpointer self) {
            static_cast<FakePortal *>(self)->Respond();
            return G_SOURCE_REMOVE;
        }, &portal, nullptr);
        g_source_attach(timeout, portal.m_context);
        g_source_unref(timeout);
    }

    void Respond()
    {
        // Nothing is sent before a call has set m_handle, so an early Answer is lost. exchange
        // marks the answer as sent on its first pass.
        if (m_handle.empty() || std::exchange(m_responded, true))
            return;
        // The Response signal goes only to the caller, on its request path, with body (u a{sv}).
        // The results are empty or hold a single "uris" entry.
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (m_reply.uri != nullptr) {
            const char *uris[] = {m_reply.uri, nullptr};
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
        }
        (void)g_dbus_connection_emit_signal(m_bus, m_sender.c_str(), m_handle.c_str(), "org.freedesktop.portal.Request",
                                            "Response", g_variant_new("(ua{sv})", m_reply.response, &results), nullptr);
    }

    PortalReply m_reply;
    bool m_late;
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    GDBusConnection *m_bus = nullptr;
    std::thread m_thread;
    bool m_up = false;
    std::string m_sender, m_handle;
    // This is set by the first Respond and keeps the answer to one signal per portal.
    bool m_responded = false;
    // The mutex guards only m_request.
    std::mutex m_mutex;
    std::optional<PortalRequest> m_request;
};

// Polls as the installer's loop does until the chooser answers; a chooser that never does fails.
FolderChoice AnswerOf(OpenChooser &chooser)
{
    // The loop polls every 5 ms until testsupport::GenerousWait runs out, as the installer's loop
    // polls.
    const auto until = std::chrono::steady_clock::now() + testsupport::GenerousWait;
    while (std::chrono::steady_clock::now() < until) {
        if (std::optional<FolderChoice> answer = chooser.Poll())
            return *answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ADD_FAILURE lets the test go on, and the default FolderChoice is returned.
    ADD_FAILURE() << "the chooser never answered";
    return {};
}

// An open chooser is asked a few times over a moment: it has no answer, and every ask comes back.
void ExpectOpen(OpenChooser &chooser)
{
    // The loop polls five times, 20 ms apart, about 100 ms in all, and each poll must come back
    // empty. A Poll that waited for the late portal would return a value once the 5 s timer fired,
    // and would fail here.
    for (int turn = 0; turn < 5; ++turn) {
        EXPECT_FALSE(chooser.Poll().has_value()) << "turn " << turn;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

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
    // Members are built before SetUp runs, so TMPDIR is already set when g_test_dbus_new runs.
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
        // Each case gets a fresh portal on the same bus. The previous one was destroyed at the end
        // of its turn, which closed its connection and released the name.
        FakePortal portal(address, c.reply);
        ASSERT_TRUE(portal.Up());
        const auto chooser = OpenPortalChooser("Choose the install folder", "x11:1a00004");
        const FolderChoice choice = AnswerOf(*chooser);
        EXPECT_EQ(choice.outcome, c.outcome);
        EXPECT_EQ(choice.folder, c.folder);
        const auto request = portal.Request();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->title, "Choose the install folder");
        EXPECT_EQ(request->parentWindow, "x11:1a00004");
        EXPECT_TRUE(request->directory);
        // The chooser must send a handle_token, which gives the request path its last part.
        EXPECT_FALSE(request->token.empty());
    }
}

// The user takes their time: the chooser is asked again and again without waiting, and the
// answer is there once the portal sends it.
TEST_F(FolderChooser, ThePortalsLateAnswerIsWaitedForWithoutBlocking)
{
    FakePortal portal(address, {0, "file:///srv/games"}, true);
    ASSERT_TRUE(portal.Up());
    const auto chooser = OpenPortalChooser("Choose", "");
    // The portal holds its answer, so the chooser must stay open while it is polled.
    ExpectOpen(*chooser);
    // The request must have reached the portal by now. Answer before it would be dropped by
    // Respond.
    ASSERT_TRUE(portal.Request().has_value());
    portal.Answer();
    const FolderChoice choice = AnswerOf(*chooser);
    EXPECT_EQ(choice.outcome, FolderChoice::Chosen);
    EXPECT_EQ(choice.folder, "/srv/games");
}

// Folder choosers as programs on PATH: each logs its arguments and its process, waits for the
// gate file (or a few seconds), prints its answer and ends with its code.
struct ChooserPrograms {
    // The temporary folder becomes the whole PATH, so the only zenity or kdialog found is one that
    // Add put there. For the same reason the scripts call /bin/sleep by its full path.
    testsupport::TempDir folder{"choosers"};
    // Each script checks for this file every 0.02 s and gives up after 250 checks, about 5 s.
    std::filesystem::path gate = std::filesystem::path(folder.Path()) / "gate";
    // folder is declared first because gate and path both use its path.
    testsupport::ScopedEnv path{"PATH", folder.Path().c_str()};

    void Add(const char *name, const char *answer, int code)
    {
        const auto program = std::filesystem::path(folder.Path()) / name;
        // The pid goes to one shared "pid" file, so the program started last wins. The arguments
        // go to "<name>.args", one per line. The answer is printed through printf, so the "\\n" in
        // the cases ends up as a newline.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "echo $$ > '" << folder.Path() << "/pid'\n"
                               << "printf '%s\\n' \"$@\" > '" << folder.Path() << "/" << name << ".args'\n"
                               << "i=0\n"
                               << "while [ ! -e '" << gate.string() << "' ] && [ $i -lt 250 ]; do /bin/sleep 0.02; i=$((i+1)); done\n"
                               << "printf '" << answer << "'\n"
                               << "exit " << code << "\n";
        // owner_all replaces the file's permissions with read, write and execute for the owner.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // Creating the gate releases every waiting script at once.
    void Open() const { std::ofstream(gate.string()); }
    std::string Read(const std::string &file) const
    {
        std::ifstream in(std::filesystem::path(folder.Path()) / file);
        // The whole file is returned, or an empty string if it does not exist yet.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST(ProgramChooser, ReadsTheProgramsAnswerAsTheLoopTurns)
{
    struct Case {
        const char *what;
        const char *zenity; // its answer, or none on PATH
        // The code is used by whichever programs the case adds.
        int code;
        const char *kdialog;
        FolderChoice::Outcome outcome;
        const char *folder;
    };
    // A non-zero exit cancels even after a path was printed. kdialog is used when zenity is
    // missing, and with neither on PATH the result is Unavailable.
    const Case cases[] = {
        {"zenity chooses", "/srv/games here\\n", 0, nullptr, FolderChoice::Chosen, "/srv/games here"},
        {"zenity cancelled", "", 1, nullptr, FolderChoice::Cancelled, ""},
        {"zenity fails after printing", "/srv/x\\n", 255, nullptr, FolderChoice::Cancelled, ""},
        {"kdialog without zenity", nullptr, 0, "/home/me/Spiele\\n", FolderChoice::Chosen, "/home/me/Spiele"},
        {"neither", nullptr, 0, nullptr, FolderChoice::Unavailable, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChooserPrograms programs;
        if (c.zenity != nullptr)
            programs.Add("zenity", c.zenity, c.code);
        if (c.kdialog != nullptr)
            programs.Add("kdialog", c.kdialog, c.code);
        const auto chooser = OpenProgramChooser("Choose the install folder");
        // With no program there is nothing that could stay open, so the open check is skipped.
        if (c.outcome != FolderChoice::Unavailable)
            ExpectOpen(*chooser);
        // The gate opens only after the chooser has been seen open.
        programs.Open();
        const FolderChoice choice = AnswerOf(*chooser);
        EXPECT_EQ(choice.outcome, c.outcome);
        EXPECT_EQ(choice.folder, c.folder);
    }
}

TEST(ProgramChooser, AsksForADirectoryWithTheTitle)
{
    ChooserPrograms programs;
    programs.Add("zenity", "/srv\\n", 0);
    // The gate is opened before the start, so the script answers at once.
    programs.Open();
    const auto chooser = OpenProgramChooser("Choose the install folder");
    (void)AnswerOf(*chooser);
    // Each argument stands on its own line, so the title must arrive as one argument, spaces
    // included.
    EXPECT_EQ(programs.Read("zenity.args"), "--file-selection\n--directory\n--title=Choose the install folder\n");
}

// The installer ends while the chooser is open: the chooser's program ends with it.
TEST(ProgramChooser, AChooserLeftOpenEndsWithTheInstaller)
{
    // The gate is never opened in this test, so zenity would wait its full 5 s.
    ChooserPrograms programs;
    programs.Add("zenity", "/srv\\n", 0);
    {
        // The chooser is destroyed at the end of this block while zenity is still waiting.
        const auto chooser = OpenProgramChooser("Choose");
        // Waiting for the pid file makes sure the program had started before the chooser is
        // dropped.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !programs.Read("pid").empty(); })) << "the chooser never started";
    }
    const pid_t pid = std::stoi(programs.Read("pid"));
    // kill with signal 0 still succeeds on a zombie, so only ESRCH shows that the program both
    // ended and was reaped.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "ended and reaped";
}

// No portal on the bus: the programs are asked; with none of them either, no chooser is available.
TEST_F(FolderChooser, WithoutAPortalTheProgramsAreAsked)
{
    // No portal owns the name on the private bus here, so OpenFolderChooser has to fall back to
    // kdialog, the only program on PATH.
    ChooserPrograms programs;
    programs.Add("kdialog", "/srv/games\\n", 0);
    programs.Open();
    const auto chooser = OpenFolderChooser("Choose", "");
    EXPECT_EQ(AnswerOf(*chooser).folder, "/srv/games");

    testsupport::TempDir empty{"no-programs"};
    // An empty folder now stands as PATH. Without a portal, the portal chooser and the combined
    // chooser both report Unavailable.
    testsupport::ScopedEnv path("PATH", empty.Path().c_str());
    EXPECT_EQ(AnswerOf(*OpenPortalChooser("Choose", "")).outcome, FolderChoice::Unavailable);
    EXPECT_EQ(AnswerOf(*OpenFolderChooser("Choose", "")).outcome, FolderChoice::Unavailable);
}

// A chooser that answers when the test says so.
class LateChooser : public OpenChooser {
public:
    // The test and the chooser share one optional. Poll returns a copy of it, which stays empty
    // until the test writes an answer.
    explicit LateChooser(std::shared_ptr<std::optional<FolderChoice>> answer) : m_answer(std::move(answer)) {}
    std::optional<FolderChoice> Poll() override { return *m_answer; }

private:
    std::shared_ptr<std::optional<FolderChoice>> m_answer;
};

// The installer on the sample disk, on its options screen, driven through the window's events.
struct Browse : FolderChooser {
    void SetUp() override
    {
        FolderChooser::SetUp();
        // The font charset is saved here and put back in TearDown, after the app is gone, so a
        // charset set during the test does not reach later tests.
        charset = FontCharset();
        app = std::make_unique<InstallerApp>();
        // System boxes are collected as messages instead of being shown.
        app->SetSystemBoxes([this](InstallerApp::SystemBox, const std::string &message) { boxes.push_back(message); });
    }
    void TearDown() override
    {
        // The app goes before the charset is restored and before the base TearDown stops the bus.
        app.reset();
        SetFontCharset(charset);
        FolderChooser::TearDown();
    }
    void Click(int32_t x, int32_t y)
    {
        // Each click pushes motion, button down and button up at one stage point, then settles.
        for (const Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event event = test::StageMouseEvent(app->Stage(), type, x, y);
            (void)SDL_PushEvent(&event);
        }
        Settle();
    }
    void Settle()
    {
        // The loop runs RunOnce while events are queued, and stops early if RunOnce returns false.
        while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE && app->RunOnce()) {
        }
    }
    // The language's button, then on to the options screen.
    void OpenOptions(int32_t languageY)
    {
        ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
        Click(20, languageY);
        Click(60, 318);
        Click(200, 345);
        // The clicks must have reached the options screen before the test goes on.
        ASSERT_EQ(app->Registry().Current(), &app->GetScreens().options);
    }
    // Turns the loop until the folder browser has ended.
    void UntilAnswered()
    {
        const auto until = std::chrono::steady_clock::now() + testsupport::GenerousWait;
        while (app->FolderChooserOpen() && std::chrono::steady_clock::now() < until)
            (void)app->RunOnce();
        Settle();
        EXPECT_FALSE(app->FolderChooserOpen());
    }
    static constexpr int32_t kEnglish = 318, kGerman = 358;
    static constexpr int32_t kBrowseX = 270, kButtonsY = 348, kCancelX = 400;

    testsupport::TempDir home{"browse-home"};
    // HOME and KESTRUNE_HOME both point into the temporary folder, and SDL gets its dummy drivers.
    // All of these are members, so they are in place before SetUp creates the app.
    testsupport::ScopedEnv homeEnv{"HOME", home.Path().c_str()};
    testsupport::ScopedEnv settings{"KESTRUNE_HOME", home.Path().c_str()};
    testsupport::ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    testsupport::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    CurrentFolder disk{KESTRUNE_SAMPLE_DISK};
    int charset = 0;
    std::vector<std::string> boxes;
    std::unique_ptr<InstallerApp> app;
};

// While the chooser is open the loop goes on: the stage is drawn again when the window is
// uncovered, the stage takes no clicks, and the answer arrives later as an event.
TEST_F(Browse, TheLoopTurnsWhileTheChooserIsOpenAndTheAnswerArrivesLater)
{
    // The factory records each title it is asked for and hands out a LateChooser that shares
    // answer with the test.
    auto answer = std::make_shared<std::optional<FolderChoice>>();
    std::vector<std::string> titles;
    app->SetFolderChooser([&](const std::string &title) {
        titles.push_back(title);
        return std::make_unique<LateChooser>(answer);
    });
    OpenOptions(kEnglish);
    const std::string before = app->InstallFolder();
    Click(kBrowseX, kButtonsY);
    ASSERT_TRUE(app->FolderChooserOpen());
    EXPECT_EQ(titles, std::vector<std::string>{"Choose the install folder"});

    // An exposed event sent while the chooser is open must raise the redraw count.
    const uint64_t drawn = app->Registry().Redraws();
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(app->Window());
    (void)SDL_PushEvent(&exposed);
    Settle();
    EXPECT_GT(app->Registry().Redraws(), drawn) << "the stage is drawn again while the chooser is open";
    // Cancel, then Browse, are clicked while the chooser is open. The screen, the chooser count
    // and the folder must all stay as they were.
    Click(kCancelX, kButtonsY);
    Click(kBrowseX, kButtonsY);
    EXPECT_EQ(app->Registry().Current(), &app->GetScreens().options) << "the stage takes no clicks meanwhile";
    EXPECT_EQ(titles.size(), 1u) << "one chooser at a time";
    EXPECT_EQ(app->InstallFolder(), before);

    *answer = FolderChoice{FolderChoice::Chosen, "/srv/games"};
    UntilAnswered();
    // The chosen folder gets the game's folder appended, so "/srv/games" becomes
    // "/srv/games/Tesselund".
    EXPECT_EQ(app->InstallFolder(), "/srv/games/Tesselund");
    EXPECT_EQ(app->GetScreens().options.FolderBox()->GetText(), "/srv/games/Tesselund");
    EXPECT_TRUE(boxes.empty());
    // With the chooser closed, Cancel works again and leads to the install menu.
    Click(kCancelX, kButtonsY);
    EXPECT_EQ(app->Registry().Current(), &app->GetScreens().installMenu) << "clicks count again";
}

// Cancelled, the folder stays; without any chooser the user is told, in the installer's language.
TEST_F(Browse, CancelKeepsTheFolderAndNoChooserIsToldInTheLanguage)
{
    std::optional<FolderChoice> next;
    app->SetFolderChooser([&](const std::string &) {
        // next is copied when the factory is called, so the value set before each Browse click is
        // the answer that chooser gives.
        return std::make_unique<LateChooser>(std::make_shared<std::optional<FolderChoice>>(next));
    });
    OpenOptions(kGerman);
    const std::string before = app->InstallFolder();
    next = FolderChoice{FolderChoice::Cancelled, {}};
    Click(kBrowseX, kButtonsY);
    UntilAnswered();
    EXPECT_EQ(app->InstallFolder(), before);
    EXPECT_TRUE(boxes.empty());

    // Unavailable keeps the folder and raises a single system box in German, the language chosen
    // in OpenOptions.
    next = FolderChoice{FolderChoice::Unavailable, {}};
    Click(kBrowseX, kButtonsY);
    UntilAnswered();
    EXPECT_EQ(app->InstallFolder(), before);
    EXPECT_THAT(boxes, ::testing::ElementsAre("Auf diesem Desktop ist keine Ordnerauswahl verf\u00fcgbar. Bitte geben "
                                              "Sie den Installationsordner in das Feld ein."));
}

// The options screen's Browse button, clicked through the window's events, with the real portal
// chooser and a portal that answers late.
TEST_F(Browse, BrowseOnTheOptionsScreenTakesThePortalsFolder)
{
    // No factory is set in this test, so the chooser opened is the app's own portal chooser. It
    // talks to FakePortal on the private bus.
    OpenOptions(kEnglish);
    FakePortal portal(address, {0, "file:///srv/games"}, true);
    ASSERT_TRUE(portal.Up());
    Click(kBrowseX, kButtonsY);
    (void)testsupport::WaitUntil([&] {
        if (portal.Request())
            return true;
        (void)app->RunOnce();
        return false;
    });
    const auto request = portal.Request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, "Choose the install folder");
    // The late portal still holds its answer at this point, so the chooser must still be open.
    EXPECT_TRUE(app->FolderChooserOpen());
    portal.Answer();
    UntilAnswered();
    EXPECT_EQ(app->InstallFolder(), "/srv/games/Tesselund");
    EXPECT_EQ(app->GetScreens().options.FolderBox()->GetText(), "/srv/games/Tesselund");
}

} // namespace
} // namespace installer
