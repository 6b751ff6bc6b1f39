// The box drawn by the asking process itself, on a connection of its own that it closes when the
// box goes: the next box's connection (often at the same address) starts from nothing of it.

#include <gtest/gtest.h>

#include "installer/testsupport/x11box.h"
#include "showbox.h"
#include "testsupport/waituntil.h"

#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string Title(int round) { return "Kestrune box of its asker " + std::to_string(round); }

// Boxes one after another on one thread, as an installer meets a bad sound file, then an error:
// each is shown and its Return counts. Asked in a child of the test, whose end (an X error ends a
// process by default) or hang is this row's failure, not the suite's.
TEST(InProcessBox, EachOfSeveralInARowIsShownAndAnswered)
{
    constexpr int kRounds = 4;
    const pid_t asker = ::fork();
    ASSERT_GE(asker, 0);
    if (asker == 0) {
        for (int round = 0; round < kRounds; ++round) {
            msgbox::BoxContent box;
            box.title = Title(round);
            box.message = "Round " + std::to_string(round) + ": a message of a few words.";
            box.buttons = {"OK"};
            box.showLimit = std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::GenerousWait);
            const msgbox::Answer answer = msgbox::AskInProcess(box);
            if (answer.button != 0u)
                ::_exit(10 + round);
        }
        ::_exit(0);
    }
    int status = 0;
    bool ended = false;
    const auto over = [&] { return ended || (ended = ::waitpid(asker, &status, WNOHANG) == asker); };
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    int answered = 0;
    for (; answered < kRounds; ++answered) {
        const Window window = installer::test::WaitForWindow(display.get(), Title(answered), over);
        if (window == 0)
            break;
        installer::test::SendKey(display.get(), window, XK_Return);
        EXPECT_TRUE(installer::test::WaitUntilGone(display.get(), window)) << "box " << answered << " stays";
    }
    for (const auto end = Clock::now() + testsupport::GenerousWait; !over() && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!over()) {
        ::kill(asker, SIGKILL);
        ::waitpid(asker, &status, 0);
    }
    EXPECT_EQ(answered, kRounds) << "box " << answered << " was never shown";
    ASSERT_TRUE(WIFEXITED(status)) << "the asker did not end";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: ended by an X error; 10 + n: box n had no answer";
}

} // namespace
