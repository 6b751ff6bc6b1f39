// The machine of the installer's tests with the real programs: a scratch home with the user's own
// files, a disk with its packages and the real uninstaller, the installer's setup run in-process or
// in a process of its own, the real `uninstall` and `installer` programs, and a snapshot of the home
// to compare with.
#pragma once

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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>


namespace installer::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string TestName(const char *what)
{
    std::string name;
    for (const char *p = what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

struct Runner : ProcessRunner {
    std::function<void(const std::string &)> onProgram;
    std::function<void(const std::vector<std::string> &)> onArguments;
    std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments, bool) override
    {
        if (onProgram)
            onProgram(program);
        if (onArguments)
            onArguments(arguments);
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
    fs::path runtime = run; // XDG_RUNTIME_DIR of the programs: where their lock file is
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

    // A real program with a home of its own, and no display: its box goes to the standard error
    // ("stderr.txt" in `run`). In the child of a fork: it never returns.
    [[noreturn]] void ExecProgram(const fs::path &program, const std::vector<std::string> &arguments,
                                  rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        const std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                                      "TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin"};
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
        // Writes past the limit fail (EFBIG) as on a full disk; the ignored signal stays ignored.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY && (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR))
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }

    int RunProgram(const fs::path &program, const std::vector<std::string> &arguments = {},
                   rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        const pid_t child = ::fork();
        if (child == 0)
            ExecProgram(program, arguments, fileSizeLimit);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the programs said on the standard error since the last call.
    std::string TakeStderr() const
    {
        const std::string said = ReadAll(run / "stderr.txt");
        fs::remove(run / "stderr.txt");
        return said;
    }

    // The uninstaller as the user starts it: the one in the folder, else the disk's, told the folder.
    std::pair<fs::path, std::vector<std::string>> UninstallCommand(const fs::path &folder) const
    {
        if (fs::exists(folder / "uninstall"))
            return {folder / "uninstall", {}};
        return {disk / "uninstall", {folder.string()}};
    }

    int RunUninstall(const fs::path &folder, rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        const auto [program, arguments] = UninstallCommand(folder);
        return RunProgram(program, arguments, fileSizeLimit);
    }

    // The next start of the installer: the copy, here without a disk to go on with.
    std::vector<std::string> NextStartArguments() const { return {"-CDPath", (fs::path(root.Path()) / "no disk").string()}; }
    int NextStart() const { return RunProgram(KESTRUNE_INSTALLER_BIN, NextStartArguments()); }

    // Every path below the home with its contents; the registry's own files stay by design (its
    // values are looked at on their own).
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> out;
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path &path = it->path();
            // The records and their writers' temporary files count; the hives and theirs do not.
            const std::string leaf = path.filename().string();
            if (path.parent_path() == registryFolder && !leaf.starts_with("Tesselund-") && !leaf.starts_with(".Tesselund-"))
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

} // namespace installer::test
