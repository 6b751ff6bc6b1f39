// The clicks the pane acts on: each click once, however often its report comes.
#include "clickstaken_p.h"

#include <gtest/gtest.h>

namespace {

TEST(ClicksTaken, EachClickOnce)
{
    browser::ClicksTaken taken;
    const struct {
        const char *click;
        bool acted;
    } reports[] = {
        {"d1.1", true},  // a click
        {"d1.1", false}, // its report again
        {"d1.2", true},  // the next click in the same document
        {"d2.1", true},  // another document's first click
        {"d1.2", false},
        {"d2.1", false},
    };
    for (const auto &report : reports) {
        SCOPED_TRACE(report.click);
        EXPECT_EQ(taken.Take(report.click), report.acted);
    }
}

} // namespace
