// The bookkeeping of the pane's renders: one render per file however many ask, the page kept for
// the next request, and a page whose file was dropped while it rendered never kept.
#include "viewrenders_p.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::shared_ptr<const browser::PageText> Page(std::string_view text)
{
    auto page = std::make_shared<browser::PageText>();
    page->Append(text);
    return page;
}

TEST(ViewRenders, OneRenderServesEveryRequestAndItsPageIsKept)
{
    browser::ViewRenders<int> renders;
    const auto first = renders.Request("/data/gamedata.xml", 1);
    ASSERT_NE(first.start, 0);
    EXPECT_EQ(first.page, nullptr);
    // Asked again while it renders: it waits for the same render.
    EXPECT_EQ(renders.Request("/data/gamedata.xml", 2).start, 0);
    // Another file renders on its own.
    const int other = renders.Request("/data/driverdata.xml", 3).start;
    EXPECT_NE(other, 0);
    EXPECT_NE(other, first.start);

    EXPECT_THAT(renders.Done(first.start, Page("games")), ElementsAre(1, 2));
    const auto again = renders.Request("/data/gamedata.xml", 4);
    ASSERT_NE(again.page, nullptr);
    EXPECT_EQ(again.page->Whole(), "games");
    EXPECT_EQ(again.start, 0);

    // A failed render answers its requests and keeps nothing: the next request renders again.
    EXPECT_THAT(renders.Done(other, nullptr), ElementsAre(3));
    EXPECT_NE(renders.Request("/data/driverdata.xml", 5).start, 0);
    // An end heard twice, or of no render, answers nobody.
    EXPECT_THAT(renders.Done(first.start, Page("late")), IsEmpty());
}

TEST(ViewRenders, AFileDroppedWhileItRendersIsRenderedAnew)
{
    browser::ViewRenders<int> renders;
    const int stale = renders.Request("/data/gamedata.xml", 1).start;
    // The window rewrote the file (another template) and dropped its page: a new request does not
    // wait for the render that read the old file.
    renders.Drop("/data/gamedata.xml");
    const int fresh = renders.Request("/data/gamedata.xml", 2).start;
    ASSERT_NE(fresh, 0);
    ASSERT_NE(fresh, stale);

    // The old render still answers the request that asked for it, but its page is not kept.
    EXPECT_THAT(renders.Done(stale, Page("old")), ElementsAre(1));
    EXPECT_EQ(renders.Request("/data/gamedata.xml", 3).page, nullptr);
    EXPECT_THAT(renders.Done(fresh, Page("new")), ElementsAre(2, 3));
    EXPECT_EQ(renders.Request("/data/gamedata.xml", 4).page->Whole(), "new");

    // A drop after the page came forgets it.
    renders.Drop("/data/gamedata.xml");
    EXPECT_NE(renders.Request("/data/gamedata.xml", 5).start, 0);
}

} // namespace
