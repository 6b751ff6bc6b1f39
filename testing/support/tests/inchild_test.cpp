#include "testsupport/inchild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include <unistd.h>

// The child's text comes back whole, however long (more than a pipe holds), or why it gave none; a
// child that never ends is ended at the deadline, and that is told apart from any text.
TEST(InChildWithin, GivesTheChildsTextOrEndsItAtTheDeadline)
{
    const std::string longText(1 << 20, 'x');
    EXPECT_EQ(testsupport::InChildWithin([&] { return longText; }), longText);
    EXPECT_EQ(testsupport::InChildWithin([]() -> std::string { throw std::runtime_error("no"); }), "exception: no");
    EXPECT_EQ(testsupport::InChildWithin([]() -> std::string { ::raise(SIGKILL); return ""; }),
              "the child was ended by signal 9");
    EXPECT_EQ(testsupport::InChildWithin(
                  []() -> std::string {
                      for (;;)
                          ::pause();
                  },
                  std::chrono::milliseconds(200)),
              std::nullopt);
}
