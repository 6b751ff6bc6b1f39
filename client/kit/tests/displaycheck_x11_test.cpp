// Which platforms the programs hand Qt, with the X server of the test's display answering and a
// Wayland compositor's socket in each state a session may leave it: only those that answer, in the
// order asked, so that Qt never waits on a compositor that does not answer. And the look at an X
// server that nobody else uses leaves it to the program as it found it.
#include "kit/displaycheck.h"

#include "testsupport/fakecompositor.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Kind = testsupport::FakeCompositor::Kind;

TEST(DisplayChoice, OnlyThePlatformsThatAnswerInTheOrderAsked)
{
    const struct {
        const char *name;
        const char *asked; // QT_QPA_PLATFORM; empty: a Wayland session's own order
        Kind compositor;
        const char *display; // DISPLAY in place of the test's X server
        std::string platforms;
        std::string whyNone;
    } cases[] = {
        {"a compositor that answers", "", Kind::Answers, nullptr, "wayland;xcb", ""},
        {"nothing at the compositor's name", "", Kind::Nothing, nullptr, "xcb", ""},
        {"a compositor's socket nobody listens on", "", Kind::NobodyListens, nullptr, "xcb", ""},
        {"a compositor that takes the connection and never answers", "", Kind::NeverAnswers, nullptr, "xcb", ""},
        {"a compositor that answers, no X server", "", Kind::Answers, ":4093", "wayland", ""},
        {"Wayland asked, a compositor that never answers", "wayland", Kind::NeverAnswers, nullptr, "",
         "no display could be opened: WAYLAND_DISPLAY=wayland-test does not answer"},
        {"Wayland, then a platform of no desktop", "wayland;offscreen", Kind::NeverAnswers, nullptr, "offscreen", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir runtime("runtime");
        testsupport::FakeCompositor compositor(runtime.Path(), "wayland-test", c.compositor);
        testsupport::ScopedEnv asked("QT_QPA_PLATFORM", c.asked);
        testsupport::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path());
        testsupport::ScopedEnv name("WAYLAND_DISPLAY", "wayland-test");
        testsupport::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        testsupport::ScopedEnv display("DISPLAY", c.display != nullptr ? c.display : std::getenv("DISPLAY"));
        const kit::DisplayChoice choice = kit::ChooseDisplay();
        EXPECT_EQ(choice.platforms, c.platforms);
        EXPECT_EQ(choice.whyNone, c.whyNone);
    }
}

// A virtual X server of the test's own that ends when its last client leaves (-terminate), as one
// nobody else uses resets then, refusing whoever comes meanwhile: a display to which a client that
// comes after the last one left cannot connect.
class EndingXServer {
public:
    EndingXServer()
        : m_output(::popen("echo $$; exec Xvfb -displayfd 1 -screen 0 320x240x24 -nolisten tcp -terminate 2>/dev/null", "r"))
    {
        char line[64] = {};
        if (m_output != nullptr && std::fgets(line, sizeof line, m_output.get()) != nullptr)
            m_pid = std::atoi(line);
        if (m_output != nullptr && std::fgets(line, sizeof line, m_output.get()) != nullptr)
            m_name = ":" + std::to_string(std::atoi(line));
    }
    ~EndingXServer()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    EndingXServer(const EndingXServer &) = delete;
    EndingXServer &operator=(const EndingXServer &) = delete;

    const std::string &Name() const { return m_name; }

private:
    struct Close {
        void operator()(FILE *output) const { ::pclose(output); }
    };
    std::unique_ptr<FILE, Close> m_output;
    pid_t m_pid = 0;
    std::string m_name;
};

// The program's own connection, made once the look is done, comes in: the look held its own until
// then.
TEST(DisplayChoice, TheLookLeavesAServerNobodyElseUsesToTheProgram)
{
    const EndingXServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    testsupport::ScopedEnv display("DISPLAY", server.Name());
    testsupport::ScopedEnv asked("QT_QPA_PLATFORM", "xcb");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    kit::DisplayHold looked;
    ASSERT_EQ(kit::UseAnsweringDisplay(looked), std::nullopt);

    xcb_connection_t *program = xcb_connect(server.Name().c_str(), nullptr);
    EXPECT_EQ(xcb_connection_has_error(program), 0) << "the server went with the look's connection";
    looked.Release();
    xcb_disconnect(program);
}

} // namespace
