#include "singleinstance.h"

#include "testsupport/tempdir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(SingleInstance, SecondCopyIsRefusedAndBringsTheFirstForward)
{
    testsupport::TempDir tmp("single");
    const std::string folder = tmp.Path() + "/kestrune";
    int activations = 0;
    Kestrune::app::SingleInstance first(folder);
    ASSERT_TRUE(first.Acquire([&] { ++activations; }));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    Kestrune::app::SingleInstance second(folder);
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_TRUE(second.ActivateRunning());
    QElapsedTimer waited;
    waited.start();
    while (activations == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, LockGoesWithTheCopy)
{
    testsupport::TempDir tmp("single");
    const std::string folder = tmp.Path() + "/kestrune";
    {
        Kestrune::app::SingleInstance first(folder);
        ASSERT_TRUE(first.Acquire({}));
    }
    Kestrune::app::SingleInstance again(folder);
    EXPECT_TRUE(again.Acquire({})) << "a copy that ended leaves no lock";
    EXPECT_FALSE(Kestrune::app::SingleInstance(tmp.Path() + "/none").ActivateRunning(200));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
