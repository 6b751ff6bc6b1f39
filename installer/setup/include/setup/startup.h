// The start-up chain: the first start from the disk prepares a private temporary copy of the
// program and starts it with "-CDPath"; the copy runs one at a time and takes its private folder
// away when it ends, and every start takes away the folders of copies that were killed; after a
// restart a one-shot autostart entry, there only while an additional installation is still to be
// offered, resumes them with "-AdditionalInstall".
#pragma once

#include "setup/unreadfile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace installer {

class ProcessRunner;

struct CommandLine {
    bool cdPath = false;
    std::string cdFolder; // everything after "-CDPath" and its blank
    bool additionalInstall = false;

    // Switches are found by plain, case-sensitive search in the arguments joined by blanks.
    static CommandLine Parse(const std::vector<std::string> &arguments);
};

struct StartupPaths {
    std::filesystem::path registryFolder;
    std::filesystem::path autostartFolder; // ${XDG_CONFIG_HOME:-~/.config}/autostart
    std::filesystem::path tempFolder;      // where the private copy's folder is made
    std::filesystem::path lockFile;        // the single-instance lock

    static StartupPaths FromEnvironment();
};

inline constexpr const char *kAutostartName = "__ORDAdditionalInstallation__.desktop";
inline constexpr const char *kTempProgram = "installer";

// The first start: writes ExeCDPath, copies the program and the music to a new folder only this
// user can enter, and starts the copy with the arguments, "-CDPath" and the program's folder. An
// installation writes both settings hives: where either cannot be written now (kept as a link into
// a read-only folder), nothing is written or copied, and the error names that folder. The
// folder is locked (shared) from its making, and the copy inherits the lock, so that no other
// start takes it for a killed copy's. The copy's path, or why it could not start (the folder is
// then gone again).
struct FirstStartResult {
    std::optional<std::filesystem::path> copy;
    std::string error;
};
FirstStartResult FirstStart(const std::filesystem::path &ownPath, const std::vector<std::string> &arguments,
                            const StartupPaths &paths, ProcessRunner &runner);

// The autostart entry that runs the disk program once with "-AdditionalInstall".
std::string AutostartEntry(const std::string &diskProgram);
std::error_code WriteAutostartEntry(const std::filesystem::path &autostartFolder, const std::string &diskProgram);
// Removes the entry, and the autostart folder when that leaves it empty.
void RemoveAutostartEntry(const std::filesystem::path &autostartFolder);
// The entry's name when it holds something that is not a plain file (a link, a named pipe, a
// device, a folder): no entry the installer wrote, and nothing to remove in its place.
std::optional<UnreadFile> UnreadableAutostartEntry(const std::filesystem::path &autostartFolder);

// The private copy's folder that `ownPath` runs from, removed; nothing for a program elsewhere.
void RemovePrivateCopy(const std::filesystem::path &ownPath, const StartupPaths &paths);

// Held (shared) by the copy running from `ownPath` for as long as it runs, when it runs from a
// private folder.
class PrivateCopyLock {
public:
    PrivateCopyLock(const std::filesystem::path &ownPath, const StartupPaths &paths);
    ~PrivateCopyLock();
    PrivateCopyLock(const PrivateCopyLock &) = delete;
    PrivateCopyLock &operator=(const PrivateCopyLock &) = delete;

private:
    int m_fd = -1;
};

// The private folders in the temporary folder that no running copy holds (a killed copy's) are
// removed: the program and the music in them, then the folder when that empties it. Only this
// user's folders, reached without following a link. The folders removed.
std::vector<std::filesystem::path> RemoveLeftCopies(const StartupPaths &paths);

// Held while this copy runs; another copy's TryAcquire fails while it is held. It is this
// process's own: what it forks never holds it. The lock file is never removed: a start that has
// opened it but not yet locked it would lock a file no other start sees. Nothing else in the
// process may open the lock file: closing that would let go of the lock.
class InstanceLock {
public:
    static constexpr const char *kName = "Orrindale-Tesselund-Installer-Lock"; // 34 characters
    explicit InstanceLock(std::filesystem::path file) : m_file(std::move(file)) {}
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    // False while another copy holds it, and when the lock file cannot be made or locked (Error()
    // then says why).
    bool TryAcquire();
    void Release();
    std::error_code Error() const { return m_error; }

private:
    std::filesystem::path m_file;
    int m_fd = -1;
    std::error_code m_error;
};

// InstallDir is set and "install.log" and the uninstaller are in it.
bool IsInstalled(const std::filesystem::path &registryFolder);
// The first 16 bytes of "addinstf.bin" in the install folder, one per additional installation (1:
// offered); bytes the file does not hold are 0, and so is every byte when it is missing or no plain
// file (a link, a named pipe, a device: never followed or waited on).
std::array<uint8_t, 16> ReadOffersState(const std::filesystem::path &installFolder);
// "addinstf.bin" in the install folder holds 16 bytes of 1: every additional installation was offered.
bool AllAdditionalOffered(const std::filesystem::path &installFolder);

std::optional<std::string> ReadGameString(const std::filesystem::path &registryFolder, const char *name);
void WriteGameString(const std::filesystem::path &registryFolder, const char *name, const std::string &value);

} // namespace installer
