// A file that the installer or `uninstall` reads is, in turn, a named pipe, a link, a device or a
// folder: the programs end at once, name the file, change nothing and keep the record; with the
// file as it was, the game then goes whole.
#include "installer/testsupport/machine.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/startup.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <tuple>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

enum class Kind { Pipe, Link, Device, Folder };

std::string KindName(Kind kind)
{
    switch (kind) {
    case Kind::Pipe: return "a_named_pipe";
    case Kind::Link: return "a_link";
    case Kind::Device: return "a_device";
    case Kind::Folder: return "a_folder";
    }
    return {};
}

void PrintTo(Kind kind, std::ostream *out) { *out << KindName(kind); }

// A file that the programs read, where the machine has it.
struct ReadFile {
    const char *what;
    std::function<fs::path(const Machine &)> path;
};

void PrintTo(const ReadFile &file, std::ostream *out) { *out << file.what; }

// What stands at a file's place while a row runs, and the file as it was once the row is done.
class Planted {
public:
    Planted(Machine &m, fs::path file) : m_machine(m), m_file(std::move(file))
    {
        m_was = fs::exists(fs::symlink_status(m_file));
        if (m_was)
            m_text = ReadAll(m_file);
        for (fs::path at = m_file.parent_path(); !fs::exists(at); at = at.parent_path())
            m_madeFolders.push_back(at);
    }

    // False when this machine cannot make it: a device needs root, or a bind mount of /dev/null
    // that the programs, in their own mount namespace, see in the file's place.
    bool Plant(Kind kind)
    {
        fs::remove(m_file);
        fs::create_directories(m_file.parent_path());
        switch (kind) {
        case Kind::Pipe:
            return ::mkfifo(m_file.c_str(), 0600) == 0;
        case Kind::Link: {
            // To a file of the very same text: a link is never followed, wherever it leads.
            const fs::path target = fs::path(m_machine.root.Path()) / "elsewhere" / m_file.filename();
            WriteFile(target, m_was ? m_text : std::string("mine"));
            fs::create_symlink(target, m_file);
            return true;
        }
        case Kind::Device:
            if (::mknod(m_file.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
                return true;
            WriteFile(m_file, "");
            m_machine.binds = {{"/dev/null", m_file}};
            return Machine::CanBindMount();
        case Kind::Folder:
            return fs::create_directory(m_file);
        }
        return false;
    }

    // What was planted is gone, the file is back as it was.
    void PutBack()
    {
        m_machine.binds.clear();
        fs::remove_all(m_file);
        if (m_was)
            WriteFile(m_file, m_text);
        for (const fs::path &folder : m_madeFolders)
            fs::remove(folder);
    }

    bool StillThere() const
    {
        return fs::exists(fs::symlink_status(m_file)) && (m_machine.binds.empty() || fs::is_regular_file(m_file));
    }

private:
    Machine &m_machine;
    fs::path m_file;
    bool m_was = false;
    std::string m_text;
    std::vector<fs::path> m_madeFolders; // innermost first
};

std::string RowName(const char *what, Kind kind) { return TestName(what) + "_as_" + KindName(kind); }

// ---------------------------------------------------------------------------------------------
// `uninstall` meets it: "incomplete", the file named, nothing removed.

class UninstallReads : public Machine, public ::testing::WithParamInterface<std::tuple<ReadFile, Kind>> {};

TEST_P(UninstallReads, NoPlainFileEndsAtOnceAndRemovesNothing)
{
    const auto &[read, kind] = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path file = read.path(*this);
    const fs::path record = RecordFile(registryFolder, install.string());
    const std::string recordText = ReadAll(record);
    Planted planted(*this, file);
    if (!planted.Plant(kind))
        GTEST_SKIP() << "no device can be made here";

    EXPECT_EQ(RunUninstall(install), 1) << "1: incomplete; " << kHung << ": it waited for ever";
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr("cannot be read, nothing removed: " + file.string() + ": "));
    EXPECT_THAT(said, ::testing::HasSubstr("Replace a link with the file it leads to"));
    EXPECT_TRUE(planted.StillThere());
    EXPECT_TRUE(fs::exists(install / "Data/Sub0/f0.dat"));
    EXPECT_TRUE(fs::exists(install / "uninstall"));
    if (file.parent_path() != registryFolder) {
        EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());
    }
    if (file != record) {
        EXPECT_EQ(ReadAll(record), recordText) << "the record is kept as it was";
    }

    planted.PutBack();
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

const ReadFile kUninstallReads[] = {
    {"the log", [](const Machine &m) { return m.install / "install.log"; }},
    {"the record", [](const Machine &m) { return RecordFile(m.registryFolder, m.install.string()); }},
    {"the string table", [](const Machine &m) { return m.install / "Media/strings.txt"; }},
    {"the desktop shortcut", [](const Machine &m) { return m.paths.desktopFolder / "Tesselund.desktop"; }},
    {"a menu entry", [](const Machine &m) { return m.paths.menuFolder / "Orrindale/Tesselund/Tesselund.desktop"; }},
    {"the autostart entry", [](const Machine &m) { return m.paths.autostartFolder / kAutostartName; }},
};

INSTANTIATE_TEST_SUITE_P(Machine, UninstallReads,
                         ::testing::Combine(::testing::ValuesIn(kUninstallReads),
                                            ::testing::Values(Kind::Pipe, Kind::Link, Kind::Device, Kind::Folder)),
                         [](const auto &info) {
                             return RowName(std::get<0>(info.param).what, std::get<1>(info.param));
                         });

// The user's own settings, read through a link to a plain file as the desktop reads them (setup's
// UsersSettingsLink and the registry's rows hold the link): what is no plain file there stops the
// uninstall before it removes anything.
const ReadFile kUsersSettings[] = {
    {"the users folder settings", [](const Machine &m) { return m.home / ".config/user-dirs.dirs"; }},
    {"the settings hive", [](const Machine &m) { return m.registryFolder / "HKEY_CURRENT_USER.reg"; }},
    {"the machines settings hive", [](const Machine &m) { return m.registryFolder / "HKEY_LOCAL_MACHINE.reg"; }},
};

INSTANTIATE_TEST_SUITE_P(UsersSettings, UninstallReads,
                         ::testing::Combine(::testing::ValuesIn(kUsersSettings),
                                            ::testing::Values(Kind::Pipe, Kind::Device, Kind::Folder)),
                         [](const auto &info) {
                             return RowName(std::get<0>(info.param).what, std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// The installation meets it: one error box names it, and the run changes nothing.

struct InstallRead {
    ReadFile file;
    bool reinstall; // else a first installation
};

void PrintTo(const InstallRead &read, std::ostream *out) { *out << read.file.what; }

class InstallationReads : public Machine, public ::testing::WithParamInterface<std::tuple<InstallRead, Kind>> {};

TEST_P(InstallationReads, NoPlainFileIsOneErrorAndChangesNothing)
{
    const auto &[read, kind] = GetParam();
    const auto before = Snapshot();
    if (read.reinstall) {
        ASSERT_TRUE(InstallElsewhere(install).complete);
    }
    const auto installed = Snapshot();
    const fs::path file = read.file.path(*this);
    Planted planted(*this, file);
    if (!planted.Plant(kind))
        GTEST_SKIP() << "no device can be made here";

    // In a process of its own, which alone sees a bind mount; an installation that waited for ever
    // would be killed there.
    enum Said { OneBoxNamingIt, Completed, NotOneBox, NotNamed };
    const int said = InPrivateMounts([&] {
        Make();
        if (Install())
            return Completed;
        if (host.errors.size() != 1)
            return NotOneBox;
        return host.errors[0].find(file.string()) == std::string::npos ? NotNamed : OneBoxNamingIt;
    });
    EXPECT_EQ(said, OneBoxNamingIt) << "1: completed, 2: not one box, 3: the box names another file, " << kHung
                                    << ": it waited for ever";
    EXPECT_TRUE(planted.StillThere());
    planted.PutBack();
    EXPECT_EQ(Snapshot(), installed);
    if (read.reinstall) {
        EXPECT_EQ(RunUninstall(install), 0);
        EXPECT_EQ(Snapshot(), before);
    }
}

const InstallRead kInstallationReads[] = {
    {{"the disks program", [](const Machine &m) { return m.disk / "Tesselund"; }}, false},
    {{"the disks uninstaller", [](const Machine &m) { return m.disk / "uninstall"; }}, false},
    {{"the record at a reinstall", [](const Machine &m) { return RecordFile(m.registryFolder, m.install.string()); }},
     true},
    // The mark goes at the end of a log that is there: one that cannot be read stays as it is.
    {{"the log in the folder chosen", [](const Machine &m) { return m.install / "install.log"; }}, false},
    {{"the log at a reinstall", [](const Machine &m) { return m.install / "install.log"; }}, true},
};

INSTANTIATE_TEST_SUITE_P(Machine, InstallationReads,
                         ::testing::Combine(::testing::ValuesIn(kInstallationReads),
                                            ::testing::Values(Kind::Pipe, Kind::Link, Kind::Device, Kind::Folder)),
                         [](const auto &info) {
                             return RowName(std::get<0>(info.param).file.what, std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// The installer's next start meets the user's folder settings: it says so and takes nothing back.

class NextStartReads : public Machine, public ::testing::WithParamInterface<Kind> {};

TEST_P(NextStartReads, TheUsersFolderSettingsAsNoPlainFile)
{
    // A run killed half way, which a start takes back only while the user's folders are known.
    ASSERT_TRUE(InstallElsewhere(install, 5).killed);
    const auto killed = Snapshot();
    const fs::path file = home / ".config/user-dirs.dirs";
    Planted planted(*this, file);
    if (!planted.Plant(GetParam()))
        GTEST_SKIP() << "no device can be made here";

    EXPECT_EQ(NextStart(), 1) << "no disk to go on with; " << kHung << ": it waited for ever";
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr(file.string()));
    planted.PutBack();
    EXPECT_EQ(Snapshot(), killed) << "nothing taken back";
    EXPECT_EQ(NextStart(), 1);
    EXPECT_TRUE(Snapshot() != killed) << "taken back once the file is as it was";
}

INSTANTIATE_TEST_SUITE_P(Machine, NextStartReads, ::testing::Values(Kind::Pipe, Kind::Device, Kind::Folder),
                         [](const auto &info) { return KindName(info.param); });

} // namespace
} // namespace installer
