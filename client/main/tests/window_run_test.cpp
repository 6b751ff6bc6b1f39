// The Qt window's side of the search run: the progress bars keep their values in range, the two
// lists fill, and the run's buttons reach the window's logic.
#include "main/testsupport/fakekit.h"

#include "main/frmmain.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

TEST(MainWindowRun, ProgressBarsTakeAnyMaximumAndValue)
{
    FakeHost host;
    frmMain window(host);
    window.Load();
    auto *bar = static_cast<QProgressBar *>(window.Control("prgSearching"));
    const struct {
        int32_t maximum, value, shownMaximum, shownValue;
    } cases[] = {{-1, 5, 1, 1}, {0, 0, 1, 0}, {200, 350, 200, 200}, {200, -4, 200, 0}, {10, 7, 10, 7}};
    for (const auto &c : cases) {
        window.SetProgressMax("prgSearching", c.maximum);
        window.SetProgressValue("prgSearching", c.value);
        EXPECT_EQ(bar->maximum(), c.shownMaximum) << c.maximum;
        EXPECT_EQ(bar->value(), c.shownValue) << c.maximum << " " << c.value;
    }
    window.Unload();
}

TEST(MainWindowRun, TheListsFillSelectAndEmpty)
{
    FakeHost host;
    frmMain window(host);
    window.Load();
    auto *list = static_cast<QListWidget *>(window.Control("lstCompareList"));
    window.AddItem("lstCompareList", "Harbour Siege");
    window.AddItem("lstCompareList", "Pale Orchard");
    window.SetListIndex("lstCompareList", 1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentItem()->text(), "Pale Orchard");
    // A long list shows its chosen entry by the next turn of the loop.
    for (int i = 0; i < 500; ++i)
        window.AddItem("lstCompareList", "Game " + std::to_string(i));
    window.SetListIndex("lstCompareList", 501);
    EXPECT_EQ(list->currentItem()->text(), "Game 499");
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->currentItem())));
    window.ClearList("lstCompareList");
    EXPECT_EQ(list->count(), 0);
    window.Unload();
}

TEST(MainWindowRun, CancelOnTheSearchScreenClearsBusy)
{
    FakeHost host;
    frmMain window(host);
    window.Load();
    window.Shell().DisplayGraphics(3);
    window.Shell().fBusy = true;
    QWidget *cancel = window.Control("butCancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(window.Shell().fBusy);
    window.Unload();
}

} // namespace
} // namespace Kestrune::test
