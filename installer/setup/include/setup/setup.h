// The installation: StartInstall's checks, the extraction worker over the packages of the string
// table (several disks, pause, cancel, roll-back), and the finishing step (shortcuts as .desktop
// files, the uninstaller, "install.log", the registry values, the additional installations, the
// restart).
//
// Paths are this system's: the install folder is an absolute folder; the string table's relative
// paths ("Packages\core.rar") are taken below the start folder with "\" read as "/". The
// installed-files list (and "install.log") holds only what this run created: entries relative to
// the install folder, absolute ones for the shortcuts and the folders above. Each path goes to the
// run's journal before it is made, so a killed run is taken back too. A roll-back removes exactly
// those, files first, folders only when empty, through folder handles and never through a link;
// nothing that was there before is deleted.
#pragma once

#include "setup/journal.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer {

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

// Where this system keeps what Windows keeps in its own places.
struct SetupPaths {
    std::filesystem::path registryFolder; // the registry's hive files
    std::filesystem::path menuFolder;     // ${XDG_DATA_HOME:-~/.local/share}/applications
    std::filesystem::path desktopFolder;  // the desktop as user-dirs.dirs names it, else ~/Desktop
    std::filesystem::path journalFile;    // the run's record, beside the registry's hive files
    std::filesystem::path autostartFolder; // ${XDG_CONFIG_HOME:-~/.config}/autostart
    std::vector<std::string> restartCommand{"systemctl", "reboot"};

    static SetupPaths FromEnvironment();
};

class Setup {
public:
    static constexpr const char *kUninstaller = "uninstall";
    static constexpr int kMaxPackages = 128;
    static constexpr int kMaxAdditional = 16;
    static constexpr const char *kJournalName = "Tesselund-install.journal";
    // The game's own registry key (the current user's) and its uninstall entry (the machine's).
    static constexpr const char *kGameKey = "SOFTWARE\\Orrindale\\Tesselund";
    static constexpr const char *kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tesselund";

    Setup(SetupHost &host, WorkerFlags &flags, const StringTable &strings, MessageBoxes &boxes,
          ProcessRunner &runner, SetupPaths paths);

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
    // Before the path is made: false (and an error shown) when the journal cannot keep it.
    bool Journal(const std::string &entry);
    // The missing folders of the path, each journalled before it is made; the folders made.
    std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path &path);
    bool CreateShortcut(const std::string &target, const std::string &name, const std::filesystem::path &folder);
    // Appends to the log, or writes it anew.
    bool WriteInstallLog(const std::vector<std::string> &entries, bool append);
    // The shortcuts, the uninstaller, "install.log" and the registry values; false when the
    // finishing failed and was taken back.
    bool MakeShortcutsAndRecords();
    bool WriteInstallRegistry();
    void AdditionalInstallations();
    void FailFinishing(const std::string &message);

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
    installer::Journal m_journal;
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

// "[Desktop Entry]" text of a shortcut: a program or file started in `workFolder`, or a web address.
std::string DesktopEntry(const std::string &target, const std::string &name, const std::string &workFolder);

} // namespace installer
