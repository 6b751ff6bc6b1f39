/*
 * Sets up the machine that the installer's tests run on, with a home, a disk and runtime folders
 * under one temporary root, plus a scripted runner and a recording host. SetUp fills the disk and
 * then calls SetUpHome, which also fills in paths. UseSampleDisk may first point Make at a sample
 * table; Make writes a table or takes that one, MakeSetup builds the Setup from it, and only then
 * can Install drive it. Real programs run in a forked child through ExecProgram, with a fixed
 * environment, stderr appended to a file in run and the private mounts entered there, and WaitFor
 * reaps the child. Snapshots, record lists and CheckTheInstallations read the resulting files
 * back.
 */
#include "installer/testsupport/machine.h"

#include "rar4writer.h"
#include "registry/registry.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/userdirs.h"
#include "testsupport/privatemounts.h"
#include "testsupport/program.h"

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <sstream>

namespace installer::test {

namespace fs = std::filesystem;

namespace {

// This process in a mount namespace of its own, with the bind mounts and the file systems.
bool EnterPrivateMounts(const std::vector<std::pair<fs::path, fs::path>> &binds,
                        const std::vector<fs::path> &fileSystems = {}, const std::vector<fs::path> &readOnly = {})
{
    return testsupport::EnterPrivateMounts({binds, fileSystems, readOnly});
}

// The child's exit code, -1 when a signal ended it, or Machine::kHung when it had not ended within
// a generous wait (it is killed then): a program that waits for ever fails its test, and the suite
// goes on.
int WaitFor(pid_t child)
{
    // A failed fork gives -1, with nothing to wait for.
    if (child < 0)
        return -1;
    const std::optional<int> status = testsupport::WaitForExit(child);
    // The child is killed and reaped so that it leaves no zombie, and kHung keeps this case apart
    // from every exit code.
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return Machine::kHung;
    }
    // A status of 128 or more gives -1, the same as a signal's end.
    return *status < 128 ? *status : -1;
}

} // namespace

void WriteFile(const fs::path &path, const std::string &text)
{
    // Parent folders are made first; an existing file is replaced whole.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadAll(const fs::path &path)
{
    // In blocks: a snapshot reads the programs in the game's folder, megabytes each.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Moving the stream out lets str() hand over its buffer instead of copying it.
    return std::move(text).str();
}

std::string TestName(const char *what)
{
    std::string name;
    for (const char *p = what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

std::map<std::string, std::string> SnapshotOf(const fs::path &root, const std::function<bool(const fs::path &)> &skip)
{
    std::map<std::string, std::string> out;
    // Links to folders are not followed, so a link's target is not read through it. A skipped
    // folder drops only its own entry, since its children are still visited and tested one by one.
    // The map's ordering lets two snapshots be compared directly.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &path = it->path();
        if (skip && skip(path))
            continue;
        const std::string name = path.lexically_relative(root).string(); // a link named as itself
        if (it->is_symlink())
            out[name] = "<link> " + fs::read_symlink(path).string();
        else
            out[name] = it->is_directory() ? "<dir>" : ReadAll(path);
    }
    return out;
}

std::optional<int> ScriptedRunner::Run(const std::string &program, const std::vector<std::string> &arguments, bool wait)
{
    calls.push_back({program, arguments, wait});
    // A copy, because onRun or onBox may call Run again, and the push_back that follows could
    // invalidate a reference into calls.
    const Call call = calls.back();
    if (onRun)
        onRun(call);
    // Only a path that ends in "/" plus the box program's name counts as a box; every other start
    // gives 0.
    if (!program.ends_with(std::string("/") + MessageBoxes::kProgram))
        return 0;
    if (onBox)
        onBox(call);
    // When a real box program is set, it answers and the queue is left untouched.
    if (boxes != nullptr)
        return boxes->Ask(program, arguments);
    if (answers.empty())
        return 0;
    // Answers are used in order, one per box; a queued nullopt is returned as it is.
    const std::optional<int> answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<ScriptedRunner::Call> ScriptedRunner::Boxes() const
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [](const Call &call) {
        return call.program.ends_with(std::string("/") + MessageBoxes::kProgram);
    });
    return out;
}

void RecordingHost::SetProgress(float fraction)
{
    progress.push_back(fraction);
    // The fraction is already recorded when onProgress runs.
    if (onProgress)
        onProgress(fraction);
}

fs::path Machine::UninstallProgram() { return KESTRUNE_UNINSTALL_BIN; }
fs::path Machine::InstallerProgram() { return KESTRUNE_INSTALLER_BIN; }
fs::path Machine::MsgBoxProgram() { return KESTRUNE_MSGBOX_BIN; }

void Machine::SetUp()
{
    fs::create_directories(run);
    fs::create_directories(tmp);
    // An empty file named cd1, the same name that PATH_SOURCE0 gives before core.rar.
    WriteFile(disk / "cd1", "");
    WriteFile(disk / "Tesselund", "#!/bin/sh\n");
    // copy_file throws if the file exists, so SetUp fills a given disk only once.
    fs::copy_file(UninstallProgram(), disk / "uninstall");
    std::vector<rar4::Entry> core{{"Data", "", rar4::Entry::Directory}};
    // Eight files spread over Sub0 to Sub2 by i % 3, each 100+i bytes: f7 is 107 bytes in Sub1.
    for (int i = 0; i < 8; ++i)
        core.push_back({"Data/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat", std::string(100 + i, 'c')});
    // On failure, ASSERT_TRUE returns from SetUp, so the home is not made.
    ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(), core));
    ASSERT_TRUE(rar4::WriteArchive((disk / "settingsLow.pak").string(), {{"Data/settings.ini", "low"}}));
    SetUpHome();
}

void Machine::BecomeAnotherUser(const fs::path &theirHome)
{
    // Only home and registryFolder move; install and second still lie under the first home.
    home = theirHome;
    registryFolder = home / ".config/kestrune";
    SetUpHome();
}

fs::path Machine::LinkHiveIntoDotfiles(const std::string &name)
{
    const fs::path dotfiles = fs::path(root.Path()) / "dotfiles";
    fs::create_directories(dotfiles);
    // The hive must already be in registryFolder, or rename throws; afterwards the store reaches
    // it through the link.
    fs::rename(registryFolder / name, dotfiles / name);
    fs::create_symlink(dotfiles / name, registryFolder / name);
    return dotfiles;
}

void Machine::SetUpHome()
{
    WriteFile(home / "mine.txt", "mine");
    WriteFile(home / "Desktop/mine.txt", "mine");
    WriteFile(home / "sibling/keep.txt", "keep");
    WriteFile(home / "target/victim.txt", "victim");
    WriteFile(home / "victim.txt", "victim");
    fs::create_directories(home / "Documents");
    // lnk leads to target, so deleting through the link would reach target/victim.txt, which a
    // snapshot lists under its own path.
    fs::create_directory_symlink(home / "target", home / "lnk");
    fs::create_directories(home / ".local/share/applications");
    // The first start wrote the disk program's place and the language screen the language, both in
    // the folder of the registry (and both stay for the next installation).
    registry::Store store(registryFolder);
    store.Write(registry::Hive::CurrentUser, kGameKey, "ExeCDPath", (disk / "installer").string());
    store.Write(registry::Hive::CurrentUser, kGameKey, "MediaDir", std::string("MediaEngl"));
    paths.registryFolder = registryFolder;
    paths.menuFolder = home / ".local/share/applications";
    paths.desktopFolder = home / "Desktop";
    paths.autostartFolder = home / ".config/autostart";
    paths.restartCommand = {};
    paths.homeFolder = home;
    paths.userFolders = UserFolders(home, home / ".config");
}

void Machine::MakeSetup(const fs::path &stringsFile, const fs::path &folder)
{
    // A table that fails to load returns from here and leaves setup as it was.
    ASSERT_TRUE(strings.Load(stringsFile.string()));
    // Box errors go to the host and so land in host.errors; the boxes exist before Setup is given
    // them.
    boxes = std::make_unique<MessageBoxes>(runner, strings, disk.string(),
                                           [this](const std::string &message) { host.ReportError(message); });
    setup = std::make_unique<installer::Setup>(host, flags, strings, *boxes, runner, paths);
    setup->SetStartFolder(disk.string());
    setup->SetInstallFolder((folder.empty() ? install : folder).string());
}

void Machine::Make(const std::string &extraPackages, const fs::path &folder)
{
    // Once UseSampleDisk has chosen a table, extraPackages is ignored and no table is written.
    if (!diskStringsFile.empty()) {
        MakeSetup(diskStringsFile, folder);
        return;
    }
    // Tab-separated key and value lines; extraPackages go right after the core package's line, and
    // diskStrings go last.
    WriteFile(disk / "MediaEngl/strings.txt",
              "STR_APP_TITLE\tTesselund\nSTR_YES\tYes\nSTR_NO\tNo\nSTR_OK\tOK\nINT_SPACE_NEED\t0\n"
              "PATH_SOURCE0\tcd1:core.rar 828\n" + extraPackages +
              "PATH_MAIN_EXECUTABLE\tTesselund\nPATH_GAME_EXE\tTesselund\nPATH_GAME_DIR\tOrrindale\\Tesselund\n"
              "TXT_GAME_ICON_DESCR\tTesselund\nTXT_UNINSTALL_ICON_DESCR\tUninstall Tesselund\n"
              "URL_HOMEPAGE\thttps://tesselund.example.org/\nTXT_SITE_ICON_DESCR\tTesselund on the web\n"
              "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n"
              "MSG_UNINSTALL_DONE\tTesselund is gone.\n" + diskStrings);
    MakeSetup(disk / "MediaEngl/strings.txt", folder);
}

void Machine::UseSampleDisk(const fs::path &sampleDisk, const std::string &media)
{
    // skip_existing keeps the files the disk already has; only the language's table is
    // overwritten.
    for (const char *item : {"Packages", "Disk1", "Disk2", "Manual", "Editor"})
        fs::copy(sampleDisk / item, disk / item, fs::copy_options::recursive | fs::copy_options::skip_existing);
    fs::create_directories(disk / media);
    fs::copy_file(sampleDisk / media / "strings.txt", disk / media / "strings.txt",
                  fs::copy_options::overwrite_existing);
    // Replaces the MediaEngl value that SetUpHome wrote.
    registry::Store(registryFolder).Write(registry::Hive::CurrentUser, kGameKey, "MediaDir", media);
    diskStringsFile = disk / media / "strings.txt";
}

bool Machine::Install()
{
    // Read up front, so that Installed checks the folder the run used.
    const fs::path folder = setup->InstallFolder();
    if (!setup->StartInstall())
        return false;
    // Runs on this thread; the outcome is read back from flags afterwards.
    setup->InstallThread();
    if (!flags.extractionFinished)
        return false;
    // The settings package is extracted on its own, after the main extraction and before
    // FinishInstall.
    if (!setup->ExtractPackage((disk / "settingsLow.pak").string()))
        return false;
    setup->FinishInstall();
    return Installed(folder);
}

bool Machine::Installed(const fs::path &folder) const
{
    // Needs both the log and a record that says installed; a missing or unreadable record gives
    // false.
    const std::optional<Record> record = ReadRecord(RecordFile(registryFolder, folder.string()));
    return fs::exists(folder / "install.log") && record && record->Installed();
}

Machine::Ran Machine::InstallElsewhere(const fs::path &folder, int killAt)
{
    // The child exits with 3 when the install completes and 4 otherwise. The hooks it sets are
    // changed only in the child's copy, so the parent's host and runner stay as they were.
    const pid_t child = ::fork();
    if (child == 0) {
        int steps = 0;
        auto step = [&steps, killAt] {
            if (++steps == killAt)
                ::raise(SIGKILL);
        };
        // Progress reports and program starts share one count: with killAt 3, the third of them
        // raises SIGKILL, and killAt 0 never matches because the count starts at 1.
        host.onProgress = [&step](float) { step(); };
        runner.onRun = [&step](const ScriptedRunner::Call &) { step(); };
        Make("", folder);
        ::_exit(Install() ? 3 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Unlike WaitFor, this waits with no deadline.
    return {WIFSIGNALED(status), WIFEXITED(status) && WEXITSTATUS(status) == 3};
}

bool Machine::CanBindMount()
{
    testsupport::TempDir scratch{"binds"};
    const fs::path folder = fs::path(scratch.Path()) / "folder";
    const fs::path at = fs::path(scratch.Path()) / "at";
    fs::create_directories(folder);
    fs::create_directories(at);
    WriteFile(folder / "there", "");
    const pid_t child = ::fork();
    // The namespace dies with the child; success needs the file in folder to show up at the mount
    // point.
    if (child == 0)
        ::_exit(EnterPrivateMounts({{folder, at}}) && fs::exists(at / "there") ? 0 : 1);
    return WaitFor(child) == 0;
}

int Machine::InPrivateMounts(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Entered only in the child, so the test process keeps its own mounts.
        if (!EnterPrivateMounts(binds, fileSystems, readOnly))
            ::_exit(kNoPrivateMounts);
        // The programs the body runs see these mounts, and mount nothing over them.
        binds.clear();
        fileSystems.clear();
        readOnly.clear();
        ::_exit(body());
    }
    return WaitFor(child);
}

void Machine::ExecProgram(const fs::path &program, const std::vector<std::string> &arguments, rlim_t fileSizeLimit) const
{
    // The child gets only these four variables and then the entries of environment, none of the
    // test's own.
    std::vector<std::string> entries = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                        "TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin"};
    entries.insert(entries.end(), environment.begin(), environment.end());
    // The pointers point into entries and arguments, which live until execve; both arrays end in
    // the null that execve needs.
    std::vector<char *> env;
    for (const std::string &e : entries)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // Appended, so TakeStderr gets what every program has written since its last call. If the open
    // fails, dup2 fails too and stderr is unchanged.
    const int quiet = ::open((run / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(quiet, STDERR_FILENO);
    // Writes past the limit fail (EFBIG) as on a full disk; the ignored signal stays ignored.
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    // The exit codes tell apart which step failed: 126 for the limit or the signal,
    // kNoPrivateMounts for the mounts, 127 for execve.
    if (fileSizeLimit != RLIM_INFINITY &&
        (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR))
        ::_exit(126);
    // Entered after stderr.txt is opened, so that file lies in the test's own view of the tree.
    if (!EnterPrivateMounts(binds, fileSystems, readOnly))
        ::_exit(kNoPrivateMounts);
    ::execve(program.c_str(), argv.data(), env.data());
    ::_exit(127);
}

int Machine::RunProgram(const fs::path &program, const std::vector<std::string> &arguments, rlim_t fileSizeLimit) const
{
    const pid_t child = ::fork();
    // ExecProgram does not return, so the child never gets past this line.
    if (child == 0)
        ExecProgram(program, arguments, fileSizeLimit);
    return WaitFor(child);
}

void Machine::AsTheBuildBeforeLeftIt(const fs::path &folder) const
{
    // Keeps every line that does not begin with start, and ends each kept line with a newline.
    const auto without = [](const fs::path &file, const std::string &start) {
        std::string text;
        std::istringstream in(ReadAll(file));
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with(start))
                text += line + "\n";
        }
        WriteFile(file, text);
    };
    without(RecordFile(registryFolder, folder.string()), "mark ");
    without(folder / "install.log", "installation\t");
}

std::string Machine::TakeStderr() const
{
    // The file is removed, so the next call sees only newer output; a missing file reads as empty.
    const std::string said = ReadAll(run / "stderr.txt");
    fs::remove(run / "stderr.txt");
    return said;
}

std::pair<fs::path, std::vector<std::string>> Machine::UninstallCommand(const fs::path &folder) const
{
    // A folder with its own uninstaller runs it with no arguments; otherwise the disk's copy gets
    // the folder as its only argument.
    if (fs::exists(folder / "uninstall"))
        return {folder / "uninstall", {}};
    return {disk / "uninstall", {folder.string()}};
}

int Machine::RunUninstall(const fs::path &folder, rlim_t fileSizeLimit) const
{
    const auto [program, arguments] = UninstallCommand(folder);
    return RunProgram(program, arguments, fileSizeLimit);
}

std::vector<std::string> Machine::NextStartArguments() const
{
    // A -CDPath under the root that SetUp does not create.
    return {"-CDPath", (fs::path(root.Path()) / "no disk").string()};
}

int Machine::NextStart() const { return RunProgram(InstallerProgram(), NextStartArguments()); }

std::map<std::string, std::string> Machine::Snapshot() const
{
    // The records and their writers' temporary files count; the hives and theirs do not.
    return SnapshotOf(home, [this](const fs::path &path) {
        const std::string leaf = path.filename().string();
        // Skips only files directly in registryFolder whose names do not begin with those
        // prefixes: a hive there is skipped, while Tesselund-a.record and anything in a subfolder
        // are kept.
        return path.parent_path() == registryFolder && !leaf.starts_with("Tesselund-") && !leaf.starts_with(".Tesselund-");
    });
}

std::optional<std::string> Machine::GameValue(registry::Hive hive, const char *key, const char *name) const
{
    const auto value = registry::Store(registryFolder).Read(hive, key, name);
    // std::get throws if the stored value is not a string.
    return value ? std::optional<std::string>(std::get<std::string>(*value)) : std::nullopt;
}

std::vector<fs::path> Machine::RecordFiles() const
{
    std::vector<fs::path> out;
    // Only the top level of the settings folder; the iterator throws if that folder is missing.
    for (const auto &item : fs::directory_iterator(registryFolder)) {
        if (item.path().extension() == ".record")
            out.push_back(item.path());
    }
    return out;
}

std::vector<fs::path> Machine::ShortcutFiles() const
{
    std::vector<fs::path> out;
    // Below the desktop and menu folders only; the autostart folder is not searched.
    for (const fs::path &top : {paths.desktopFolder, paths.menuFolder}) {
        for (const auto &item : fs::recursive_directory_iterator(top)) {
            if (item.path().extension() == ".desktop")
                out.push_back(item.path());
        }
    }
    return out;
}

void Machine::CheckTheInstallations(const std::string &after) const
{
    SCOPED_TRACE(after);
    for (const fs::path &file : ShortcutFiles()) {
        const std::string text = ReadAll(file);
        // A Path= on the text's very first line is not found, because the search needs a newline
        // before it.
        const size_t at = text.find("\nPath=");
        if (at == std::string::npos)
            continue;
        // The length runs to the next newline: in "\nPath=/g\n" found at 0, that newline is at 8,
        // and 8-0-6 = 2 gives "/g".
        const std::string folder = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
        EXPECT_TRUE(Installed(folder)) << file << " starts a game that is gone";
    }
    for (const fs::path &folder : {install, second}) {
        if (!Installed(folder))
            continue;
        std::set<std::string> listed;
        std::ifstream in(folder / "install.log");
        for (std::string line; std::getline(in, line);) {
            if (line.find('\t') != std::string::npos)
                continue; // the installation's mark
            // Backslashes become slashes, relative lines are taken inside the folder, and
            // normalising and trimming trailing slashes make "Data\Sub0\" match the iterator's
            // folder/Data/Sub0.
            std::replace(line.begin(), line.end(), '\\', '/');
            const fs::path path = line.starts_with('/') ? fs::path(line) : folder / line;
            std::string name = path.lexically_normal().string();
            while (name.ends_with('/'))
                name.pop_back();
            listed.insert(name);
        }
        for (const auto &item : fs::recursive_directory_iterator(folder)) {
            // Every entry but the log itself must be listed, folders included.
            const bool listable = item.path().filename() != "install.log";
            EXPECT_TRUE(!listable || listed.contains(item.path().string())) << item.path() << " is not in the log";
        }
        for (const fs::path &file : ShortcutFiles()) {
            // Only a shortcut whose Path line names exactly this folder has to be in its log.
            const bool startsIt = ReadAll(file).find("\nPath=" + folder.string() + "\n") != std::string::npos;
            EXPECT_TRUE(!startsIt || listed.contains(file.string())) << file << " is not in the log of " << folder;
        }
    }
    const auto installDir = GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir");
    // gtest builds the message only on failure, when the value is present, so the dereference
    // always has a value.
    EXPECT_TRUE(!installDir || Installed(*installDir)) << "InstallDir names " << *installDir;
    const auto uninstaller = GameValue(registry::Hive::LocalMachine, kUninstallKey, "UninstallString");
    EXPECT_TRUE(!uninstaller || fs::exists(*uninstaller)) << "UninstallString names " << *uninstaller;
}

void Machine::CheckTheSettingsAreGone() const
{
    using registry::Hive;
    EXPECT_FALSE(GameValue(Hive::CurrentUser, kGameKey, "InstallDir"));
    EXPECT_FALSE(GameValue(Hive::CurrentUser, kGameKey, "VersionString"));
    // The whole uninstall key must be gone, not just its values.
    EXPECT_FALSE(registry::Store(registryFolder).KeyExists(Hive::LocalMachine, kUninstallKey));
    // The disk's own values are for the next installation from it.
    EXPECT_EQ(GameValue(Hive::CurrentUser, kGameKey, "ExeCDPath"), (disk / "installer").string());
    EXPECT_EQ(GameValue(Hive::CurrentUser, kGameKey, "MediaDir"), "MediaEngl");
}

} // namespace installer::test
