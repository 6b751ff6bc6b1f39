/*
 * Builds the message of the uninstaller's last box from an uninstall Result, picking notices from
 * the string table by the outcome. ReportText first handles a non-empty takenBack list: it reports
 * the rest of the result by calling itself, then adds what the take-back removed. After that, a
 * switch picks the outcome's notice, and the two removed outcomes fall through to a success text
 * with any kept and changed paths added. Path lists are cut by List to a few lines, with the rest
 * given as a count. BusyText gives the one notice used when the lock cannot be had.
 */
#include "report.h"

#include "installer/stringtable.h"
#include "setup/notices.h"

namespace uninstall {

namespace {

// A box shows a few lines; the rest goes to the standard error.
constexpr size_t kListed = 5;

// Puts each path on its own line after a newline, at most kListed of them; seven paths, for
// example, give five lines and then "(+2)".
std::string List(const std::vector<std::string> &paths)
{
    std::string out;
    for (size_t i = 0; i < paths.size() && i < kListed; ++i)
        out += "\n" + paths[i];
    if (paths.size() > kListed)
        out += "\n(+" + std::to_string(paths.size() - kListed) + ")";
    return out;
}

// Each file with why it cannot be read, on the line below it.
std::string List(const std::vector<installer::UnreadFile> &files)
{
    // A file and its reason count as one item of the limit, so five files show ten lines.
    std::vector<std::string> lines;
    for (const installer::UnreadFile &file : files)
        lines.push_back(file.path + "\n" + file.Reason());
    return List(lines);
}

} // namespace

std::string ReportText(const Result &result, const std::filesystem::path &folder, const installer::StringTable &strings)
{
    // What the take-back of a killed run removed first, in whichever folder it was.
    if (!result.takenBack.empty()) {
        const std::string takenBack =
            installer::NoticeText(strings, installer::notices::kUninstallTakenBack) + List(result.takenBack);
        // With no record, the no-installation notice is used in place of the no-record one, and
        // the take-back list follows it.
        if (result.outcome == Result::Outcome::NoRecord)
            return installer::NoticeText(strings, installer::notices::kUninstallNoInstallation, folder.string()) +
                   "\n\n" + takenBack;
        // Clearing takenBack in a copy makes the recursive call reach the switch below instead of
        // coming back here.
        Result rest = result;
        rest.takenBack.clear();
        return ReportText(rest, folder, strings) + "\n\n" + takenBack;
    }
    switch (result.outcome) {
    case Result::Outcome::NoRecord:
        return installer::NoticeText(strings, installer::notices::kUninstallNoRecord, folder.string());
    case Result::Outcome::NotGameFolder: {
        std::string text = installer::NoticeText(strings, installer::notices::kRecordNotGameFolder, folder.string());
        if (result.refusal && !result.refusal->other.empty())
            text += "\n\n" + installer::NoticeText(strings, installer::notices::kFolderInInstallation, result.refusal->other);
        return text;
    }
    case Result::Outcome::Incomplete: {
        // Unreadable files come before unwritable ones, and both come before paths that stayed;
        // each case gives one notice, its list and a hint of what to change.
        if (!result.unreadable.empty())
            return installer::NoticeText(strings, installer::notices::kUninstallUnreadable) + List(result.unreadable) +
                   "\n\n" + installer::NoticeText(strings, installer::notices::kUninstallMakeReadable);
        if (!result.unwritable.empty())
            return installer::NoticeText(strings, installer::notices::kUninstallUnwritable) + List(result.unwritable) +
                   "\n\n" + installer::NoticeText(strings, installer::notices::kUninstallMakeWritable);
        // Plain leftovers are listed only when no link or mount stood in the way; otherwise the
        // remaining paths are left out and only the links and mounts are named.
        if (result.links.empty() && result.mounts.empty())
            return installer::NoticeText(strings, installer::notices::kUninstallIncomplete) + List(result.remaining);
        std::string text;
        if (!result.links.empty()) {
            text = installer::NoticeText(strings, installer::notices::kUninstallThroughLink) + List(result.links);
            // realFolderRefused picks the notice that the real folder would not lead back to this
            // game; otherwise the notice points to uninstalling from that folder.
            if (!result.realFolder.empty())
                text += "\n\n" + installer::NoticeText(strings,
                                                       result.realFolderRefused
                                                           ? installer::notices::kUninstallLinkToRefused
                                                           : installer::notices::kUninstallFromRealFolder,
                                                       result.realFolder);
        }
        if (!result.mounts.empty())
            text += (text.empty() ? "" : "\n\n") + installer::NoticeText(strings, installer::notices::kUninstallMounted) +
                    List(result.mounts);
        return text;
    }
    case Result::Outcome::SettingsLeft:
        return installer::NoticeText(strings, installer::notices::kSettingsLost, result.settingsError);
    case Result::Outcome::FolderMissing:
        // folderThere chooses between a folder that is there without the game and a folder that is
        // gone; the notice asking to go on anyway follows either one.
        return installer::NoticeText(strings,
                                     result.folderThere ? installer::notices::kUninstallFolderNotTheGames
                                                        : installer::notices::kUninstallFolderGone,
                                     result.folder) +
               "\n\n" + installer::NoticeText(strings, installer::notices::kUninstallAnyway);
    case Result::Outcome::Removed:
    case Result::Outcome::RemovedNoFiles:
        break;
    }
    // Never "removed" while files of the game stay.
    std::string text = result.outcome == Result::Outcome::RemovedNoFiles
                           ? installer::NoticeText(strings, installer::notices::kUninstallNoFiles) + " " +
                                 installer::NoticeText(strings, installer::notices::kUninstallFilesLater)
                       : installer::NoticeText(strings, installer::notices::kUninstallDone);
    // Kept and changed paths are added after either success text.
    if (!result.kept.empty())
        text += "\n\n" + installer::NoticeText(strings, installer::notices::kUninstallKept) + List(result.kept);
    if (!result.changed.empty())
        text += "\n\n" + installer::NoticeText(strings, installer::notices::kUninstallChanged) + List(result.changed);
    return text;
}

std::string BusyText(const installer::StringTable &strings)
{
    return installer::NoticeText(strings, installer::notices::kUninstallBusy);
}

} // namespace uninstall
