#include "setup/userdirs.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace installer {
namespace {

namespace fs = std::filesystem;

struct LineCase {
    const char *line;
    std::optional<const char *> folder;
};

constexpr LineCase kLines[] = {
    {R"(XDG_DESKTOP_DIR="$HOME/Desktop")", "/home/ana/Desktop"},
    {R"(XDG_DESKTOP_DIR="$HOME/Schreibtisch")", "/home/ana/Schreibtisch"},
    {R"(  XDG_DESKTOP_DIR = "$HOME/Área de trabalho")", "/home/ana/Área de trabalho"},
    {R"(XDG_DESKTOP_DIR="/srv/desk")", "/srv/desk"},
    {R"(XDG_DESKTOP_DIR="$HOME/")", "/home/ana"},
    {R"(XDG_DESKTOP_DIR="$HOME")", "/home/ana"},
    {R"(XDG_DESKTOP_DIR="$HOME/My \"Desk\"")", "/home/ana/My \"Desk\""},
    {R"(XDG_DESKTOP_DIR="$HOME/a/../b")", "/home/ana/b"},
    {R"(XDG_DOWNLOAD_DIR="$HOME/Downloads")", std::nullopt},
    {R"(# XDG_DESKTOP_DIR="$HOME/Old")", std::nullopt},
    {R"(XDG_DESKTOP_DIR=$HOME/Desktop)", std::nullopt},      // not quoted
    {R"(XDG_DESKTOP_DIR="relative/Desk")", std::nullopt},    // neither $HOME nor absolute
    {R"(XDG_DESKTOP_DIR="$HOMEWORK/Desk")", std::nullopt},   // another variable
    {R"(XDG_DESKTOP_DIR="$HOME/Desktop)", std::nullopt},     // unclosed
    {R"(XDG_DESKTOP_DIRS="$HOME/Desktop")", std::nullopt},
};

TEST(UserDirs, ReadsTheDesktopLine)
{
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.line);
        const auto folder = UserDirFromLine(c.line, "XDG_DESKTOP_DIR", "/home/ana");
        if (c.folder)
            EXPECT_EQ(folder, fs::path(*c.folder));
        else
            EXPECT_EQ(folder, std::nullopt);
    }
}

// The file wins over the variable, the variable over ~/Desktop; the last line for the key counts.
TEST(UserDirs, FileThenVariableThenDefault)
{
    testsupport::TempDir root{"userdirs"};
    const fs::path home = fs::path(root.Path()) / "home";
    const fs::path config = home / ".config";
    EXPECT_EQ(DesktopFolder(home, config, nullptr), home / "Desktop");
    EXPECT_EQ(DesktopFolder(home, config, "/var/desk"), "/var/desk");
    EXPECT_EQ(DesktopFolder(home, config, "relative"), home / "Desktop");

    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "# written by the desktop\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/Old\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(DesktopFolder(home, config, "/var/desk"), home / "Schreibtisch");
}

} // namespace
} // namespace installer
