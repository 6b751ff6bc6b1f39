#include "setup/startup.h"

#include "registry/registry.h"
#include "setup/desktopentry.h"
#include "setup/installkeys.h"
#include "setup/notices.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/storedfile.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCdPath = "-CDPath";
constexpr std::string_view kAdditional = "-AdditionalInstall";
constexpr std::string_view kCopyFolderPrefix = "tesselund-";
constexpr const char *kCopyMusic = "Back.ogg";
// A copy's folder made by another start at the same moment may go under a sweep once; a few
// tries make a folder that stays.
constexpr int kCopyFolderTries = 4;

// The folder that cannot take a hive's new file now, with why; nothing when both can. A folder
// that is not there yet is made by the first write, which says itself why it cannot be.
std::optional<std::string> UnwritableSettings(const fs::path &registryFolder)
{
    const registry::Store store(registryFolder);
    for (const registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        try {
            const auto problem = store.CheckWrite(hive);
            if (problem && problem->error != std::errc::no_such_file_or_directory)
                return problem->folder.string() + ": " + problem->error.message();
        } catch (const com::Error &error) {
            return error.Description();
        }
    }
    return std::nullopt;
}

fs::path EnvFolder(const char *name, const fs::path &fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value == '/' ? fs::path(value) : fallback;
}

} // namespace

CommandLine CommandLine::Parse(const std::vector<std::string> &arguments)
{
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i)
        text += (i > 0 ? " " : "") + arguments[i];
    CommandLine line;
    line.additionalInstall = text.find(kAdditional) != std::string::npos;
    if (const size_t at = text.find(kCdPath); at != std::string::npos) {
        line.cdPath = true;
        line.cdFolder = text.substr(std::min(text.size(), at + kCdPath.size() + 1));
    }
    return line;
}

StartupPaths StartupPaths::FromEnvironment()
{
    StartupPaths paths;
    paths.registryFolder = registry::DefaultFolder();
    const char *home = std::getenv("HOME");
    const fs::path homeFolder = home != nullptr ? home : "/";
    paths.autostartFolder = EnvFolder("XDG_CONFIG_HOME", homeFolder / ".config") / "autostart";
    std::error_code error;
    paths.tempFolder = fs::temp_directory_path(error);
    if (error)
        paths.tempFolder = "/tmp";
    // Beside the installations' records, in the user's own settings folder: every copy that can
    // reach the records and the games they name meets it, whichever session it runs in (a runtime
    // folder is the session's), and nobody else can plant or hold it.
    paths.lockFile = paths.registryFolder / InstanceLock::kName;
    return paths;
}

std::optional<std::string> ReadGameString(const fs::path &registryFolder, const char *name)
{
    try {
        const auto value = registry::Store(registryFolder).Read(registry::Hive::CurrentUser, kGameKey, name);
        if (value && std::holds_alternative<std::string>(*value))
            return std::get<std::string>(*value);
    } catch (const com::Error &) {
        // Unreadable: as if missing.
    }
    return std::nullopt;
}

void WriteGameString(const fs::path &registryFolder, const char *name, const std::string &value)
{
    registry::Store(registryFolder).Write(registry::Hive::CurrentUser, kGameKey, name, value);
}

std::string AutostartEntry(const std::string &diskProgram)
{
    return "[Desktop Entry]\nType=Application\nName=Tesselund Installation\nExec=" + EntryValue(ExecArgument(diskProgram)) +
           " -AdditionalInstall\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
}

std::error_code WriteAutostartEntry(const fs::path &autostartFolder, const std::string &diskProgram)
{
    std::error_code error;
    fs::create_directories(autostartFolder, error);
    if (error)
        return error;
    return WriteBelow(autostartFolder, kAutostartName, AutostartEntry(diskProgram), 0644);
}

std::optional<UnreadFile> UnreadableAutostartEntry(const fs::path &autostartFolder)
{
    const fs::path entry = autostartFolder / kAutostartName;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return UnreadFile{entry.string(), S_ISLNK(info.st_mode) ? files::NotPlainFile::Link : files::NotPlainFile::Special};
}

void RemoveAutostartEntry(const fs::path &autostartFolder)
{
    std::error_code ignored;
    bool removed = fs::remove(autostartFolder / kAutostartName, ignored);
    // A writer killed before its rename left its temporary file.
    for (const auto &item : fs::directory_iterator(autostartFolder, ignored)) {
        const std::string name = item.path().filename().string();
        if (files::TemporaryTarget(name) == kAutostartName && item.is_regular_file(ignored) && !item.is_symlink(ignored))
            removed = fs::remove(item.path(), ignored) || removed;
    }
    if (removed)
        ::rmdir(autostartFolder.c_str()); // only when empty
}

namespace {

bool IsCopyFolderName(const std::string &name)
{
    return name.starts_with(kCopyFolderPrefix) && name.size() == kCopyFolderPrefix.size() + 6;
}

// A private folder, opened without following a link, and locked as asked; -1 when it is not one
// of ours or the lock is not to be had.
int LockCopyFolder(int tempFd, const std::string &name, int operation)
{
    const int fd = ::openat(tempFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || ::flock(fd, operation | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void EmptyCopyFolder(int tempFd, int folderFd, const std::string &name)
{
    for (const char *file : {kTempProgram, kCopyMusic})
        ::unlinkat(folderFd, file, 0);
    files::RemoveLeftovers(folderFd, kCopyMusic); // a start killed while it copied the music
    ::unlinkat(tempFd, name.c_str(), AT_REMOVEDIR); // only when that emptied it
}

} // namespace

void RemovePrivateCopy(const fs::path &ownPath, const StartupPaths &paths)
{
    const fs::path folder = ownPath.parent_path();
    // Only the folder FirstStart makes: "tesselund-XXXXXX" right in the temporary folder.
    if (folder.parent_path() != paths.tempFolder || !IsCopyFolderName(folder.filename().string()) ||
        ownPath.filename() != kTempProgram)
        return;
    const int tempFd = ::open(paths.tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    const int folderFd = ::openat(tempFd, folder.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd >= 0) {
        EmptyCopyFolder(tempFd, folderFd, folder.filename().string());
        ::close(folderFd);
    }
    ::close(tempFd);
}

PrivateCopyLock::PrivateCopyLock(const fs::path &ownPath, const StartupPaths &paths)
{
    const fs::path folder = ownPath.parent_path();
    if (folder.parent_path() != paths.tempFolder || !IsCopyFolderName(folder.filename().string()))
        return;
    const int tempFd = ::open(paths.tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    m_fd = LockCopyFolder(tempFd, folder.filename().string(), LOCK_SH);
    ::close(tempFd);
}

PrivateCopyLock::~PrivateCopyLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<fs::path> RemoveLeftCopies(const StartupPaths &paths)
{
    std::vector<fs::path> removed;
    const int tempFd = ::open(paths.tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return removed;
    std::error_code error;
    for (const auto &item : fs::directory_iterator(paths.tempFolder, error)) {
        const std::string name = item.path().filename().string();
        if (!IsCopyFolderName(name))
            continue;
        // Free to lock alone: no copy runs from it, and no first start is filling it.
        const int folderFd = LockCopyFolder(tempFd, name, LOCK_EX);
        if (folderFd < 0)
            continue;
        EmptyCopyFolder(tempFd, folderFd, name);
        struct stat info {};
        if (::fstatat(tempFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            removed.push_back(item.path());
        ::close(folderFd);
    }
    ::close(tempFd);
    return removed;
}

FirstStartResult FirstStart(const fs::path &ownPath, const std::vector<std::string> &arguments,
                            const StartupPaths &paths, ProcessRunner &runner)
{
    FirstStartResult result;
    if (const auto unwritable = UnwritableSettings(paths.registryFolder)) {
        result.error = NoticeText(StringTable(), notices::kSettingsLost, *unwritable);
        return result;
    }
    try {
        WriteGameString(paths.registryFolder, "ExeCDPath", ownPath.string());
    } catch (const com::Error &error) {
        result.error = "Cannot keep the disk program's path: " + error.Description();
        return result;
    }
    std::error_code error;

    // A new folder of mode 0700 with an unpredictable name: nobody else can plant a program or a
    // library where the copy runs. Its lock goes to the copy with its handle (not closed on exec),
    // so the copy holds it from its first instruction.
    fs::path folder;
    int lockFd = -1;
    for (int attempt = 0; attempt < kCopyFolderTries && lockFd < 0; ++attempt) {
        std::string pattern = (paths.tempFolder / (std::string(kCopyFolderPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            result.error = "Cannot make a temporary folder in " + paths.tempFolder.string();
            return result;
        }
        folder = pattern;
        lockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        struct stat info {};
        // Another start may have swept the empty folder between its making and the lock.
        if (lockFd >= 0 && (::flock(lockFd, LOCK_SH) != 0 || ::fstat(lockFd, &info) != 0 || info.st_nlink == 0)) {
            ::close(lockFd);
            lockFd = -1;
        }
    }
    if (lockFd < 0) {
        result.error = "Cannot keep a temporary folder in " + paths.tempFolder.string();
        return result;
    }
    struct LockHandle {
        int fd;
        ~LockHandle() { ::close(fd); }
    } lock{lockFd};
    const fs::path copy = folder / kTempProgram;
    fs::copy_file(ownPath, copy, error);
    if (error) {
        result.error = "Cannot copy the installer to " + copy.string() + ": " + error.message();
        RemovePrivateCopy(copy, paths);
        return result;
    }
    fs::permissions(copy, fs::perms::owner_all, fs::perm_options::replace, error);
    // The disk's music, only from a plain file; silence when it cannot be copied.
    (void)files::ReplaceFileWithCopy(folder / kCopyMusic, ownPath.parent_path() / "MainMedia" / kCopyMusic,
                                     {.mode = 0600, .syncToDisk = false, .plainSource = true});

    std::vector<std::string> copyArguments = arguments;
    copyArguments.push_back(std::string(kCdPath));
    copyArguments.push_back(ownPath.parent_path().string());
    if (!runner.Run(copy.string(), copyArguments, false)) {
        result.error = "Cannot start " + copy.string();
        RemovePrivateCopy(copy, paths);
        return result;
    }
    result.copy = copy;
    return result;
}

bool InstanceLock::TryAcquire()
{
    if (m_fd >= 0)
        return true;
    m_error.clear();
    // The settings folder, only the user's, as the registry makes it.
    fs::path partial;
    for (const fs::path &part : m_file.parent_path()) {
        partial /= part;
        (void)::mkdir(partial.c_str(), 0700);
    }
    // Never followed or waited on: a link, a named pipe or a device put at its name is no lock.
    files::FileDescriptor file;
    if ((m_error = files::OpenPlainFileForWriting(AT_FDCWD, m_file, O_RDWR | O_CREAT, 0600, file)))
        return false;
    m_fd = file.Release();
    // A record lock, which is this process's own: a process forked from it without an exec (a box
    // drawn in one, SDL's or ours) never holds it, so it goes with the copy however the copy ends.
    // (A lock of flock's kind belongs to the open file, which every fork shares.)
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_SETLK, &whole) != 0) {
        if (errno != EAGAIN && errno != EACCES)
            m_error = {errno, std::generic_category()};
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void InstanceLock::Release()
{
    // Closing the file lets go of the lock.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool IsInstalled(const fs::path &registryFolder)
{
    const auto folder = ReadGameString(registryFolder, "InstallDir");
    if (!folder || folder->empty())
        return false;
    std::error_code error;
    return fs::exists(fs::path(*folder) / "install.log", error) && fs::exists(fs::path(*folder) / Setup::kUninstaller, error);
}

std::array<uint8_t, 16> ReadOffersState(const fs::path &installFolder)
{
    std::array<uint8_t, 16> state{};
    files::FileDescriptor fd;
    // Only the first bytes count, whatever the size.
    if (files::OpenPlainFileAt(AT_FDCWD, (installFolder / "addinstf.bin").string(), UINT64_MAX, fd))
        return state;
    for (size_t done = 0; done < state.size();) {
        const ssize_t n = ::read(fd.Get(), state.data() + done, state.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return state;
}

bool AllAdditionalOffered(const fs::path &installFolder)
{
    const std::array<uint8_t, 16> state = ReadOffersState(installFolder);
    return std::all_of(state.begin(), state.end(), [](uint8_t offered) { return offered == 1; });
}

} // namespace installer
