#include "destination_p.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ksdownload {
namespace {

namespace fs = std::filesystem;

// The destination field names where the tool writes: a patch stays in the patch folder by whole
// steps, so a sibling whose name merely starts like it is outside, and so is a link leading out.
TEST(Destination, PatchMustLieInsideThePatchFolder)
{
    const testsupport::TempDir temp("ksdownload-dest");
    const std::string patches = temp.Folder("patches");
    temp.Folder("patches2");
    temp.Folder("patches/Game");
    temp.Folder("elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", temp / "patches/out");
    const struct {
        std::string destination;
        std::string folder;
        bool allowed;
    } cases[] = {
        {patches + "/patch.exe", patches, true},
        {patches + "/Game/patch.exe", patches, true},
        {patches + "/patch.exe", patches + "/", true},
        {temp / "patches2/patch.exe", patches, false},
        {temp / "patches2/patch.exe", patches + "/", false},
        {temp / "patchesX.exe", patches, false},
        {temp / "elsewhere/patch.exe", patches, false},
        {patches + "/out/patch.exe", patches, false},
        {patches + "/patch.exe", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination + " in '" + c.folder + "'");
        const std::string refusal = CheckDestination(c.destination, "Patch", c.folder);
        if (c.allowed)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find("lies outside the patch folder"), std::string::npos) << refusal;
    }
    // Only a patch is held to the folder.
    EXPECT_EQ(CheckDestination(temp / "patches2/setup.exe", "full", patches), "");
}

} // namespace
} // namespace ksdownload
