// The installer's setup and the real uninstall program on a scratch home: whatever a package or a
// hand-edited log holds, and wherever a run is killed, the home ends as it was, with the user's
// own files.
#include "installer/stringtable.h"
#include "rar4writer.h"
#include "registry/registry.h"
#include "setup/journal.h"
#include "setup/messageboxes.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace installer {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Runner : ProcessRunner {
    std::function<void(const std::string &)> onProgram;
    std::optional<int> Run(const std::string &program, const std::vector<std::string> &, bool) override
    {
        if (onProgram)
            onProgram(program);
        return 0; // every question answered no: the additional installation is declined
    }
};

struct Host : SetupHost {
    std::vector<std::string> errors;
    std::function<void()> onProgress;
    void ReportError(const std::string &m) override { errors.push_back(m); }
    void ShowNotice(const std::string &) override {}
    void SetProgress(float) override
    {
        if (onProgress)
            onProgress();
    }
    void ShowProgressScreen() override {}
    void ShowQualityScreen() override {}
    void ShowInstallMenu() override {}
    void ReleaseSounds() override {}
    void ReleaseInstanceLock() override {}
    void EndProcess(int) override {}
};

struct Machine : ::testing::Test {
    testsupport::TempDir root{"machine"};
    fs::path home = fs::path(root.Path()) / "home";
    fs::path disk = fs::path(root.Path()) / "disk";
    fs::path run = fs::path(root.Path()) / "run";
    fs::path registryFolder = home / ".config/kestrune";
    fs::path install = home / "Games/Tesselund";
    SetupPaths paths;
    StringTable strings;
    Host host;
    Runner runner;
    WorkerFlags flags;
    std::unique_ptr<MessageBoxes> boxes;
    std::unique_ptr<installer::Setup> setup;

    void SetUp() override
    {
        // The user's own files: in the home, on the desktop, beside the game and behind a link.
        WriteFile(home / "mine.txt", "mine");
        WriteFile(home / "Desktop/mine.txt", "mine");
        WriteFile(home / "sibling/keep.txt", "keep");
        WriteFile(home / "target/victim.txt", "victim");
        fs::create_directories(run);
        WriteFile(disk / "cd1", "");
        WriteFile(disk / "Tesselund", "#!/bin/sh\n");
        fs::copy_file(KESTRUNE_UNINSTALL_BIN, disk / "uninstall");
        std::vector<rar4::Entry> core{{"Data", "", rar4::Entry::Directory}};
        for (int i = 0; i < 24; ++i)
            core.push_back({"Data/Sub" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".dat", std::string(100 + i, 'c')});
        ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(), core));
        ASSERT_TRUE(rar4::WriteArchive((disk / "settingsLow.pak").string(), {{"Data/settings.ini", "low"}}));
        // The first start wrote the disk program's place; that folder is the registry's.
        registry::Store(registryFolder).Write(registry::Hive::CurrentUser, "SOFTWARE\\Orrindale\\Tesselund", "ExeCDPath",
                                              (disk / "installer").string());
        paths.registryFolder = registryFolder;
        paths.menuFolder = home / ".local/share/applications";
        paths.desktopFolder = home / "Desktop";
        paths.journalFile = registryFolder / installer::Setup::kJournalName;
        paths.autostartFolder = home / ".config/autostart";
        paths.restartCommand = {};
    }

    void Make(const std::string &extraPackages = "")
    {
        WriteFile(disk / "strings.txt",
                  "STR_APP_TITLE\tTesselund\nSTR_YES\tYes\nSTR_NO\tNo\nSTR_OK\tOK\nINT_SPACE_NEED\t0\n"
                  "PATH_SOURCE0\tcd1:core.rar 2676\n" + extraPackages +
                  "PATH_MAIN_EXECUTABLE\tTesselund\nPATH_GAME_EXE\tTesselund\nPATH_GAME_DIR\tOrrindale\\Tesselund\n"
                  "TXT_GAME_ICON_DESCR\tTesselund\nTXT_UNINSTALL_ICON_DESCR\tUninstall Tesselund\n"
                  "URL_HOMEPAGE\thttps://tesselund.example.org/\nTXT_SITE_ICON_DESCR\tTesselund on the web\n"
                  "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n");
        ASSERT_TRUE(strings.Load((disk / "strings.txt").string()));
        boxes = std::make_unique<MessageBoxes>(runner, strings, disk.string(), [](const std::string &) {});
        setup = std::make_unique<installer::Setup>(host, flags, strings, *boxes, runner, paths);
        setup->SetStartFolder(disk.string());
        setup->SetInstallFolder(install.string());
    }

    // The whole installation as the installer runs it; true when it completed.
    bool Install()
    {
        if (!setup->StartInstall())
            return false;
        setup->InstallThread();
        if (!flags.extractionFinished)
            return false;
        if (!setup->ExtractPackage((disk / "settingsLow.pak").string()))
            return false;
        setup->FinishInstall();
        return fs::exists(install / "install.log");
    }

    // The program, as the user starts it (no argument: the folder it lies in), with a home of its own.
    int RunUninstall(const fs::path &program, const std::string &folder = "")
    {
        const std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                                      "PATH=/usr/bin:/bin"};
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char *> env;
            for (const std::string &e : environment)
                env.push_back(const_cast<char *>(e.c_str()));
            env.push_back(nullptr);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            char *argv[] = {const_cast<char *>(program.c_str()), folder.empty() ? nullptr : const_cast<char *>(folder.c_str()),
                            nullptr};
            ::execve(program.c_str(), argv, env.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Every path below the home with its contents; the registry's hive files stay by design.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> out;
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path &path = it->path();
            if (path.parent_path() == registryFolder && path.filename() != installer::Setup::kJournalName)
                continue;
            const std::string name = path.lexically_relative(home).string(); // a link named as itself
            if (it->is_symlink())
                out[name] = "<link> " + fs::read_symlink(path).string();
            else
                out[name] = it->is_directory() ? "<dir>" : ReadAll(path);
        }
        return out;
    }
};

struct LogCase {
    const char *what;
    std::function<std::string(const Machine &)> lines; // appended to the log by hand
    bool desktopIsHome = false;
};

class HandEditedLog : public Machine, public ::testing::WithParamInterface<LogCase> {};

TEST_P(HandEditedLog, UninstallTouchesNothingOutsideWhatTheRunMade)
{
    const LogCase &c = GetParam();
    if (c.desktopIsHome)
        paths.desktopFolder = home; // what the desktop's folder settings give without a Desktop
    // The user's link inside the game's folder, made after the installation.
    Make();
    const auto before = Snapshot();
    ASSERT_TRUE(Install()) << ::testing::PrintToString(host.errors);
    EXPECT_FALSE(fs::exists(paths.autostartFolder / kAutostartName)) << "the offer was declined";
    fs::create_directory_symlink(home / "target", install / "mysaves");
    WriteFile(install / "saves/slot1.sav", "my save");
    std::ofstream(install / "install.log", std::ios::app | std::ios::binary) << c.lines(*this);
    WriteFile(run / InstanceLock::kName, "");

    EXPECT_EQ(RunUninstall(install / "uninstall"), 0);
    auto after = Snapshot();
    // The user's own files in the game's folder keep it.
    EXPECT_EQ(after.erase("Games/Tesselund/saves/slot1.sav"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/saves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/mysaves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund"), 1u);
    EXPECT_EQ(after.erase("Games"), 1u);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(run / InstanceLock::kName));
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HandEditedLog,
    ::testing::Values(
        LogCase{"nothing", [](const Machine &) { return std::string(); }},
        LogCase{"users save", [](const Machine &) { return std::string("saves/slot1.sav\nsaves\n"); }},
        LogCase{"save with a carriage return", [](const Machine &) { return std::string("saves/slot1.sav\r\n"); }},
        LogCase{"through a link", [](const Machine &) { return std::string("mysaves/victim.txt\nmysaves/\n"); }},
        LogCase{"desktop file", [](const Machine &m) { return (m.home / "Desktop/mine.txt").string() + "\n"; }},
        LogCase{"desktop folder",
                [](const Machine &m) { return (m.home / "Desktop").string() + "/\n" + (m.home / "Desktop").string() + "\n"; }},
        LogCase{"home file", [](const Machine &m) { return (m.home / "mine.txt").string() + "\n"; }},
        LogCase{"home file with the desktop at home", [](const Machine &m) { return (m.home / "mine.txt").string() + "\n"; },
                true},
        LogCase{"sibling by dot-dot",
                [](const Machine &m) {
                    return "../../sibling/keep.txt\n" + m.install.string() + "/../../sibling/keep.txt\n" +
                           (m.home / "sibling").string() + "/\n";
                }},
        LogCase{"link target", [](const Machine &m) { return (m.home / "target/victim.txt").string() + "\n"; }},
        LogCase{"menu folder itself", [](const Machine &m) { return m.paths.menuFolder.string() + "/\n"; }},
        LogCase{"home itself", [](const Machine &m) { return m.home.string() + "/\n/\n"; }}),
    [](const ::testing::TestParamInfo<LogCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

struct PackageCase {
    const char *what;
    std::vector<rar4::Entry> entries;
    bool installs;
};

class HostilePackage : public Machine, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(HostilePackage, RefusedOrInstalledTheHomeEndsAsItWas)
{
    const PackageCase &c = GetParam();
    // An earlier installation's save waits in the folder.
    WriteFile(install / "saves/slot1.sav", "my save");
    ASSERT_TRUE(rar4::WriteArchive((disk / "extra.rar").string(), c.entries));
    Make("PATH_SOURCE1\tcd1:extra.rar 1\n");
    const auto before = Snapshot();
    EXPECT_EQ(Install(), c.installs) << ::testing::PrintToString(host.errors);
    if (c.installs) {
        EXPECT_EQ(RunUninstall(install / "uninstall"), 0);
    } else {
        EXPECT_FALSE(host.errors.empty());
        EXPECT_FALSE(fs::exists(paths.journalFile));
    }
    EXPECT_EQ(Snapshot(), before);
}

std::string LongName(int folders, size_t leaf)
{
    std::string name;
    for (int i = 0; i < folders; ++i)
        name += std::string(50, static_cast<char>('a' + i % 26)) + "/";
    return name + std::string(leaf, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HostilePackage,
    ::testing::Values(
        PackageCase{"line feed rewrites a line", {{"x\nsaves/slot1.sav", "evil"}}, false},
        PackageCase{"line feed names the desktop", {{"y\n../../Desktop/mine.txt", "evil"}}, false},
        PackageCase{"carriage return at the end", {{"saves/slot1.sav\r", "evil"}}, false},
        PackageCase{"link to the parent through a link",
                    {{"d/c", "..", rar4::Entry::Symlink}, {"l", "d/c/..", rar4::Entry::Symlink}}, false},
        PackageCase{"link two levels up",
                    {{"d/e/f", "", rar4::Entry::Directory},
                     {"d/e/up", "../..", rar4::Entry::Symlink},
                     {"x", "d/e/up/../..", rar4::Entry::Symlink}},
                    false},
        PackageCase{"links that stay inside", {{"d/real.txt", "r"}, {"d/alias", "real.txt", rar4::Entry::Symlink}}, true},
        PackageCase{"name longer than a path", {{LongName(90, 100), "deep"}}, true},
        PackageCase{"name longer than a path, then a bad one",
                    {{LongName(90, 100), "deep"}, {"bad.txt", "bad", rar4::Entry::File, true}}, false}),
    [](const ::testing::TestParamInfo<PackageCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A run killed (SIGKILL) at each progress step and during the additional installation; then the
// next start takes it back, or the uninstaller does.
TEST_F(Machine, UninstallTakesTheInstallationsSettingsOnlyWhileTheyNameItsFolder)
{
    using registry::Hive;
    const char *game = Setup::kGameKey;
    for (const bool laterInstallElsewhere : {false, true}) {
        SCOPED_TRACE(laterInstallElsewhere ? "a later installation elsewhere" : "this installation");
        Make();
        ASSERT_TRUE(Install()) << ::testing::PrintToString(host.errors);
        registry::Store store(registryFolder);
        ASSERT_EQ(store.Read(Hive::CurrentUser, game, "InstallDir"), registry::Value(install.string()));
        ASSERT_TRUE(store.Read(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString"));
        const fs::path elsewhere = home / "Other/Tesselund";
        if (laterInstallElsewhere) {
            store.Write(Hive::CurrentUser, game, "InstallDir", elsewhere.string());
            store.Write(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString", (elsewhere / "uninstall").string());
        }

        EXPECT_EQ(RunUninstall(install / "uninstall"), 0);
        EXPECT_FALSE(fs::exists(install / "install.log"));
        if (laterInstallElsewhere) {
            EXPECT_EQ(store.Read(Hive::CurrentUser, game, "InstallDir"), registry::Value(elsewhere.string()));
            EXPECT_TRUE(store.Read(Hive::CurrentUser, game, "VersionString"));
            EXPECT_TRUE(store.Read(Hive::LocalMachine, Setup::kUninstallKey, "DisplayName"));
        } else {
            EXPECT_FALSE(store.Read(Hive::CurrentUser, game, "InstallDir"));
            EXPECT_FALSE(store.Read(Hive::CurrentUser, game, "VersionString"));
            EXPECT_FALSE(store.KeyExists(Hive::LocalMachine, Setup::kUninstallKey));
        }
        // The disk's own value is for the next installation from it.
        EXPECT_EQ(store.Read(Hive::CurrentUser, game, "ExeCDPath"), registry::Value((disk / "installer").string()));
        store.Delete(Hive::CurrentUser, game, "InstallDir");
        store.Delete(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString");
    }
}

TEST_F(Machine, KilledRunsAreTakenBackByTheNextStartOrTheUninstaller)
{
    Make();
    const auto before = Snapshot();
    for (const bool rerun : {true, false}) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE((rerun ? "rerun, kill at " : "uninstall, kill at ") + std::to_string(killAt));
            const pid_t child = ::fork();
            if (child == 0) {
                int steps = 0;
                auto step = [&steps, killAt] {
                    if (++steps == killAt)
                        ::raise(SIGKILL);
                };
                host.onProgress = step;
                // The question of the additional installation is a step too: a kill while it is open.
                runner.onProgram = [&step](const std::string &) { step(); };
                (void)Install();
                ::_exit(3); // finished: the kill came after the end
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status);
            if (rerun)
                (void)RecoverUnfinishedRun(paths.journalFile);
            // The installed program when the run got that far, else the disk's.
            if (fs::exists(install / "install.log")) {
                EXPECT_EQ(RunUninstall(install / "uninstall"), 0);
            } else if (!rerun) {
                EXPECT_EQ(RunUninstall(disk / "uninstall", install.string()), 0);
            }
            EXPECT_EQ(Snapshot(), before);
            ASSERT_TRUE(killed || WEXITSTATUS(status) == 3);
            if (!killed)
                break;
            if (killAt > 200)
                FAIL() << "the run never ends";
        }
    }
}

} // namespace
} // namespace installer
