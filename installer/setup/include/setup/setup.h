// The installation: StartInstall's checks, the extraction worker over the packages of the string
// table (several disks, pause, cancel, roll-back), and the finishing step (shortcuts as .desktop
// files, the uninstaller, "install.log", the registry values, the additional installations, the
// restart).
//
// Paths are this system's: the install folder is an absolute folder; the string table's relative
// paths ("Packages\core.rar") are taken below the start folder with "\" read as "/". Each path a
// run creates goes to the folder's record (setup/record.h) before it is made, so a killed run is
// taken back too; the installed-files list holds what this run created or took over: entries
// relative to the install folder, absolute ones for the shortcuts and the folders above. A
// roll-back removes exactly those, files first, folders only when empty, through folder handles
// and never through a link; nothing that was there before is deleted. "install.log" lists
// everything the installation owns: what earlier runs into the same folder made stays its own.
#pragma once

#include "setup/record.h"
#include "setup/setuppaths.h"
#include "setup/storedfile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <sys/types.h>
#include <vector>

namespace installer {

class Installations;
class MessageBoxes;
class ProcessRunner;
class StringTable;

struct WorkerFlags {
    std::atomic<bool> cancel{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> finishingBegun{false};
    std::atomic<bool> extractionFinished{false};
    std::atomic<bool> additionalInstall{false};
    // Set when the session asks to end while an additional installation runs.
    std::atomic<bool> shutDown{false};
};

// What the installation needs of the window around it. The screen calls may come from the worker.
class SetupHost {
public:
    virtual ~SetupHost();
    virtual void ReportError(const std::string &message) = 0;
    virtual void ShowNotice(const std::string &message) = 0;
    virtual void SetProgress(float fraction) = 0;
    virtual void ShowProgressScreen() = 0;
    virtual void ShowQualityScreen() = 0;
    virtual void ShowInstallMenu() = 0;
    virtual void ReleaseSounds() = 0;
    // Lets the next copy start: the finishing step starts the disk program again.
    virtual void ReleaseInstanceLock() = 0;
    // The finishing step's end: the program ends with this code.
    virtual void EndProcess(int code) = 0;
};

// The lines of "install.log" in the install folder, each without its line feed, but the line that
// carries the installation's mark (record.h), which goes to `mark` (empty when the log carries
// none). The log is outside input: it is read only from a plain file (a link, a named pipe or a
// device at its name is not followed or waited on) of at most 64 MiB, and the error says why not
// (ENOENT: not there).
std::error_code ReadInstallLog(const std::filesystem::path &installFolder, std::vector<std::string> &lines,
                               std::string *mark = nullptr);
// The log's line with the installation's mark: a tab in it, so that it is never taken for an entry.
std::string InstallLogMarkLine(const std::string &mark);
// Whether "install.log" in the folder is a file another user owns: that user's installation.
bool IsOtherUsersLog(const std::filesystem::path &installFolder);

class Setup {
public:
    static constexpr const char *kUninstaller = "uninstall";
    static constexpr const char *kLogFile = "install.log";
    // A line or two per file of the game.
    static constexpr uint64_t kMaxLogBytes = 64u << 20;
    static constexpr int kMaxPackages = 128;
    static constexpr int kMaxAdditional = 16;

    Setup(SetupHost &host, WorkerFlags &flags, const StringTable &strings, MessageBoxes &boxes,
          ProcessRunner &runner, SetupPaths paths);
    ~Setup();

    // The disk program's folder at the start (the current directory of the copy).
    void SetStartFolder(std::string folder) { m_startFolder = std::move(folder); }
    const std::string &StartFolder() const { return m_startFolder; }
    void SetInstallFolder(std::string folder) { m_installFolder = std::move(folder); }
    const std::string &InstallFolder() const { return m_installFolder; }
    void SetDesktopIcon(bool flag) { m_desktopIcon = flag; }

    // The checks before the worker, the main program's copy and the progress screen. True when the
    // worker may start.
    bool StartInstall();
    // The worker's body; the caller runs it on its thread.
    void InstallThread();
    // One package into the install folder; false (and cancel set) when it failed.
    bool ExtractPackage(const std::string &package);
    // After the quality screen, after a roll-back, and in the additional-installation mode.
    void FinishInstall();
    // Removes what the installed-files list names (last first) and empties it.
    void RollBack();

    uint32_t SpaceNeededMB() const;
    uint64_t FreeDiskSpace() const;
    const std::vector<std::string> &InstalledFiles() const { return m_installed; }
    float Fraction() const { return m_fraction; }

    // The registry values of the game key.
    std::optional<std::string> ReadGameValue(const char *name) const;
    void WriteGameValue(const char *name, const std::string &value) const;

private:
    struct Package {
        std::string marker;
        std::string path;
    };
    std::optional<Package> PackageEntry(int n) const;
    uint64_t TotalBytes() const;
    bool AskForDisk(const std::string &marker);
    bool ExtractProgress(size_t size);
    std::string StartPath(const std::string &relative) const;
    std::string InstallPath(const std::string &entry) const;
    void Record(std::string entry) { m_installed.push_back(std::move(entry)); }
    // Before the path is made: false (and an error shown) when the record cannot keep it.
    bool Journal(const std::string &entry, bool link = false);
    // False, after the one error box of a record that can no longer be written.
    bool LoseRecord();
    // The run begun in the folder's record, after what killed runs made is taken back; false
    // after an error box. A folder no installation may live in is refused first (a new
    // installation's at the folder choice, in the box of the options screen).
    bool BeginRun(bool newInstallation);
    // The installation's mark in the folder's log, as the run begins to write the game's files: a
    // new log, or the log that is there with the mark at its end, as a new file renamed over it
    // once its bytes are kept (one that cannot be read is left as it is, and the run stops); false
    // after an error box.
    bool MarkFolder();
    // The bytes of the log the run found, kept beside the record until the run is finished or
    // taken back; false after an error box.
    bool KeepFoundLog(const std::string &text, mode_t mode);
    // Names each temporary file of the run's writes in the record before it is made.
    TemporaryJournal Journaling();
    // The installation whose game the folder holds, as its log's mark (`carried`, its other lines
    // `listed`) says, taken over by the run that goes on: this user's installation whose record was
    // lost (what the log lists, and is there, is the record's from now on) or whose game moved here;
    // nothing for a new installation (a copy of another's log, or another program's). False after
    // an error box.
    bool TakeOverTheGame(const std::string &carried, const std::vector<std::string> &listed);
    // The missing folders of the path, each journalled before it is made; the folders made that are
    // the run's (the desktop's own folders on the way are made, never the run's). Folders on the
    // way that another installation made become this one's too.
    std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path &path, bool takeOver = false);
    // A path another installation made: journalled and listed as this run's too.
    bool TakeOver(const std::string &entry);
    // A shortcut file at `path` that an earlier run or another installation made, and that still
    // has the text the installer wrote.
    bool StillOurs(const std::string &path) const;
    // An entry for a web address, or for a file the installation has; none for a file it lacks.
    bool CreateShortcut(const Shortcut &shortcut, const std::filesystem::path &folder);
    // The game's own picture where the disk names one the installation has, else the theme's.
    std::string GameIcon() const;
    // The string table the installation was made in, for the uninstaller's messages.
    void CopyStringTable();
    // Everything the installation owns: the earlier log's lines it owns, what earlier runs made
    // and this run's list.
    std::vector<std::string> LogLines(const std::vector<std::string> &earlier) const;
    // Adds the entries, an installation's in `folder`, to `owned`, and their paths to `paths`.
    static void AddOwned(const std::string &folder, const std::vector<RecordEntry> &entries,
                         std::vector<RecordEntry> &owned, std::set<std::string> &paths);
    // The entries and the installation's mark.
    bool WriteInstallLog(const std::vector<std::string> &entries);
    // The offers' state: byte n is 1 once additional installation n was offered.
    using AddState = std::array<uint8_t, kMaxAdditional>;
    bool WriteAddState(const AddState &state);
    std::string AddStateError(std::error_code error) const;
    // The shortcuts, the uninstaller, "install.log" and the registry values; false when the
    // finishing failed and was taken back.
    bool MakeShortcutsAndRecords();
    // The game's, its documents', its sites' and the uninstaller's entries in the menu folder.
    void MakeMenuShortcuts(const Shortcut &game, const std::filesystem::path &menu);
    bool WriteInstallRegistry();
    // The steps of FinishInstall.
    void ReturnToInstallMenu();
    // The offers' state, the empty file made for a fresh run; nothing after the run was taken back.
    std::optional<AddState> ReadAddState();
    void OfferAdditionalInstallations(AddState &state);
    void OfferRestart();
    // Lets the next copy start, starts the disk program unless the session ends, and ends.
    void StartTheDiskAgain();
    void FailFinishing(const std::string &message);
    // The file that cannot be written and why, as the user reads it.
    std::string WriteError(const std::filesystem::path &file, std::error_code error) const;

    SetupHost &m_host;
    WorkerFlags &m_flags;
    const StringTable &m_strings;
    MessageBoxes &m_boxes;
    ProcessRunner &m_runner;
    SetupPaths m_paths;
    std::string m_startFolder;
    std::string m_installFolder;
    bool m_desktopIcon = true;
    bool m_createdInstallFolder = false;
    std::vector<std::string> m_installed;
    RecordWriter m_record;
    bool m_recordLost = false;
    std::unique_ptr<Installations> m_installations;
    // What the finished runs of the folder's record made before this run, in their order.
    std::vector<RecordEntry> m_ownedBefore;
    std::set<std::string> m_ownedBeforePaths;
    // The record of the installation whose game moved here, named here (MovedTo): its runs join
    // the folder's record when this run finishes, and its file goes then.
    std::optional<StoredRecord> m_movedHere;
    // While a finishing runs: the boxes it waits for must not start it again.
    std::atomic<bool> m_finishing{false};
    std::atomic<uint64_t> m_bytesDone{0};
    std::atomic<uint64_t> m_totalBytes{0};
    std::atomic<float> m_fraction{0};
};

// The string table's "\" between folders as "/".
std::string Slashes(std::string text);

// The folders of the path that are not there, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path &path);

// The forced restart's text as a question for Yes and No: the disk's notice, then
// MSG_FORCEREBOOT_QUESTION (or an English question when the disk has none).
std::string RestartQuestion(const StringTable &strings);

} // namespace installer
