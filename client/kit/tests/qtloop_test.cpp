#include "kit/qtloop.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <chrono>

namespace kit {
namespace {

// A long job (a search, a transfer) yields between its steps and nothing else runs the window's
// events meanwhile: a click on Cancel or Pause, or a repaint, posted just after a turn of the loop
// must still be served within about a frame of the screen. Two seconds leave room for any load;
// a frame that had grown to seconds would not.
TEST(QtLoop, APostedEventIsServedWithinAboutAFrameWhileAJobYields)
{
    using Clock = std::chrono::steady_clock;
    QtLoop paced; // the frame the programs take: the screen's
    paced.ProcessPending();
    bool served = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
    const auto posted = Clock::now();
    while (!served && Clock::now() - posted < std::chrono::seconds(2))
        paced.ProcessPending();
    EXPECT_TRUE(served) << "a posted event still waits after 2 s; the loop's frame is "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(paced.Frame()).count() << " ms";
}

} // namespace
} // namespace kit
