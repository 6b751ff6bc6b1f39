/*
 * Checks that the computer name is a nonempty host name without a dot, and that the system folder
 * is system32 when a C: drive exists. Otherwise it is the library folder under Z: with
 * backslashes.
 */
#include "sysinfo/sysinfo.h"

#include <gtest/gtest.h>

namespace sysinfo {
namespace {

TEST(ComputerName, IsAHostNameWithoutDomain)
{
    auto name = ComputerName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    EXPECT_EQ(name->find('.'), std::string::npos);
}

} // namespace
} // namespace sysinfo

#include "files/environment.h"
#include "testsupport/tempdir.h"

namespace sysinfo {
namespace {

TEST(SystemFolder, TheWinePrefixsSystem32OrTheMachinesLibraryFolder)
{
    testsupport::TempDir tmp;
    files::Environment wine;
    wine.drives = "c:=" + tmp.Folder("drive_c");
    EXPECT_EQ(SystemFolder(wine, "/usr/lib/x86_64-linux-gnu"), "C:\\windows\\system32\\");

    files::Environment noC;
    noC.drives = "d:=" + tmp.Folder("cdrom");
    EXPECT_EQ(SystemFolder(noC, "/usr/lib/aarch64-linux-gnu"), "Z:\\usr\\lib\\aarch64-linux-gnu\\");
    // A trailing slash becomes a single closing backslash.
    EXPECT_EQ(SystemFolder(noC, "/usr/lib64/"), "Z:\\usr\\lib64\\");

    // With no folder given, the folder the C library was loaded from varies by machine, so only
    // its form is checked.
    const std::string loaded = SystemFolder(noC);
    EXPECT_TRUE(loaded.starts_with("Z:\\")) << loaded;
    EXPECT_TRUE(loaded.ends_with("\\")) << loaded;
    EXPECT_EQ(loaded.find('/'), std::string::npos) << loaded;
}

} // namespace
} // namespace sysinfo
