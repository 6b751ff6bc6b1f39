#include "setup/userdirs.h"
#include "installer/testsupport/machine.h"
#include "testsupport/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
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

// The user's own folder settings kept as a link, as dotfile managers keep them (home-manager, GNU
// Stow): the programs read them as the desktop does, through the link to the regular file at its
// end. A link to what is no plain file is refused as that thing itself would be, without waiting
// on it; a link to nothing is no file at all.
struct SettingsLinkCase {
    const char *what;
    // Puts it at `file`, with what it leads to in `elsewhere`; the text the settings hold is `text`.
    std::function<void(const fs::path &file, const fs::path &elsewhere, const std::string &text)> plant;
    bool read; // else refused, the file named
};

void PrintTo(const SettingsLinkCase &c, std::ostream *out) { *out << c.what; }

const SettingsLinkCase kSettingsLinks[] = {
    {"a link to a plain file",
     [](const fs::path &file, const fs::path &elsewhere, const std::string &text) {
         test::WriteFile(elsewhere / "user-dirs.dirs", text);
         fs::create_symlink(elsewhere / "user-dirs.dirs", file);
     },
     true},
    {"a relative link through a linked folder",
     [](const fs::path &file, const fs::path &elsewhere, const std::string &text) {
         test::WriteFile(elsewhere / "xdg/user-dirs.dirs", text);
         fs::create_directory_symlink(elsewhere / "xdg", file.parent_path() / "dotfiles");
         fs::create_symlink("dotfiles/user-dirs.dirs", file);
     },
     true},
    {"a link to a named pipe",
     [](const fs::path &file, const fs::path &elsewhere, const std::string &) {
         fs::create_directories(elsewhere);
         ASSERT_EQ(::mkfifo((elsewhere / "user-dirs.dirs").c_str(), 0600), 0);
         fs::create_symlink(elsewhere / "user-dirs.dirs", file);
     },
     false},
    {"a link to a folder",
     [](const fs::path &file, const fs::path &elsewhere, const std::string &) {
         fs::create_directories(elsewhere / "user-dirs.dirs");
         fs::create_symlink(elsewhere / "user-dirs.dirs", file);
     },
     false},
};

class UsersSettingsLink : public test::Machine, public ::testing::WithParamInterface<SettingsLinkCase> {};

TEST_P(UsersSettingsLink, IsReadAsTheDesktopReadsIt)
{
    const SettingsLinkCase &c = GetParam();
    const fs::path config = home / ".config";
    const fs::path file = config / "user-dirs.dirs";
    // A run killed half way, which a start takes back only while the user's folders are known.
    ASSERT_TRUE(InstallElsewhere(install, 5).killed);
    c.plant(file, fs::path(root.Path()) / "dotfiles", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const auto killed = Snapshot();

    EXPECT_EQ(UnreadableUserDirs(config).has_value(), !c.read);
    EXPECT_EQ(::testing::Matches(::testing::Contains(home / "Papers"))(UserFolders(home, config)), c.read);
    EXPECT_EQ(NextStart(), 1) << "no disk to go on with; " << kHung << ": it waited for ever";
    if (c.read) {
        EXPECT_NE(Snapshot(), killed) << "taken back: " << TakeStderr();
    } else {
        EXPECT_THAT(TakeStderr(), ::testing::HasSubstr(file.string() + " cannot be read"));
        EXPECT_EQ(Snapshot(), killed) << "nothing taken back";
    }

    ASSERT_TRUE(InstallElsewhere(install).complete);
    EXPECT_EQ(RunUninstall(install), c.read ? 0 : 1);
    const std::string said = TakeStderr();
    EXPECT_EQ(fs::exists(install / "install.log"), !c.read) << said;
    if (!c.read) {
        EXPECT_THAT(said, ::testing::HasSubstr("cannot be read, nothing removed: " + file.string() + ": "));
    }
    EXPECT_TRUE(fs::is_symlink(file)) << "the link stays";
}

INSTANTIATE_TEST_SUITE_P(Machine, UsersSettingsLink, ::testing::ValuesIn(kSettingsLinks),
                         [](const auto &info) { return test::TestName(info.param.what); });

} // namespace
} // namespace installer
