#include <gtest/gtest.h>

#include "testsupport/virtualdisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

// A client that comes right after the last one left is taken. A server that resets when its last
// client leaves closes the connections it has not yet set up, and a program starting then takes
// its display for one that does not answer (a test polling the display with short-lived clients
// lost its program's start that way, about once in a hundred runs on a busy machine).
TEST(VirtualDisplay, TakesAClientThatComesRightAfterTheLastOneLeft)
{
    if (std::system("command -v Xvfb > /dev/null") != 0)
        GTEST_SKIP() << "Xvfb is needed";
    testsupport::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no virtual X server";
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        if (Display *client = XOpenDisplay(display.Name().c_str()))
            XCloseDisplay(client);
        else
            ++refused;
    }
    EXPECT_EQ(refused, 0) << "of 300 clients, each right after the one before";
}
