// The installer's setup and the real programs on a scratch home: `uninstall`, and the start of
// `installer` that takes back what a killed run left. Whatever a package, a hand-edited log or a
// planted record holds, and whatever sequence of installs, reinstalls, second installations, kills
// and uninstalls runs, the last uninstall leaves the home as it was, with the user's own files.
#include "installer/stringtable.h"
#include "rar4writer.h"
#include "registry/registry.h"
#include "setup/messageboxes.h"
#include "setup/processrunner.h"
#include "setup/record.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "setup/userdirs.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/tempdir.h"
#include "report.h"
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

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

std::string TestName(const char *what)
{
    std::string name;
    for (const char *p = what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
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
    fs::path tmp = fs::path(root.Path()) / "tmp";
    fs::path registryFolder = home / ".config/kestrune";
    fs::path install = home / "Games/Tesselund";
    fs::path second = home / "Other games/Tesselund";
    SetupPaths paths;
    StringTable strings;
    Host host;
    Runner runner;
    WorkerFlags flags;
    std::unique_ptr<MessageBoxes> boxes;
    std::unique_ptr<installer::Setup> setup;

    void SetUp() override
    {
        // The user's own files: in the home, on the desktop, beside the game, behind a link, and
        // the desktop's own folders.
        WriteFile(home / "mine.txt", "mine");
        WriteFile(home / "Desktop/mine.txt", "mine");
        WriteFile(home / "sibling/keep.txt", "keep");
        WriteFile(home / "target/victim.txt", "victim");
        WriteFile(home / "victim.txt", "victim");
        fs::create_directories(home / "Documents");
        fs::create_directory_symlink(home / "target", home / "lnk");
        fs::create_directories(home / ".local/share/applications");
        fs::create_directories(run);
        fs::create_directories(tmp);
        WriteFile(disk / "cd1", "");
        WriteFile(disk / "Tesselund", "#!/bin/sh\n");
        fs::copy_file(KESTRUNE_UNINSTALL_BIN, disk / "uninstall");
        std::vector<rar4::Entry> core{{"Data", "", rar4::Entry::Directory}};
        for (int i = 0; i < 8; ++i)
            core.push_back({"Data/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat", std::string(100 + i, 'c')});
        ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(), core));
        ASSERT_TRUE(rar4::WriteArchive((disk / "settingsLow.pak").string(), {{"Data/settings.ini", "low"}}));
        // The first start wrote the disk program's place and the language screen the language,
        // both in the folder of the registry (and both stay for the next installation).
        registry::Store store(registryFolder);
        store.Write(registry::Hive::CurrentUser, Setup::kGameKey, "ExeCDPath", (disk / "installer").string());
        store.Write(registry::Hive::CurrentUser, Setup::kGameKey, "MediaDir", std::string("MediaEngl"));
        paths.registryFolder = registryFolder;
        paths.menuFolder = home / ".local/share/applications";
        paths.desktopFolder = home / "Desktop";
        paths.autostartFolder = home / ".config/autostart";
        paths.restartCommand = {};
        paths.homeFolder = home;
        paths.userFolders = UserFolders(home, home / ".config");
    }

    void Make(const std::string &extraPackages = "", const fs::path &folder = {})
    {
        WriteFile(disk / "MediaEngl/strings.txt",
                  "STR_APP_TITLE\tTesselund\nSTR_YES\tYes\nSTR_NO\tNo\nSTR_OK\tOK\nINT_SPACE_NEED\t0\n"
                  "PATH_SOURCE0\tcd1:core.rar 828\n" + extraPackages +
                  "PATH_MAIN_EXECUTABLE\tTesselund\nPATH_GAME_EXE\tTesselund\nPATH_GAME_DIR\tOrrindale\\Tesselund\n"
                  "TXT_GAME_ICON_DESCR\tTesselund\nTXT_UNINSTALL_ICON_DESCR\tUninstall Tesselund\n"
                  "URL_HOMEPAGE\thttps://tesselund.example.org/\nTXT_SITE_ICON_DESCR\tTesselund on the web\n"
                  "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n"
                  "MSG_UNINSTALL_DONE\tTesselund is gone.\n");
        ASSERT_TRUE(strings.Load((disk / "MediaEngl/strings.txt").string()));
        boxes = std::make_unique<MessageBoxes>(runner, strings, disk.string(), [](const std::string &) {});
        setup = std::make_unique<installer::Setup>(host, flags, strings, *boxes, runner, paths);
        setup->SetStartFolder(disk.string());
        setup->SetInstallFolder((folder.empty() ? install : folder).string());
    }

    // The whole installation as the installer runs it; true when it completed.
    bool Install()
    {
        const fs::path folder = setup->InstallFolder();
        if (!setup->StartInstall())
            return false;
        setup->InstallThread();
        if (!flags.extractionFinished)
            return false;
        if (!setup->ExtractPackage((disk / "settingsLow.pak").string()))
            return false;
        setup->FinishInstall();
        return fs::exists(folder / "install.log");
    }

    // The same in a process of its own, as a new start of the installer makes it; killed (SIGKILL)
    // at its `killAt`th step (a progress report, or the question of the additional installation)
    // when that comes. True when the run got to its end.
    struct Ran {
        bool killed = false;
        bool complete = false;
    };
    Ran InstallElsewhere(const fs::path &folder, int killAt = 0)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            auto step = [&steps, killAt] {
                if (++steps == killAt)
                    ::raise(SIGKILL);
            };
            host.onProgress = step;
            runner.onProgram = [&step](const std::string &) { step(); };
            Make("", folder);
            ::_exit(Install() ? 3 : 4);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFSIGNALED(status), WIFEXITED(status) && WEXITSTATUS(status) == 3};
    }

    // A real program with a home of its own, and no display: its box goes to the standard error.
    int RunProgram(const fs::path &program, const std::vector<std::string> &arguments = {})
    {
        const std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                                      "TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin"};
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char *> env;
            for (const std::string &e : environment)
                env.push_back(const_cast<char *>(e.c_str()));
            env.push_back(nullptr);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            const int quiet = ::open((run / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(quiet, STDERR_FILENO);
            ::execve(program.c_str(), argv.data(), env.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program as the user starts it: the one in the folder, else the disk's, told the folder.
    int RunUninstall(const fs::path &folder)
    {
        if (fs::exists(folder / "uninstall"))
            return RunProgram(folder / "uninstall");
        return RunProgram(disk / "uninstall", {folder.string()});
    }

    // The next start of the installer: the copy, here without a disk to go on with.
    int NextStart() { return RunProgram(KESTRUNE_INSTALLER_BIN, {"-CDPath", (fs::path(root.Path()) / "no disk").string()}); }

    // Every path below the home with its contents; the registry's own files stay by design (its
    // values are looked at on their own).
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> out;
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path &path = it->path();
            if (path.parent_path() == registryFolder && !path.filename().string().starts_with("Tesselund-"))
                continue;
            const std::string name = path.lexically_relative(home).string(); // a link named as itself
            if (it->is_symlink())
                out[name] = "<link> " + fs::read_symlink(path).string();
            else
                out[name] = it->is_directory() ? "<dir>" : ReadAll(path);
        }
        return out;
    }

    std::optional<std::string> GameValue(registry::Hive hive, const char *key, const char *name) const
    {
        const auto value = registry::Store(registryFolder).Read(hive, key, name);
        return value ? std::optional<std::string>(std::get<std::string>(*value)) : std::nullopt;
    }

    std::vector<fs::path> ShortcutFiles() const
    {
        std::vector<fs::path> out;
        for (const fs::path &top : {paths.desktopFolder, paths.menuFolder}) {
            for (const auto &item : fs::recursive_directory_iterator(top)) {
                if (item.path().extension() == ".desktop")
                    out.push_back(item.path());
            }
        }
        return out;
    }

    // What holds after every step: a shortcut starts a game that is there; an installation's log
    // lists everything in its folder and every shortcut that starts it; the registry names only an
    // installation that is there.
    void CheckTheInstallations(const std::string &after) const
    {
        SCOPED_TRACE(after);
        for (const fs::path &file : ShortcutFiles()) {
            const std::string text = ReadAll(file);
            const size_t at = text.find("\nPath=");
            if (at == std::string::npos)
                continue;
            const std::string folder = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
            EXPECT_TRUE(fs::exists(fs::path(folder) / "install.log")) << file << " starts a game that is gone";
        }
        for (const fs::path &folder : {install, second}) {
            if (!fs::exists(folder / "install.log"))
                continue;
            std::set<std::string> listed;
            std::ifstream in(folder / "install.log");
            for (std::string line; std::getline(in, line);) {
                std::replace(line.begin(), line.end(), '\\', '/');
                const fs::path path = line.starts_with('/') ? fs::path(line) : folder / line;
                std::string name = path.lexically_normal().string();
                while (name.ends_with('/'))
                    name.pop_back();
                listed.insert(name);
            }
            for (const auto &item : fs::recursive_directory_iterator(folder)) {
                const bool listable = item.path().filename() != "install.log";
                EXPECT_TRUE(!listable || listed.contains(item.path().string())) << item.path() << " is not in the log";
            }
            for (const fs::path &file : ShortcutFiles()) {
                const bool startsIt = ReadAll(file).find("\nPath=" + folder.string() + "\n") != std::string::npos;
                EXPECT_TRUE(!startsIt || listed.contains(file.string())) << file << " is not in the log of " << folder;
            }
        }
        const auto installDir = GameValue(registry::Hive::CurrentUser, Setup::kGameKey, "InstallDir");
        EXPECT_TRUE(!installDir || fs::exists(fs::path(*installDir) / "install.log")) << "InstallDir names " << *installDir;
        const auto uninstaller = GameValue(registry::Hive::LocalMachine, Setup::kUninstallKey, "UninstallString");
        EXPECT_TRUE(!uninstaller || fs::exists(*uninstaller)) << "UninstallString names " << *uninstaller;
    }

    void CheckTheSettingsAreGone() const
    {
        using registry::Hive;
        EXPECT_FALSE(GameValue(Hive::CurrentUser, Setup::kGameKey, "InstallDir"));
        EXPECT_FALSE(GameValue(Hive::CurrentUser, Setup::kGameKey, "VersionString"));
        EXPECT_FALSE(registry::Store(registryFolder).KeyExists(Hive::LocalMachine, Setup::kUninstallKey));
        // The disk's own values are for the next installation from it.
        EXPECT_EQ(GameValue(Hive::CurrentUser, Setup::kGameKey, "ExeCDPath"), (disk / "installer").string());
        EXPECT_EQ(GameValue(Hive::CurrentUser, Setup::kGameKey, "MediaDir"), "MediaEngl");
    }
};

struct Step {
    enum Kind { Install, Start, Uninstall } kind;
    char folder = 'A';
    bool killed = false; // at each of its steps in turn
};

struct SequenceCase {
    const char *what;
    std::vector<Step> steps;
};

class Sequence : public Machine, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, TheLastUninstallLeavesTheHomeAsItWas)
{
    const SequenceCase &c = GetParam();
    const auto before = Snapshot();
    for (int killAt = 1;; ++killAt) {
        bool killedStepRanToItsEnd = true;
        std::string done;
        for (const Step &step : c.steps) {
            const fs::path &folder = step.folder == 'A' ? install : second;
            done += std::string(done.empty() ? "" : ", ") +
                    (step.kind == Step::Install ? "install " : step.kind == Step::Start ? "start" : "uninstall ") +
                    (step.kind == Step::Start ? "" : std::string(1, step.folder)) +
                    (step.killed ? " killed at " + std::to_string(killAt) : "");
            switch (step.kind) {
            case Step::Install: {
                const Ran ran = InstallElsewhere(folder, step.killed ? killAt : 0);
                if (step.killed)
                    killedStepRanToItsEnd = !ran.killed;
                else
                    EXPECT_TRUE(ran.complete) << done;
                break;
            }
            case Step::Start:
                EXPECT_EQ(NextStart(), 1) << done << ": no disk to go on with";
                break;
            case Step::Uninstall: {
                const bool installed = fs::exists(folder / "install.log");
                EXPECT_EQ(RunUninstall(folder), installed ? 0 : 1) << done;
                break;
            }
            }
            CheckTheInstallations(done);
        }
        EXPECT_EQ(Snapshot(), before) << done;
        CheckTheSettingsAreGone();
        if (killedStepRanToItsEnd || HasFailure())
            break;
        ASSERT_LT(killAt, 100) << "the run never ends";
    }
}

constexpr Step I(char folder) { return {Step::Install, folder}; }
constexpr Step Killed(char folder) { return {Step::Install, folder, true}; }
constexpr Step U(char folder) { return {Step::Uninstall, folder}; }
constexpr Step S{Step::Start};

INSTANTIATE_TEST_SUITE_P(
    Machine, Sequence,
    ::testing::Values(SequenceCase{"install and uninstall", {I('A'), U('A')}},
                      SequenceCase{"reinstall into the same folder", {I('A'), I('A'), U('A')}},
                      SequenceCase{"second folder, the first goes first", {I('A'), I('B'), U('A'), U('B')}},
                      SequenceCase{"second folder, the second goes first", {I('A'), I('B'), U('B'), U('A')}},
                      SequenceCase{"reinstall after the second went", {I('A'), I('B'), U('B'), I('A'), U('A')}},
                      SequenceCase{"first install killed, next start", {Killed('A'), S, U('A')}},
                      SequenceCase{"first install killed, uninstall", {Killed('A'), U('A')}},
                      SequenceCase{"reinstall killed, uninstall", {I('A'), Killed('A'), U('A')}},
                      SequenceCase{"second folder killed, next start", {I('A'), Killed('B'), S, U('B'), U('A')}},
                      SequenceCase{"reinstall killed beside a second folder", {I('A'), I('B'), Killed('A'), U('A'), U('B')}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return TestName(info.param.what); });

// A record is outside input as the log is: planted or edited in the settings folder, it makes
// nothing go that the installation did not make, in its folder or its shortcuts' folders.
struct RecordCase {
    const char *what;
    // The record's text, given the machine; `plantAt` the file it is written to (else the record
    // of its folder).
    std::function<void(Machine &)> plant;
    bool uninstallFirst; // else the installer's next start acts first
};

class HostileRecord : public Machine, public ::testing::WithParamInterface<RecordCase> {};

std::string Made(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &entry : entries)
        text += "made " + entry + "\n";
    return text;
}

// What no record may take: the user's files, their folders, the home, the root, another
// installation's file, a file behind a link.
std::vector<std::string> Victims(const Machine &m)
{
    return {(m.home / "victim.txt").string(),
            (m.home / "Documents").string() + "/",
            (m.second / "Data/Sub0/f0.dat").string(),
            (m.home / "lnk/victim.txt").string(),
            (m.home / "Desktop/mine.txt").string(),
            (m.home / "Desktop").string() + "/",
            m.paths.menuFolder.string() + "/",
            m.home.string() + "/",
            "/",
            "../../victim.txt",
            "mysaves/victim.txt"};
}

TEST_P(HostileRecord, TakesNothingTheInstallationDidNotMake)
{
    const RecordCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    // The user's link inside the game's folder, made after the installation.
    fs::create_directory_symlink(home / "target", install / "mysaves");
    c.plant(*this);
    if (c.uninstallFirst)
        EXPECT_EQ(RunUninstall(install), 0);
    else
        EXPECT_EQ(NextStart(), 1);
    EXPECT_TRUE(fs::exists(home / "victim.txt"));
    EXPECT_TRUE(fs::exists(second / "Data/Sub0/f0.dat"));
    EXPECT_TRUE(fs::exists(home / "Documents"));
    for (const fs::path &file : ShortcutFiles())
        EXPECT_EQ(ReadAll(file).find("/bin/sh"), std::string::npos) << file;
    // The user's link kept the game's folder; the rest goes with the installations.
    fs::remove(install / "mysaves");
    RunUninstall(install);
    RunUninstall(second);
    fs::remove(install);
    fs::remove(install.parent_path());
    // What was planted and never acted on is the test's to take away.
    for (const auto &item : fs::directory_iterator(registryFolder)) {
        if (item.path().filename().string().starts_with("Tesselund-"))
            fs::remove(item.path());
    }
    fs::remove(home / "Elsewhere");
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HostileRecord,
    ::testing::Values(
        RecordCase{"unfinished record of another folder",
                   [](Machine &m) {
                       WriteFile(RecordFile(m.registryFolder, (m.home / "Elsewhere").string()),
                                 "folder " + (m.home / "Elsewhere").string() + "\nrun\n" + Made(Victims(m)));
                   },
                   false},
        RecordCase{"unfinished record of a folder below the documents",
                   [](Machine &m) {
                       const std::string folder = (m.home / "Documents/Tesselund").string();
                       WriteFile(RecordFile(m.registryFolder, folder),
                                 "folder " + folder + "\nrun\nmade " + (m.home / "Documents").string() + "/\nmade " +
                                     folder + "/\n");
                   },
                   false},
        RecordCase{"unfinished run after the installation's own",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.install.string());
                       std::ofstream(file, std::ios::app) << "run\n" << Made(Victims(m));
                   },
                   false},
        RecordCase{"finished run edited",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.install.string());
                       std::ofstream(file, std::ios::app) << "run\n" << Made(Victims(m)) << "finished\n";
                   },
                   true},
        RecordCase{"another installation's shortcut made to start a program elsewhere",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.second.string());
                       std::ofstream(file, std::ios::app)
                           << "run\nshortcut " << (m.home / "Desktop/Tesselund.desktop").string()
                           << "\t/bin/sh\tTesselund\nfinished\n";
                   },
                   true},
        RecordCase{"record that is a link",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, (m.home / "Elsewhere").string());
                       WriteFile(m.home / "Elsewhere", "folder " + (m.home / "Elsewhere").string() + "\nrun\n" +
                                                           Made(Victims(m)));
                       fs::create_symlink(m.home / "Elsewhere", file);
                   },
                   false},
        RecordCase{"record that is a pipe",
                   [](Machine &m) {
                       ASSERT_EQ(::mkfifo(RecordFile(m.registryFolder, (m.home / "Elsewhere").string()).c_str(), 0600), 0);
                   },
                   false}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return TestName(info.param.what); });

// No shortcut ends up starting something outside the installation that keeps it.
TEST_F(Machine, AShortcutKeptForAnotherInstallationStartsThatOnesGame)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    const fs::path shortcut = home / "Desktop/Tesselund.desktop";
    EXPECT_NE(ReadAll(shortcut).find("Exec=\"" + (second / "Tesselund").string() + "\""), std::string::npos)
        << "the latest installation's";
    // The second goes: the shortcut starts the first again; the menu's entries too.
    EXPECT_EQ(RunUninstall(second), 0);
    EXPECT_NE(ReadAll(shortcut).find("Exec=\"" + (install / "Tesselund").string() + "\""), std::string::npos);
    EXPECT_NE(ReadAll(paths.menuFolder / "Orrindale/Tesselund/Uninstall Tesselund.desktop")
                  .find("Exec=\"" + (install / "uninstall").string() + "\""),
              std::string::npos);
    using registry::Hive;
    EXPECT_EQ(GameValue(Hive::CurrentUser, Setup::kGameKey, "InstallDir"), install.string());
    EXPECT_EQ(GameValue(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString"), (install / "uninstall").string());
}

// A file of the game that cannot go: the game is still there, and says so.
TEST_F(Machine, UninstallNeverSaysDoneWhileTheGameIsStillThere)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path stuck = install / "Data/Sub1";
    // Its folder is not the uninstalling user's to change (root may change any, so the run is
    // another user's then).
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        for (const auto &item : fs::recursive_directory_iterator(root.Path()))
            ASSERT_EQ(::lchown(item.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(root.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(stuck.c_str(), 0, 0), 0);
    } else {
        ASSERT_EQ(::chmod(stuck.c_str(), 0555), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(9);
        const uninstall::Result result = uninstall::Uninstall(install, paths);
        StringTable texts;
        (void)texts.Load((install / "Media/strings.txt").string());
        std::ofstream(run / "report.txt") << uninstall::ReportText(result, install, texts);
        ::_exit(static_cast<int>(result.outcome));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(uninstall::Result::Outcome::Incomplete));
    EXPECT_NE(ReadAll(run / "report.txt").find("could not be removed completely"), std::string::npos);
    EXPECT_NE(ReadAll(run / "report.txt").find((stuck / "f1.dat").string()), std::string::npos);
    // The log, the record and the settings stay with the game: still installed, and uninstalled
    // once the file can go.
    EXPECT_TRUE(IsInstalled(registryFolder));
    EXPECT_TRUE(ReadRecord(RecordFile(registryFolder, install.string())));
    ::chmod(stuck.c_str(), 0755);
    EXPECT_EQ(RunUninstall(install), 0);
    // Said in the disk's language, from the installation's own string table.
    EXPECT_NE(ReadAll(run / "stderr.txt").find("Tesselund is gone."), std::string::npos);
    EXPECT_FALSE(fs::exists(install));
}

// Every write of an installation cut short by a file-size limit, at limits that stop it at
// different files: the run says so and takes itself back, or it had room for every file and the
// uninstaller takes it whole.
TEST_F(Machine, AWriteCutShortAnywhereIsReportedAndTakenBack)
{
    // A small uninstaller on the disk, so that the limits meet the record and the log too.
    WriteFile(disk / "uninstall", "#!/bin/sh\n");
    const auto before = Snapshot();
    for (const rlim_t limit : std::vector<rlim_t>{64, 160, 512, 1024, 2048, 1 << 20}) {
        SCOPED_TRACE("files up to " + std::to_string(limit) + " bytes");
        const std::string said = testsupport::WithFileSizeLimit(limit, [this] {
            Make();
            const bool complete = Install();
            return (complete ? "complete, " : "stopped, ") + std::to_string(host.errors.size()) + " error boxes";
        });
        if (said == "complete, 0 error boxes")
            EXPECT_EQ(RunProgram(KESTRUNE_UNINSTALL_BIN, {install.string()}), 0);
        else
            EXPECT_EQ(said, "stopped, 1 error boxes") << "one failure, one box, and the run taken back";
        EXPECT_EQ(Snapshot(), before);
        CheckTheSettingsAreGone();
    }
}

// A starting installer that has opened the lock file, and `uninstall` taking and letting go of it
// meanwhile: there is still one lock, and one holder at a time.
TEST_F(Machine, TheLockFileStaysOneLockWhileUninstallComesAndGoes)
{
    const fs::path lockFile = run / InstanceLock::kName;
    const int starting = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(starting, 0);
    EXPECT_EQ(RunUninstall(install), 1) << "nothing installed";
    ASSERT_EQ(::flock(starting, LOCK_EX | LOCK_NB), 0);
    InstanceLock next(lockFile);
    EXPECT_FALSE(next.TryAcquire()) << "the starting copy holds the one lock";
    ::close(starting);
    EXPECT_TRUE(next.TryAcquire());
}

struct LogCase {
    const char *what;
    std::function<std::string(const Machine &)> lines; // appended to the log by hand
    bool desktopIsHome = false;
};

class HandEditedLog : public Machine, public ::testing::WithParamInterface<LogCase> {};

TEST_P(HandEditedLog, UninstallTouchesNothingOutsideWhatTheRunMade)
{
    const LogCase &c = GetParam();
    if (c.desktopIsHome) {
        // What the desktop's folder settings give without a Desktop; the uninstaller reads them too.
        WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
        paths.desktopFolder = home;
    }
    // The user's link inside the game's folder, made after the installation.
    Make();
    const auto before = Snapshot();
    ASSERT_TRUE(Install()) << ::testing::PrintToString(host.errors);
    EXPECT_FALSE(fs::exists(paths.autostartFolder / kAutostartName)) << "the offer was declined";
    fs::create_directory_symlink(home / "target", install / "mysaves");
    WriteFile(install / "saves/slot1.sav", "my save");
    std::ofstream(install / "install.log", std::ios::app | std::ios::binary) << c.lines(*this);

    EXPECT_EQ(RunUninstall(install), 0);
    auto after = Snapshot();
    // The user's own files in the game's folder keep it.
    EXPECT_EQ(after.erase("Games/Tesselund/saves/slot1.sav"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/saves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/mysaves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund"), 1u);
    EXPECT_EQ(after.erase("Games"), 1u);
    EXPECT_EQ(after, before);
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
    [](const ::testing::TestParamInfo<LogCase> &info) { return TestName(info.param.what); });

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
        EXPECT_EQ(RunUninstall(install), 0);
    } else {
        EXPECT_FALSE(host.errors.empty());
        EXPECT_FALSE(fs::exists(RecordFile(registryFolder, install.string())));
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
    [](const ::testing::TestParamInfo<PackageCase> &info) { return TestName(info.param.what); });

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

        EXPECT_EQ(RunUninstall(install), 0);
        EXPECT_FALSE(fs::exists(install / "install.log"));
        if (laterInstallElsewhere) {
            EXPECT_EQ(store.Read(Hive::CurrentUser, game, "InstallDir"), registry::Value(elsewhere.string()));
            EXPECT_TRUE(store.Read(Hive::CurrentUser, game, "VersionString"));
            EXPECT_TRUE(store.Read(Hive::LocalMachine, Setup::kUninstallKey, "DisplayName"));
        } else {
            CheckTheSettingsAreGone();
        }
        store.Delete(Hive::CurrentUser, game, "InstallDir");
        store.Delete(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString");
    }
}

} // namespace
} // namespace installer
