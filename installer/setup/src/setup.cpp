#include "setup/setup.h"

#include "files/beneath.h"
#include "files/entrynames.h"
#include "files/wholefile.h"
#include "installer/mediapath.h"
#include "installer/stringtable.h"
#include "rar/unrar.h"
#include "registry/registry.h"
#include "setup/installations.h"
#include "setup/installkeys.h"
#include "setup/messageboxes.h"
#include "setup/notices.h"
#include "setup/storedfile.h"
#include "setup/userdirs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr auto kPausePoll = std::chrono::milliseconds(10);

bool Exists(const fs::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

SetupHost::~SetupHost() = default;

SetupPaths SetupPaths::FromEnvironment()
{
    SetupPaths paths;
    paths.registryFolder = registry::DefaultFolder();
    const char *home = std::getenv("HOME");
    const fs::path homeFolder = home != nullptr ? home : "/";
    const char *data = std::getenv("XDG_DATA_HOME");
    paths.menuFolder = (data != nullptr && *data == '/' ? fs::path(data) : homeFolder / ".local/share") / "applications";
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const fs::path configFolder = config != nullptr && *config == '/' ? fs::path(config) : homeFolder / ".config";
    paths.autostartFolder = configFolder / "autostart";
    paths.desktopFolder = DesktopFolder(homeFolder, configFolder, std::getenv("XDG_DESKTOP_DIR"));
    paths.homeFolder = homeFolder;
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    paths.userFolders = UserFolders(homeFolder, configFolder, environment);
    if (std::optional<UnreadFile> unread = UnreadableUserDirs(configFolder))
        paths.unreadable.push_back(std::move(*unread));
    return paths;
}

Setup::Setup(SetupHost &host, WorkerFlags &flags, const StringTable &strings, MessageBoxes &boxes,
             ProcessRunner &runner, SetupPaths paths)
    : m_host(host), m_flags(flags), m_strings(strings), m_boxes(boxes), m_runner(runner), m_paths(std::move(paths)),
      m_record(m_paths.registryFolder)
{
}

Setup::~Setup() = default;

std::string Slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::vector<fs::path> MissingFolders(const fs::path &path)
{
    std::vector<fs::path> missing;
    for (fs::path at = path; !at.empty() && !Exists(at); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        if (at == at.parent_path())
            break;
    }
    return missing;
}

bool Setup::Journal(const std::string &entry, bool link)
{
    return !m_recordLost && (m_record.Add(entry, link) || LoseRecord());
}

bool Setup::LoseRecord()
{
    // Once a line could not be kept nothing more is made, and the user hears of it once.
    if (!std::exchange(m_recordLost, true))
        m_host.ReportError(NoticeText(m_strings, notices::kRecordLost, m_record.File().string(),
                                      m_record.Error().message(), NoticeText(m_strings, notices::kWillNotProceed)));
    return false;
}

bool Setup::BeginRun(bool newInstallation)
{
    // A new installation's refusal in the box of the options screen.
    const auto refuse = [&](const std::string &text) {
        if (newInstallation)
            m_boxes.ShowMessageOK(text);
        else
            m_host.ReportError(text);
        return false;
    };
    // Without the user's settings the user's own folders are not all known.
    if (!m_paths.unreadable.empty()) {
        const UnreadFile &unread = m_paths.unreadable.front();
        return refuse(NoticeText(m_strings, notices::kCannotRead, unread.path, unread.error.message(),
                                 NoticeText(m_strings, notices::kWillNotProceed)));
    }
    // Another user's installation: this run writes nothing, there or anywhere.
    if (IsOtherUsersLog(m_installFolder))
        return refuse(NoticeText(m_strings, notices::kFolderOtherUsers, m_installFolder));
    // What a killed run made goes first, in every folder: one run at a time.
    m_installations = std::make_unique<Installations>(m_paths);
    (void)m_installations->TakeBackUnfinishedRuns();
    if (const std::optional<FolderRefusal> why = m_installations->CheckFolder(m_installFolder, newInstallation)) {
        // An uninstall could not tell the game's files from the user's, or from another game's.
        const std::string name = fs::path(Slashes(m_strings.Get("PATH_GAME_DIR"))).filename().string();
        return refuse(why->kind == FolderRefusal::UsersFolder
                          ? NoticeText(m_strings, notices::kFolderHoldsUsersFiles, m_installFolder) + "\n" +
                                NoticeText(m_strings, notices::kChooseFolderInside,
                                           (fs::path(m_installFolder) / (name.empty() ? "Tesselund" : name)).string())
                          : NoticeText(m_strings, notices::kFolderInInstallation, why->other));
    }
    m_ownedBefore.clear();
    m_ownedBeforePaths.clear();
    m_movedHere.reset();
    m_recordLost = false;
    if (const StoredRecord *stored = m_installations->Find(m_installFolder))
        AddOwned(stored->record.folder, stored->record.Owned(), m_ownedBefore, m_ownedBeforePaths);
    // The uninstaller's texts go with the record: it speaks the run's language with the game's
    // folder gone.
    m_record.SetTexts(UninstallTexts(m_strings));
    if (!m_record.Begin(m_installFolder)) {
        m_host.ReportError(
            NoticeText(m_strings, notices::kRecordLost, m_record.File().string(), m_record.Error().message()));
        return false;
    }
    return true;
}

bool Setup::TakeOver(const std::string &entry)
{
    const auto path = Installations::Absolute(m_installFolder, entry);
    if (!path || !m_installations || !m_installations->OtherOwner(m_installFolder, *path, false) ||
        !m_installations->MayTouch(m_installFolder, entry))
        return false;
    if (!Journal(entry))
        return false;
    Record(entry);
    return true;
}

std::vector<fs::path> Setup::MakeFolders(const fs::path &path, bool takeOver)
{
    std::vector<fs::path> made;
    const std::vector<fs::path> missing = MissingFolders(path);
    if (takeOver) {
        // The folders that are there, outermost first, down to the first missing one.
        std::vector<fs::path> there;
        for (fs::path at = missing.empty() ? path : missing.front().parent_path(); !at.empty() && at != at.parent_path();
             at = at.parent_path())
            there.insert(there.begin(), at);
        for (const fs::path &folder : there) {
            if (m_installations->MayTouch(m_installFolder, folder.string() + "/"))
                (void)TakeOver(folder.string() + "/");
        }
    }
    for (const fs::path &folder : missing) {
        // The desktop's own folders on the way (the menu folder, the data folder above it) are
        // never an installation's to remove: made, but not the run's.
        const bool ours = m_installations->MayTouch(m_installFolder, folder.string() + "/");
        if ((ours && !Journal(folder.string() + "/")) || ::mkdir(folder.c_str(), 0755) != 0)
            break;
        if (ours)
            made.push_back(folder);
    }
    return made;
}

std::string Setup::StartPath(const std::string &relative) const
{
    if (relative.starts_with('/'))
        return LocalPath(relative);
    return LocalPath(m_startFolder + "/" + relative);
}

std::string Setup::InstallPath(const std::string &entry) const
{
    if (entry.starts_with('/'))
        return entry;
    return (fs::path(m_installFolder) / Slashes(entry)).string();
}

uint32_t Setup::SpaceNeededMB() const
{
    const int32_t value = DecimalValue(m_strings.Get("INT_SPACE_NEED"));
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

uint64_t Setup::FreeDiskSpace() const
{
    struct statvfs info {};
    // The nearest folder that exists: the install folder may not be there yet.
    fs::path at = m_installFolder;
    while (!at.empty() && !Exists(at) && at != at.parent_path())
        at = at.parent_path();
    if (at.empty() || ::statvfs(at.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::string> Setup::ReadGameValue(const char *name) const
{
    try {
        const auto value = registry::Store(m_paths.registryFolder).Read(registry::Hive::CurrentUser, kGameKey, name);
        if (value && std::holds_alternative<std::string>(*value))
            return std::get<std::string>(*value);
    } catch (const com::Error &) {
        // An unreadable value leaves its target unchanged.
    }
    return std::nullopt;
}

void Setup::WriteGameValue(const char *name, const std::string &value) const
{
    registry::Store(m_paths.registryFolder).Write(registry::Hive::CurrentUser, kGameKey, name, value);
}

bool Setup::StartInstall()
{
    // A line break in the folder would split a line of the log.
    if (!fs::path(m_installFolder).is_absolute() || !IsOneLine(m_installFolder)) {
        m_boxes.ShowMessageOK(m_strings.Get("MSG_WRONG_PATH"));
        return false;
    }
    // The folder as it is reached: its record, its removal and its settings name the real folders.
    std::error_code realError;
    if (const fs::path real = fs::weakly_canonical(m_installFolder, realError); !realError)
        m_installFolder = RecordFolder(real.string());
    const fs::path folder = m_installFolder;
    m_installed.clear();
    if (!BeginRun(true))
        return false;
    std::vector<fs::path> made;
    if (!fs::is_directory(folder))
        made = MakeFolders(folder);
    if (!fs::is_directory(folder)) {
        if (!m_recordLost) // else said already
            m_boxes.ShowMessageOK(m_strings.Get("MSG_WRONG_PATH"));
        RollBack();
        return false;
    }
    // From here a run that does not start takes back the folders it made.
    const uint64_t freeMB = FreeDiskSpace() >> 20;
    const uint32_t needed = SpaceNeededMB();
    if (freeMB < needed) {
        const std::string message = m_strings.Get("MSG_OUT_OF_SPACE1") + " " + std::to_string(needed) + " " +
                                    m_strings.Get("MSG_MB") + " " + m_strings.Get("MSG_OUT_OF_SPACE2") + " " +
                                    std::to_string(needed - freeMB) + " " + m_strings.Get("MSG_OUT_OF_SPACE3");
        m_boxes.ShowOutOfSpace(message);
        RollBack();
        return false;
    }

    // A prompt that the display did not show looks for the disk again: each waited its limit.
    while (!Exists(StartPath("cd1"))) {
        if (!m_boxes.AskYesNo(m_strings.Get("MSG_INSERT_DISK") + " CD1", MessageBoxes::Unshown::Yes)) {
            RollBack();
            return false;
        }
    }
    // The run begins to write the game's files: the uninstaller knows the game's folder by its
    // mark, wherever the folder goes, and a killed run is taken back there by it.
    if (!MarkFolder()) {
        RollBack();
        return false;
    }

    // Folders made above the install folder come first; the install folder itself is listed with
    // each package, as the log has it.
    m_createdInstallFolder = !made.empty() && made.back() == folder;
    for (const fs::path &above : made) {
        if (above != folder)
            Record(above.string() + "/");
    }
    const std::string mainRelative = m_strings.Get("PATH_MAIN_EXECUTABLE");
    if (!mainRelative.empty()) {
        const fs::path destination = InstallPath(mainRelative);
        const fs::path source = StartPath(destination.filename().string());
        const bool existed = Exists(destination);
        for (const fs::path &sub : MakeFolders(destination.parent_path()))
            Record(sub.string() + "/");
        if (!existed && !Journal(destination.string())) {
            RollBack();
            return false;
        }
        // A copy that fails leaves the program of an earlier run as it was.
        const CopyError error =
            CopyBelow(source, destination.parent_path(), destination.filename().string(), 0755, Journaling());
        if (!existed && Exists(destination))
            Record(destination.string());
        if (error) {
            if (!m_recordLost) // else said already
                m_host.ReportError(NoticeText(m_strings, notices::kCannotCopy, error.file.string(), error.error.message()));
            RollBack();
            return false;
        }
    }
    m_host.ShowProgressScreen();
    return true;
}

std::optional<Setup::Package> Setup::PackageEntry(int n) const
{
    const std::string value = m_strings.Get("PATH_SOURCE" + std::to_string(n));
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const size_t blank = value.find(' ', colon + 1);
    if (blank == std::string::npos)
        return std::nullopt;
    return Package{value.substr(0, colon), value.substr(colon + 1, blank - colon - 1)};
}

uint64_t Setup::TotalBytes() const
{
    uint64_t total = 0;
    for (int n = 0; n < kMaxPackages; ++n) {
        const std::string value = m_strings.Get("PATH_SOURCE" + std::to_string(n));
        const size_t blank = value.find(' ');
        if (blank == std::string::npos)
            continue;
        char *end = nullptr;
        const unsigned long long size = std::strtoull(value.c_str() + blank, &end, 10);
        if (end != value.c_str() + blank && value[blank + 1] != '-')
            total += size;
    }
    return total;
}

bool Setup::AskForDisk(const std::string &marker)
{
    // A no takes back every file of the disks before: a prompt that the display did not show
    // looks for the disk again instead (each waited its limit), as a shown one's yes does.
    while (!Exists(StartPath(marker))) {
        if (!m_boxes.AskYesNo(m_strings.Get("MSG_INSERT_DISK") + " " + marker, MessageBoxes::Unshown::Yes))
            return false;
    }
    return true;
}

void Setup::InstallThread()
{
    m_flags.pause = false;
    m_flags.cancel = false;
    m_flags.finishingBegun = false;
    m_flags.extractionFinished = false;
    m_host.SetProgress(0);
    m_fraction = 0;
    m_totalBytes = TotalBytes();
    m_bytesDone = 0;

    bool rollBack = false;
    for (int n = 0; n < kMaxPackages && !rollBack; ++n) {
        while (m_flags.pause)
            std::this_thread::sleep_for(kPausePoll);
        if (m_flags.cancel) {
            rollBack = true;
            break;
        }
        const std::optional<Package> package = PackageEntry(n);
        if (!package)
            continue;
        if (!AskForDisk(package->marker))
            m_flags.cancel = true;
        // A failed package is rolled back like a cancel: half an installation is no installation.
        if (m_flags.cancel || !ExtractPackage(StartPath(package->path)))
            rollBack = true;
    }
    if (!rollBack && !m_flags.cancel) {
        m_flags.extractionFinished = true;
        m_host.ShowQualityScreen();
        return;
    }
    RollBack();
    FinishInstall();
}

bool Setup::ExtractProgress(size_t size)
{
    while (m_flags.pause)
        std::this_thread::sleep_for(kPausePoll);
    if (m_flags.cancel)
        return false;
    m_bytesDone += size;
    const uint64_t total = m_totalBytes;
    // Without declared sizes the bar waits for the end.
    m_fraction = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(m_bytesDone) / static_cast<double>(total));
    m_host.SetProgress(m_fraction);
    return true;
}

bool Setup::ExtractPackage(const std::string &package)
{
    unrar::OpenArchiveData open{package};
    std::unique_ptr<unrar::Archive, int (*)(unrar::Archive *)> archive(unrar::RAROpenArchive(open),
                                                                         &unrar::RARCloseArchive);
    if (!archive) {
        m_host.ReportError(NoticeText(m_strings, notices::kCannotProcessPackage) + " " + package);
        m_flags.cancel = true;
        return false;
    }
    unrar::RARSetProcessDataProc(archive.get(), [this](const uint8_t *, size_t size) {
        return ExtractProgress(size) ? 1 : 0;
    });
    if (m_createdInstallFolder)
        Record(m_installFolder + "/");
    // Handles reach names longer than a path may be.
    const std::optional<files::FileDescriptor> root = files::OpenFolder(m_installFolder);
    if (!root) {
        const std::string reason = std::strerror(errno);
        m_host.ReportError(NoticeText(m_strings, notices::kCannotOpenFolder, m_installFolder, reason));
        m_flags.cancel = true;
        return false;
    }

    unrar::HeaderData header;
    for (;;) {
        const int read = unrar::RARReadHeader(archive.get(), header);
        if (read == unrar::RAR_END_ARCHIVE)
            break;
        int result = read;
        // The parts of the entry's path that are not there yet, each with its parts.
        std::vector<std::pair<std::string, std::vector<std::string>>> relative;
        if (read == unrar::RAR_OK && files::IsSafeEntryName(header.fileName)) {
            std::string sofar;
            std::vector<std::string> parts;
            for (const std::string &part : files::EntryNameParts(header.fileName)) {
                sofar += (sofar.empty() ? "" : "/") + part;
                parts.push_back(part);
                if (!files::ExistsBelow(root->Get(), parts))
                    relative.emplace_back(sofar, parts);
            }
        }
        const size_t entryParts = files::EntryNameParts(header.fileName).size();
        for (const auto &[made, parts] : relative) {
            // A folder is recorded as one: a link put in its place later is never taken for it. A
            // link is recorded as one too: it goes as itself, whatever the record lists below it.
            const bool folder = parts.size() < entryParts || header.directory;
            if (!Journal(folder ? made + "/" : made, !folder && header.link)) {
                m_flags.cancel = true;
                return false;
            }
        }
        if (read == unrar::RAR_OK)
            result = unrar::RARProcessFile(archive.get(), unrar::RAR_EXTRACT, m_installFolder, "");
        // Recorded whether or not the entry completed: a part-written file is still taken back.
        for (const auto &[made, parts] : relative) {
            if (files::ExistsBelow(root->Get(), parts))
                Record(made);
        }
        if (m_flags.cancel)
            return true;
        if (result != unrar::RAR_OK) {
            // The user's own link, pipe, device or folder where the game puts one of its own: named
            // by its path, so that the user can move it away.
            m_host.ReportError(result == unrar::RAR_NAME_TAKEN
                                   ? NoticeText(m_strings, notices::kNameTaken, InstallPath(header.fileName))
                                   : NoticeText(m_strings, notices::kUnpackError) + " " + std::to_string(result) +
                                         " (File:" + header.fileName + "). " +
                                         NoticeText(m_strings, notices::kWillNotProceed));
            m_flags.cancel = true;
            return false;
        }
    }
    return true;
}

void Setup::RollBack()
{
    // The record holds everything the list does, and what a failure left half made; what earlier
    // runs made stays, and what another installation owns is that one's again. A log the run did
    // not make is as it found it, unless someone else changed it since.
    RecordRun left;
    if (m_record.Running()) {
        Installations installations(m_paths);
        // The found log goes back even where the record no longer takes a line: the user's bytes
        // count for more than a temporary file a second failure might leave.
        left = installations.TakeBackRun(m_installFolder, m_record.Run(), m_ownedBeforePaths, m_record.File(),
                                         [this](const fs::path &temporary) {
                                             (void)m_record.AddTemporary(temporary.string());
                                             return std::error_code();
                                         });
    }
    // What could not go stays the record's, for the next take-back and the uninstaller.
    m_record.Discard(left);
    m_installed.clear();
}


void Setup::AddOwned(const std::string &folder, const std::vector<RecordEntry> &entries, std::vector<RecordEntry> &owned,
                     std::set<std::string> &paths)
{
    for (const RecordEntry &entry : entries) {
        owned.push_back(entry);
        if (const std::optional<std::string> path = Installations::Absolute(folder, entry.path))
            paths.insert(*path);
    }
}
} // namespace installer
