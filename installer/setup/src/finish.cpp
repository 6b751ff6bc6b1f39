#include "installer/mediapath.h"
#include "installer/stringtable.h"
#include "registry/registry.h"
#include "setup/desktopentry.h"
#include "setup/installations.h"
#include "setup/installkeys.h"
#include "setup/messageboxes.h"
#include "setup/notices.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "setup/storedfile.h"
#include "com/text.h"
#include "files/beneath.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char *kStateFile = "addinstf.bin";
// Before the installation's mark in the log.
constexpr std::string_view kMarkLine = "installation\t";
constexpr const char *kMediaFolder = "Media";
constexpr const char *kMediaStrings = "Media/strings.txt";
// The icon theme's picture of the uninstaller's entry.
constexpr const char *kUninstallIcon = "edit-delete";

// A shortcut's file name: the name without the characters a file name cannot carry, nor a line
// of the log.
std::string FileName(const std::string &name)
{
    std::string out;
    for (const char c : name)
        out += (c == '/' || !IsOneLine(std::string(1, c))) ? '-' : c;
    return out.empty() || out == "." || out == ".." ? "shortcut" : out;
}

bool Exists(const fs::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The log's lines and the mark it carries (its last mark line's).
void ParseInstallLog(const std::string &text, std::vector<std::string> &lines, std::string *mark)
{
    for (std::string &line : com::Lines(text)) {
        // A log edited on another system may end its lines with a carriage return.
        const std::string_view carried = std::string_view(line).substr(0, line.find_last_not_of('\r') + 1);
        if (carried.starts_with(kMarkLine) && IsInstallationMark(carried.substr(kMarkLine.size()))) {
            if (mark != nullptr)
                *mark = carried.substr(kMarkLine.size());
            continue;
        }
        lines.push_back(std::move(line));
    }
}

// The log at its name in the folder, read whole, as a file the installer did not make: a link, a
// named pipe, a device or a folder at its name is not followed or waited on; and its permission bits.
std::error_code ReadFoundLog(int folder, std::string &text, mode_t &mode)
{
    if (const std::error_code error = files::ReadPlainFileAt(folder, Setup::kLogFile, Setup::kMaxLogBytes, text))
        return error;
    struct stat info {};
    if (::fstatat(folder, Setup::kLogFile, &info, AT_SYMLINK_NOFOLLOW) == 0)
        mode = static_cast<mode_t>(info.st_mode & 07777);
    return {};
}

} // namespace

std::error_code ReadInstallLog(const fs::path &installFolder, std::vector<std::string> &lines, std::string *mark)
{
    lines.clear();
    if (mark != nullptr)
        mark->clear();
    std::string text;
    if (const std::error_code error = files::ReadPlainFile(installFolder / Setup::kLogFile, Setup::kMaxLogBytes, text))
        return error;
    ParseInstallLog(text, lines, mark);
    return {};
}

std::string InstallLogMarkLine(const std::string &mark) { return std::string(kMarkLine) + mark; }

bool IsOtherUsersLog(const fs::path &installFolder)
{
    struct stat info {};
    return ::lstat((installFolder / Setup::kLogFile).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid != ::geteuid();
}

std::string RestartQuestion(const StringTable &strings)
{
    // The disk's text announces a restart; here it is asked, so the question follows it.
    const std::string question = NoticeText(strings, notices::kRestartQuestion);
    const std::string notice = strings.Get("MSG_FORCEREBOOT");
    return notice.empty() ? question : notice + " " + question;
}

std::string Setup::GameIcon() const
{
    const std::string picture = m_strings.Get("PATH_GAME_ICON");
    if (!picture.empty()) {
        const fs::path path = fs::path(m_installFolder) / Slashes(picture);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path.string();
    }
    return "applications-games";
}

bool Setup::StillOurs(const std::string &path) const
{
    // The latest run's word on it.
    for (auto it = m_ownedBefore.rbegin(); it != m_ownedBefore.rend(); ++it) {
        if (Installations::Absolute(m_installFolder, it->path) == path) {
            if (m_installations->StillWritten(m_installFolder, path, *it))
                return true;
            break;
        }
    }
    const auto owner = m_installations->OtherOwner(m_installFolder, path, false);
    return owner && m_installations->StillWritten(owner->folder, path, owner->entry);
}

bool Setup::CreateShortcut(const Shortcut &shortcut, const fs::path &folder)
{
    struct stat info {};
    if (!IsWebAddress(shortcut.target) && (::stat(shortcut.target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)))
        return false; // an entry that would open nothing
    const std::string file = (folder / (FileName(shortcut.name) + ".desktop")).string();
    if (!IsOneLine(file))
        return false;
    if (::lstat(file.c_str(), &info) == 0) {
        // Another installation's shortcut starts this one's game from now on, and an earlier
        // run's is made anew, while it is still the one the installer wrote; the user's own file,
        // or anything planted at the shortcut's place, is left alone.
        const auto path = Installations::Absolute(m_installFolder, file);
        if (!S_ISREG(info.st_mode) || !path || !StillOurs(*path))
            return false;
    }
    // What it starts goes with it, so that whichever installation keeps it can make it its own,
    // and the text's fingerprint, so that it is told from a file the user puts in its place.
    const std::string text = DesktopEntry(shortcut, m_installFolder);
    Shortcut written = shortcut;
    written.fingerprint = Fingerprint(text);
    if (m_recordLost || !m_record.AddShortcut(file, written))
        return LoseRecord();
    const std::error_code error = m_installations->WriteShortcut(m_installFolder, file, text, Journaling());
    if (Exists(file) && std::find(m_installed.begin(), m_installed.end(), file) == m_installed.end())
        Record(file);
    return !error;
}

void Setup::CopyStringTable()
{
    // The uninstaller speaks the language the game was installed in.
    const std::optional<std::string> media = ReadGameValue("MediaDir");
    if (!media || media->empty())
        return;
    const fs::path source = StartPath(*media + "/strings.txt");
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const fs::path folder = fs::path(m_installFolder) / kMediaFolder;
    if (!Exists(folder) && (!Journal(std::string(kMediaFolder) + "/") || ::mkdir(folder.c_str(), 0755) != 0))
        return;
    if (!Exists(fs::path(m_installFolder) / kMediaStrings) && !Journal(kMediaStrings))
        return;
    if (const CopyError error = CopyBelow(source, m_installFolder, kMediaStrings, 0644, Journaling())) {
        if (!m_recordLost) // else said already
            m_host.ReportError(WriteError(error.file, error.error));
        return;
    }
    Record(kMediaStrings);
    Record(kMediaFolder);
}

std::vector<std::string> Setup::LogLines(const std::vector<std::string> &earlier) const
{
    // What the installation owns already: its record's, and the moved installation's it takes over.
    std::vector<RecordEntry> owned = m_ownedBefore;
    std::set<std::string> ownedPaths = m_ownedBeforePaths;
    if (m_movedHere)
        AddOwned(m_installFolder, m_movedHere->record.Owned(), owned, ownedPaths);
    // A first run's log is its list, as the finishing step has always written it.
    if (owned.empty())
        return m_installed;
    std::vector<std::string> lines;
    std::set<std::string> listed;
    for (const std::string &line : earlier) {
        const auto path = Installations::Absolute(m_installFolder, line);
        if (path && ownedPaths.contains(*path)) {
            lines.push_back(line);
            listed.insert(*path);
        }
    }
    const auto add = [&](const std::string &entry) {
        const auto path = Installations::Absolute(m_installFolder, entry);
        if (path && *path != (fs::path(m_installFolder) / kLogFile).string() && listed.insert(*path).second)
            lines.push_back(entry);
    };
    for (const RecordEntry &entry : owned)
        add(entry.path);
    for (const std::string &entry : m_installed)
        add(entry);
    return lines;
}

TemporaryJournal Setup::Journaling()
{
    return [this](const fs::path &temporary) -> std::error_code {
        if (!m_recordLost && m_record.AddTemporary(temporary.string()))
            return {};
        (void)LoseRecord();
        return m_record.Error() ? m_record.Error() : std::make_error_code(std::errc::io_error);
    };
}

bool Setup::KeepFoundLog(const std::string &text, mode_t mode)
{
    // The first bytes found are the user's: a run that goes on from one cut short keeps those.
    if (m_record.Run().foundLog)
        return true;
    return !m_recordLost && (m_record.KeepFoundLog(text, mode) || LoseRecord());
}

bool Setup::MarkFolder()
{
    const fs::path path = fs::path(m_installFolder) / kLogFile;
    const std::optional<files::FileDescriptor> folder = files::OpenFolder(m_installFolder);
    if (!folder) {
        m_host.ReportError(NoticeText(m_strings, notices::kCannotOpenFolder, m_installFolder, std::strerror(errno)));
        return false;
    }
    std::string text;
    mode_t mode = 0644;
    const std::error_code error = ReadFoundLog(folder->Get(), text, mode);
    if (error == std::errc::no_such_file_or_directory) {
        // A new log, whole or not at all: a run killed on the way leaves no part of it.
        if (m_recordLost || !Journal(kLogFile))
            return false; // the record's loss is said
        const std::string line = InstallLogMarkLine(m_record.Mark()) + "\n";
        if (const std::error_code made = CreateBelow(m_installFolder, kLogFile, line, 0644, Journaling())) {
            if (!m_recordLost)
                m_host.ReportError(WriteError(path, made));
            return false;
        }
        return true;
    }
    if (error) {
        m_host.ReportError(NoticeText(m_strings, notices::kCannotRead, path.string(), error.message(),
                                      NoticeText(m_strings, notices::kWillNotProceed)));
        return false;
    }
    // The log is the user's until the run finishes: its bytes are kept where a kill does not lose
    // them before anything changes it, and it changes only by a new file renamed over it, so that no
    // other name of it (a backup's hard link) changes and its mode stops nothing.
    if (!KeepFoundLog(text, mode))
        return false;
    std::vector<std::string> lines;
    std::string carried;
    ParseInstallLog(text, lines, &carried);
    // Whose game the folder holds: the installation taken over carries its mark on.
    if (carried != m_record.Mark() && !TakeOverTheGame(carried, lines))
        return false;
    if (carried == m_record.Mark())
        return true;
    const std::string marked =
        text + (text.empty() || text.back() == '\n' ? "" : "\n") + InstallLogMarkLine(m_record.Mark()) + "\n";
    if (m_recordLost || !m_record.AddLogWrite(Fingerprint(marked)))
        return LoseRecord();
    if (const std::error_code written = ReplaceAt(folder->Get(), kLogFile, marked, mode, Journaling())) {
        if (!m_recordLost)
            m_host.ReportError(WriteError(path, written));
        return false;
    }
    return true;
}

bool Setup::WriteInstallLog(const std::vector<std::string> &entries)
{
    const fs::path path = fs::path(m_installFolder) / kLogFile;
    std::string text;
    // One entry a line: an entry that would break a line is never written.
    for (const std::string &entry : entries) {
        if (!IsOneLine(entry)) {
            m_host.ReportError(WriteError(path, std::make_error_code(std::errc::invalid_argument)));
            return false;
        }
        text += entry + "\n";
    }
    text += InstallLogMarkLine(m_record.Mark()) + "\n";
    if (!Exists(path) && !Journal(kLogFile))
        return false; // the record's loss is said
    // A log the run did not make (the game's own, at a resume) is kept as it was first.
    if (const bool made = std::any_of(m_record.Entries().begin(), m_record.Entries().end(),
                                      [](const RecordEntry &entry) { return entry.path == kLogFile; });
        !made && !m_record.Run().foundLog) {
        std::string found;
        mode_t mode = 0644;
        const std::optional<files::FileDescriptor> folder = files::OpenFolder(m_installFolder);
        // One that cannot be read (a link or a named pipe in its place) is no log to keep.
        if (folder && !ReadFoundLog(folder->Get(), found, mode) && !KeepFoundLog(found, mode))
            return false;
    }
    if (m_recordLost || !m_record.AddLogWrite(Fingerprint(text)))
        return LoseRecord();
    if (const std::error_code error = WriteBelow(m_installFolder, kLogFile, text, 0644, Journaling())) {
        if (!m_recordLost)
            m_host.ReportError(WriteError(path, error));
        return false;
    }
    return true;
}

std::string Setup::WriteError(const fs::path &file, std::error_code error) const
{
    return NoticeText(m_strings, notices::kCannotWrite, file.string(), error.message());
}

bool Setup::WriteAddState(const AddState &state)
{
    const std::string_view bytes(reinterpret_cast<const char *>(state.data()), state.size());
    const std::error_code error = WriteBelow(m_installFolder, kStateFile, bytes, 0644);
    if (error)
        m_host.ReportError(AddStateError(error));
    return !error;
}

std::string Setup::AddStateError(std::error_code error) const
{
    return NoticeText(m_strings, notices::kCannotOpenFile) + " " + (fs::path(m_installFolder) / kStateFile).string() +
           "\n" + error.message();
}

bool Setup::WriteInstallRegistry()
{
    try {
        registry::Store store(m_paths.registryFolder);
        WriteGameValue("InstallDir", m_installFolder);
        store.Write(registry::Hive::LocalMachine, kUninstallKey, "DisplayName", std::string("Tesselund"));
        store.Write(registry::Hive::LocalMachine, kUninstallKey, "UninstallString",
                    (fs::path(m_installFolder) / kUninstaller).string());
        WriteGameValue("VersionString", m_strings.Get("STR_VERSION_STRING"));
        return true;
    } catch (const com::Error &error) {
        m_host.ReportError(NoticeText(m_strings, notices::kSettingsLost, error.Description()));
        return false;
    }
}

void Setup::FailFinishing(const std::string &message)
{
    if (!message.empty())
        m_host.ReportError(message);
    RollBack();
    m_host.ShowInstallMenu();
}

void Setup::MakeMenuShortcuts(const Shortcut &game, const fs::path &menu)
{
    const fs::path folder = m_installFolder;
    (void)CreateShortcut(game, menu);
    const std::pair<const char *, const char *> documents[] = {{"PATH_GAME_REGISTER", "TXT_REGISTER_ICON_DESCR"},
                                                               {"PATH_MANUAL", "TXT_MANUAL_ICON_DESCR"},
                                                               {"PATH_README", "TXT_README_ICON_DESCR"}};
    for (const auto &[key, name] : documents) {
        if (const std::string value = m_strings.Get(key); !value.empty()) {
            const std::string target = (folder / Slashes(value)).string();
            (void)CreateShortcut({target, m_strings.Get(name), DocumentIcon(target)}, menu);
        }
    }
    const std::pair<const char *, const char *> sites[] = {{"URL_HOMEPAGE", "TXT_SITE_ICON_DESCR"},
                                                           {"URL_SPONSOR_HOMEPAGE", "TXT_SPONSOR_SITE_ICON_DESCR"}};
    for (const auto &[key, name] : sites) {
        if (const std::string value = m_strings.Get(key); !value.empty())
            (void)CreateShortcut({value, m_strings.Get(name), DocumentIcon(value)}, menu);
    }
    (void)CreateShortcut({(folder / kUninstaller).string(), m_strings.Get("TXT_UNINSTALL_ICON_DESCR"), kUninstallIcon},
                         menu);
}

bool Setup::MakeShortcutsAndRecords()
{
    // The resumed run after a restart makes again what is missing: a run of its own in the folder's
    // record, so the log keeps everything the first run made and adds what is new.
    const bool resumed = m_flags.additionalInstall;
    const fs::path folder = m_installFolder;
    // A log that cannot be read (a link or a named pipe put in its place) adds nothing: the
    // record keeps what the installation owns, and the log is written anew.
    std::vector<std::string> earlier;
    (void)ReadInstallLog(folder, earlier);
    if (resumed) {
        m_installed.clear();
        if (!BeginRun(false))
            return true; // the game is installed already; the offers go on
        // The desktop choice of the first run is in its log.
        const std::string desktop = m_paths.desktopFolder.string() + "/";
        m_desktopIcon = std::any_of(earlier.begin(), earlier.end(),
                                    [&desktop](const std::string &entry) { return entry.starts_with(desktop); });
    }
    auto fail = [this, resumed](const std::string &message) {
        if (resumed) {
            // The game is installed already: a step that fails now costs only that step.
            if (!message.empty())
                m_host.ReportError(message);
            return true;
        }
        FailFinishing(message);
        return false;
    };

    const Shortcut game{(folder / Slashes(m_strings.Get("PATH_GAME_EXE"))).string(), m_strings.Get("TXT_GAME_ICON_DESCR"),
                        GameIcon()};
    if (m_desktopIcon && fs::is_directory(m_paths.desktopFolder))
        (void)CreateShortcut(game, m_paths.desktopFolder);
    else if (m_desktopIcon)
        m_host.ShowNotice(NoticeText(m_strings, notices::kNoDesktopFolder, m_paths.desktopFolder.string()));

    const fs::path menu = m_paths.menuFolder / Slashes(m_strings.Get("PATH_GAME_DIR"));
    for (const fs::path &made : MakeFolders(menu, true))
        Record(made.string() + "/");

    const fs::path uninstaller = folder / kUninstaller;
    if (!Exists(uninstaller) && !Journal(uninstaller.string())) {
        if (!fail(""))
            return false;
    }
    // A copy that fails leaves the uninstaller of an earlier run as it was.
    if (const CopyError error = CopyBelow(StartPath(kUninstaller), m_installFolder, kUninstaller, 0755, Journaling())) {
        if (!fail(m_recordLost ? std::string()
                               : NoticeText(m_strings, notices::kCannotCopy, error.file.string(), error.error.message())))
            return false;
    }
    if (Exists(uninstaller))
        Record(uninstaller.string());

    MakeMenuShortcuts(game, menu);
    Record(kStateFile);
    Record(kUninstaller);
    CopyStringTable();
    // A path the record could not keep was not made: the installation would not be whole.
    if (m_recordLost && !fail(""))
        return false;

    if (!WriteInstallLog(LogLines(earlier)) && !fail(""))
        return false;
    if (!WriteInstallRegistry()) {
        if (!fail(""))
            return false;
    }
    // Complete: the installation owns what the run made, the log included, and a later start takes
    // nothing back; the moved installation's record joins it, and its own file goes.
    if (!m_record.Finish(m_movedHere ? m_movedHere->record.runs : std::vector<RecordRun>{})) {
        const std::string message =
            NoticeText(m_strings, notices::kRecordLost, m_record.File().string(), m_record.Error().message());
        if (resumed) {
            m_host.ReportError(message);
            return true;
        }
        FailFinishing(message + "\n" + NoticeText(m_strings, notices::kWillNotProceed));
        return false;
    }
    if (m_movedHere && m_movedHere->file != m_record.File())
        (void)::unlink(m_movedHere->file.c_str());
    return true;
}

void Setup::FinishInstall()
{
    // One finishing at a time, and a run finished once: its record closes with the finishing (or
    // with its roll-back), and a second finishing of the same run, entered again while the first
    // waits for a box or after it, would write to a record no longer open and take the run back.
    if (m_finishing.exchange(true))
        return;
    const struct Done {
        std::atomic<bool> &finishing;
        ~Done() { finishing = false; }
    } done{m_finishing};
    if (!m_flags.additionalInstall && m_flags.extractionFinished && !m_flags.cancel && !m_record.Running())
        return;
    // Only the resume reads the folder back: a fresh run finishes where it extracted.
    if (m_flags.additionalInstall) {
        if (auto folder = ReadGameValue("InstallDir"))
            m_installFolder = *folder;
    }
    m_host.SetProgress(1.0f);
    m_flags.finishingBegun = true;

    if (!m_flags.extractionFinished || m_flags.cancel) {
        ReturnToInstallMenu();
        return;
    }
    std::optional<AddState> state = ReadAddState();
    if (!state || !MakeShortcutsAndRecords())
        return;
    OfferAdditionalInstallations(*state);
    OfferRestart();
    StartTheDiskAgain();
}

void Setup::ReturnToInstallMenu()
{
    // A settings package that failed leaves its files: take the whole run back.
    RollBack();
    m_host.ShowInstallMenu();
    m_host.ReleaseSounds();
}

std::optional<Setup::AddState> Setup::ReadAddState()
{
    const fs::path statePath = fs::path(m_installFolder) / kStateFile;
    AddState state = ReadOffersState(m_installFolder);
    if (!m_flags.additionalInstall && !Exists(statePath)) {
        if (!Journal(kStateFile)) {
            FailFinishing(""); // the record's loss is said
            return std::nullopt;
        }
        if (const std::error_code error = WriteBelow(m_installFolder, kStateFile, "", 0644, Journaling())) {
            FailFinishing(m_recordLost ? std::string()
                                       : AddStateError(error) + "\n" + NoticeText(m_strings, notices::kWillNotProceed));
            return std::nullopt;
        }
    }
    return state;
}

void Setup::OfferAdditionalInstallations(AddState &state)
{
    // The autostart entry resumes the offers after a restart; it is there only while one is open.
    bool offersOpen = false;
    for (int n = 0; n < kMaxAdditional; ++n)
        offersOpen = offersOpen || (state[n] != 1 && !m_strings.Get("PATH_ADD_INSTALL_" + std::to_string(n)).empty());
    if (offersOpen) {
        if (const auto disk = ReadGameValue("ExeCDPath")) {
            if (const std::error_code error = WriteAutostartEntry(m_paths.autostartFolder, *disk))
                m_host.ReportError(WriteError(m_paths.autostartFolder / kAutostartName, error));
        }
    }

    m_flags.shutDown = false;
    for (int n = 0; n < kMaxAdditional; ++n) {
        if (state[n] == 1)
            continue;
        const std::string program = m_strings.Get("PATH_ADD_INSTALL_" + std::to_string(n));
        if (!program.empty()) {
            // An offer is marked made once made: one cut short by a kill comes again at the next
            // resume. Its mark must be keepable first, or it would come again at every resume.
            if (!WriteAddState(state))
                break;
            const std::string question = m_strings.Get("MSG_CONFIRM_ADD_INSTALL_" + std::to_string(n));
            if (question.empty() || m_boxes.AskYesNo(question)) {
                const fs::path disk = fs::path(ReadGameValue("ExeCDPath").value_or(m_startFolder + "/")).parent_path();
                (void)m_runner.Run(LocalPath((disk / Slashes(program)).string()), {}, true);
            }
        }
        state[n] = 1;
        if (!WriteAddState(state))
            break;
        if (m_flags.shutDown)
            break;
    }
    // Every offer made (or none can be kept): nothing is left to resume.
    if (!m_flags.shutDown)
        RemoveAutostartEntry(m_paths.autostartFolder);
}

void Setup::OfferRestart()
{
    if (m_strings.Get("INT_FORCEREBOOT") != "1")
        return;
    // The restart is the user's to confirm: the command runs only on yes.
    if (m_boxes.AskYesNo(RestartQuestion(m_strings), MessageBoxes::Unshown::No, MessageBoxes::ReturnTakes::No) &&
        !m_paths.restartCommand.empty()) {
        const std::vector<std::string> arguments(m_paths.restartCommand.begin() + 1, m_paths.restartCommand.end());
        m_flags.shutDown = m_runner.Run(m_paths.restartCommand.front(), arguments, false).has_value();
    }
}

void Setup::StartTheDiskAgain()
{
    m_host.ReleaseInstanceLock();
    if (!m_flags.shutDown) {
        if (auto disk = ReadGameValue("ExeCDPath"))
            (void)m_runner.Run(*disk, {}, false);
    }
    m_host.EndProcess(0);
}

} // namespace installer
