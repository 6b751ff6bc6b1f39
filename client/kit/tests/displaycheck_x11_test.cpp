// Which platforms the programs hand Qt, with the X server of the test's display answering and a
// Wayland compositor's socket in each state a session may leave it: only those that answer, in the
// order asked, so that Qt never waits on a compositor that does not answer.
#include "kit/displaycheck.h"

#include "testsupport/fakecompositor.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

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

} // namespace
