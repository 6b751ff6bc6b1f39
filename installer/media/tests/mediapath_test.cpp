/*
 * Checks LocalPath against files that really exist in a temporary folder. A path with backslashes,
 * doubled separators or letters in another case comes back with forward slashes and the spelling
 * found on disk. A name with no file, and the empty path, keep their given letters.
 */
#include "installer/mediapath.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

TEST(LocalPath, TurnsInstallerPathsIntoPathsThatOpen)
{
    testsupport::TempDir dir;
    dir.Write("MainMedia/logoL.tga");
    dir.Write("MediaFran/Back_Install.TGA");
    const std::string root = dir.Path();
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {root + "\\MainMedia\\logoL.tga", root + "/MainMedia/logoL.tga"},
        {root + "\\\\mainmedia//LOGOL.TGA", root + "/MainMedia/logoL.tga"},  // doubled separators, other case
        {root + "/MediaFran\\back_install.tga", root + "/MediaFran/Back_Install.TGA"},
        {root + "\\MediaFran\\missing.tga", root + "/MediaFran/missing.tga"}, // missing names stay as given
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LocalPath(c.path), c.expected);
    }
}

} // namespace
} // namespace installer
