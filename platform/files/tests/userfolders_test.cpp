#include "files/userfolders.h"

#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ScopedEnv;

TEST(UserFolders, ApplicationFolderFollowsTheEnvironment)
{
    {
        const ScopedEnv data("KESTRUNE_DATA", "/srv/kestrune-data");
        EXPECT_EQ(files::ApplicationFolder(), "/srv/kestrune-data");
    }
    const ScopedEnv data("KESTRUNE_DATA", nullptr);
    const ScopedEnv home("HOME", "/home/ann");
    {
        const ScopedEnv xdg("XDG_DATA_HOME", "/home/ann/data");
        EXPECT_EQ(files::ApplicationFolder(), "/home/ann/data/kestrune");
    }
    // A relative XDG folder does not count: the folder under the home takes its place.
    const ScopedEnv xdg("XDG_DATA_HOME", "relative");
    EXPECT_EQ(files::ApplicationFolder(), "/home/ann/.local/share/kestrune");
}

// A setting written in the drive form (an earlier version kept chosen folders so) reaches every
// reader as the Linux folder; a Linux path is taken exactly as the user chose it.
TEST(UserFolders, LocalPathReadsBothFormsOfAStoredFolder)
{
    testsupport::TempDir tmp("userfolders");
    const std::string c = tmp.Folder("c");
    tmp.Folder("c/Patches");
    const ScopedEnv drives("KESTRUNE_DRIVES", "c:=" + c);
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Patches", c + "/Patches"},
        {"c:\\patches\\Harbour Siege", c + "/Patches/Harbour Siege"},
        {"Z:\\home\\ann\\My Patches", "/home/ann/My Patches"},
        {"/home/ann/PATCHES", "/home/ann/PATCHES"},
        {"", ""},
        {"relative\\folder", "relative\\folder"},
    };
    for (const auto &[stored, local] : cases)
        EXPECT_EQ(files::LocalPath(stored), local) << stored;
}

} // namespace
