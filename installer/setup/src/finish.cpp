#include "installer/mediapath.h"
#include "installer/stringtable.h"
#include "registry/registry.h"
#include "setup/messageboxes.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "desktopentry.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char *kStateFile = "addinstf.bin";
constexpr const char *kLogFile = "install.log";
using AddState = std::array<uint8_t, 16>;

bool IsWebAddress(const std::string &target)
{
    return target.starts_with("http://") || target.starts_with("https://");
}

// A shortcut's file name: the name without the characters a file name cannot carry, nor a line
// of the log.
std::string FileName(const std::string &name)
{
    std::string out;
    for (const char c : name)
        out += (c == '/' || !IsOneLine(std::string(1, c))) ? '-' : c;
    return out.empty() || out == "." || out == ".." ? "shortcut" : out;
}

bool IsExecutable(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

} // namespace

std::string RestartQuestion(const StringTable &strings)
{
    // The disk's text announces a restart; here it is asked, so the question follows it.
    std::string question = strings.Get("MSG_FORCEREBOOT_QUESTION");
    if (question.empty())
        question = "Restart the computer now?";
    const std::string notice = strings.Get("MSG_FORCEREBOOT");
    return notice.empty() ? question : notice + " " + question;
}

std::string DesktopEntry(const std::string &target, const std::string &name, const std::string &workFolder)
{
    std::string text = "[Desktop Entry]\n";
    if (IsWebAddress(target)) {
        text += "Type=Link\nName=" + EntryValue(name) + "\nURL=" + EntryValue(target) + "\n";
        return text;
    }
    // Documents open with the desktop's program for them; programs start themselves.
    const std::string exec = IsExecutable(target) ? ExecArgument(target) : "xdg-open " + ExecArgument(target);
    text += "Type=Application\nName=" + EntryValue(name) + "\nExec=" + EntryValue(exec) +
            "\nPath=" + EntryValue(workFolder) + "\nTerminal=false\n";
    return text;
}

bool Setup::CreateShortcut(const std::string &target, const std::string &name, const fs::path &folder)
{
    const fs::path file = folder / (FileName(name) + ".desktop");
    const bool existed = fs::exists(fs::symlink_status(file));
    // Never through a link planted at the shortcut's place, and never over the user's own file.
    if (existed || !IsOneLine(file.string()) || !Journal(file.string()))
        return false;
    std::ofstream out(file, std::ios::trunc);
    out << DesktopEntry(target, name, m_installFolder);
    out.flush();
    const bool saved = static_cast<bool>(out);
    out.close();
    std::error_code error;
    // Menus and desktops start only entries their owner may run.
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, error);
    if (fs::exists(file))
        Record(file.string());
    return saved;
}

bool Setup::WriteInstallLog(const std::vector<std::string> &entries, bool append)
{
    const fs::path path = fs::path(m_installFolder) / kLogFile;
    // One entry a line: an entry that would break a line is never written.
    for (const std::string &entry : entries) {
        if (!IsOneLine(entry))
            return false;
    }
    if (!fs::exists(fs::symlink_status(path)) && !Journal(kLogFile))
        return false;
    std::ofstream out(path, (append ? std::ios::app : std::ios::trunc) | std::ios::binary);
    for (const std::string &entry : entries)
        out << entry << "\n";
    out.flush();
    return static_cast<bool>(out);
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
        m_host.ReportError("Cannot write the installation's settings: " + error.Description());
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

bool Setup::MakeShortcutsAndRecords()
{
    // The resumed run after a restart makes again what is missing and adds it to the first run's
    // log and record; what the first run made stays as it is.
    const bool resumed = m_flags.additionalInstall;
    const fs::path folder = m_installFolder;
    std::vector<std::string> earlier;
    if (resumed) {
        std::ifstream in(folder / kLogFile, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            earlier.push_back(line);
        (void)m_journal.Continue(m_installFolder);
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

    const std::string gamePath = (folder / Slashes(m_strings.Get("PATH_GAME_EXE"))).string();
    if (m_desktopIcon && fs::is_directory(m_paths.desktopFolder))
        (void)CreateShortcut(gamePath, m_strings.Get("TXT_GAME_ICON_DESCR"), m_paths.desktopFolder);
    else if (m_desktopIcon)
        m_host.ShowNotice("The desktop folder \"" + m_paths.desktopFolder.string() +
                          "\" does not exist: no shortcut was put on the desktop.");

    const fs::path menu = m_paths.menuFolder / Slashes(m_strings.Get("PATH_GAME_DIR"));
    for (const fs::path &made : MakeFolders(menu))
        Record(made.string() + "/");

    const fs::path uninstaller = folder / kUninstaller;
    if (!fs::exists(fs::symlink_status(uninstaller)) && !Journal(uninstaller.string())) {
        if (!fail(""))
            return false;
    }
    std::error_code error;
    fs::copy_file(StartPath(kUninstaller), uninstaller, fs::copy_options::overwrite_existing, error);
    if (error) {
        if (!fail("Cannot copy the uninstaller to \"" + uninstaller.string() + "\": " + error.message()))
            return false;
    } else {
        fs::permissions(uninstaller, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec, error);
    }
    if (fs::exists(uninstaller))
        Record(uninstaller.string());

    (void)CreateShortcut(gamePath, m_strings.Get("TXT_GAME_ICON_DESCR"), menu);
    const std::pair<const char *, const char *> documents[] = {{"PATH_GAME_REGISTER", "TXT_REGISTER_ICON_DESCR"},
                                                               {"PATH_MANUAL", "TXT_MANUAL_ICON_DESCR"},
                                                               {"PATH_README", "TXT_README_ICON_DESCR"}};
    for (const auto &[key, name] : documents) {
        if (const std::string value = m_strings.Get(key); !value.empty())
            (void)CreateShortcut((folder / Slashes(value)).string(), m_strings.Get(name), menu);
    }
    const std::pair<const char *, const char *> sites[] = {{"URL_HOMEPAGE", "TXT_SITE_ICON_DESCR"},
                                                           {"URL_SPONSOR_HOMEPAGE", "TXT_SPONSOR_SITE_ICON_DESCR"}};
    for (const auto &[key, name] : sites) {
        if (const std::string value = m_strings.Get(key); !value.empty())
            (void)CreateShortcut(value, m_strings.Get(name), menu);
    }
    (void)CreateShortcut(uninstaller.string(), m_strings.Get("TXT_UNINSTALL_ICON_DESCR"), menu);
    Record(kStateFile);
    Record(kUninstaller);

    // The resumed run only appends what the log does not list yet: the first run's lines are never
    // rewritten. A fresh run's list is the log, in its order.
    std::vector<std::string> lines = m_installed;
    if (resumed) {
        lines.clear();
        for (const std::string &entry : m_installed) {
            if (std::find(earlier.begin(), earlier.end(), entry) == earlier.end() &&
                std::find(lines.begin(), lines.end(), entry) == lines.end())
                lines.push_back(entry);
        }
    }
    if (!WriteInstallLog(lines, resumed)) {
        if (!fail("Cannot write \"" + (folder / kLogFile).string() + "\". Installation will not proceed"))
            return false;
    }
    if (!WriteInstallRegistry()) {
        if (!fail(""))
            return false;
    }
    if (resumed)
        return true;
    // Complete: the record stays for the uninstaller, and a later start takes nothing back.
    if (!m_journal.Finish()) {
        FailFinishing("Cannot keep the record of the installation in \"" + m_paths.journalFile.string() +
                      "\". Installation will not proceed");
        return false;
    }
    return true;
}

void Setup::FinishInstall()
{
    // Only the resume reads the folder back: a fresh run finishes where it extracted.
    if (m_flags.additionalInstall) {
        if (auto folder = ReadGameValue("InstallDir"))
            m_installFolder = *folder;
    }
    m_host.SetProgress(1.0f);
    m_flags.finishingBegun = true;

    if (!m_flags.extractionFinished || m_flags.cancel) {
        // A settings package that failed leaves its files: take the whole run back.
        RollBack();
        m_host.ShowInstallMenu();
        m_host.ReleaseSounds();
        return;
    }

    const fs::path folder = m_installFolder;
    const fs::path statePath = folder / kStateFile;
    const bool stateExisted = fs::exists(statePath);
    AddState state{};
    {
        std::ifstream in(statePath, std::ios::binary);
        in.read(reinterpret_cast<char *>(state.data()), state.size());
    }
    if (!stateExisted) {
        if (!Journal(kStateFile)) {
            FailFinishing("");
            return;
        }
        std::ofstream(statePath, std::ios::binary);
    }

    if (!MakeShortcutsAndRecords())
        return;

    // The autostart entry resumes the offers after a restart; it is there only while one is open.
    bool offersOpen = false;
    for (int n = 0; n < kMaxAdditional; ++n)
        offersOpen = offersOpen || (state[n] != 1 && !m_strings.Get("PATH_ADD_INSTALL_" + std::to_string(n)).empty());
    if (offersOpen) {
        if (const auto disk = ReadGameValue("ExeCDPath"))
            (void)WriteAutostartEntry(m_paths.autostartFolder, *disk);
    }

    m_flags.shutDown = false;
    for (int n = 0; n < kMaxAdditional; ++n) {
        if (state[n] == 1)
            continue;
        state[n] = 1;
        std::ofstream out(statePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(state.data()), state.size());
        if (!out.flush()) {
            m_host.ReportError("Cannot open file " + statePath.string() + "\n" + std::strerror(errno));
            break;
        }
        const std::string program = m_strings.Get("PATH_ADD_INSTALL_" + std::to_string(n));
        if (program.empty())
            continue;
        const std::string question = m_strings.Get("MSG_CONFIRM_ADD_INSTALL_" + std::to_string(n));
        if (question.empty() || m_boxes.AskYesNo(question)) {
            const fs::path disk = fs::path(ReadGameValue("ExeCDPath").value_or(m_startFolder + "/")).parent_path();
            (void)m_runner.Run(LocalPath((disk / Slashes(program)).string()), {}, true);
        }
        if (m_flags.shutDown)
            break;
    }
    // Every offer made (or none can be kept): nothing is left to resume.
    if (!m_flags.shutDown)
        RemoveAutostartEntry(m_paths.autostartFolder);

    if (m_strings.Get("INT_FORCEREBOOT") == "1") {
        // The restart is the user's to confirm: the command runs only on yes.
        if (m_boxes.AskYesNo(RestartQuestion(m_strings)) && !m_paths.restartCommand.empty()) {
            const std::vector<std::string> arguments(m_paths.restartCommand.begin() + 1, m_paths.restartCommand.end());
            m_flags.shutDown = m_runner.Run(m_paths.restartCommand.front(), arguments, false).has_value();
        }
    }

    m_host.ReleaseInstanceLock();
    if (!m_flags.shutDown) {
        if (auto disk = ReadGameValue("ExeCDPath"))
            (void)m_runner.Run(*disk, {}, false);
    }
    m_host.EndProcess(0);
}

} // namespace installer
