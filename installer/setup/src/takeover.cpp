#include "setup/setup.h"

#include "setup/installations.h"

#include <sys/stat.h>

namespace installer {

bool Setup::TakeOverTheGame(const std::string &carried, const std::vector<std::string> &listed)
{
    // The game moved here from another record's folder (by its mark, or one folder by two names):
    // that record joins this one when the run finishes, and only then; the run carries its mark on.
    if (const StoredRecord *moved = m_installations->FindReachedAt(m_installFolder);
        moved != nullptr && m_installations->IsGameFolder(moved->record, m_installFolder)) {
        if (!carried.empty() && !m_record.GiveMark(carried))
            return LoseRecord();
        m_movedHere = StoredRecord{moved->file, MovedTo(moved->record, m_installFolder)};
        return true;
    }
    // Another installation's log copied here, or another program's: this is a new installation.
    if (carried.empty() || m_installations->KnowsMark(carried))
        return true;
    // This user's installation whose record was lost: what its log lists, and is there, is this
    // installation's, and its mark goes on. A folder of it is recorded as one, and a shortcut with
    // its text as it is.
    RecordRun taken;
    for (const std::string &line : listed) {
        const std::optional<std::string> path = Installations::Absolute(m_installFolder, line);
        struct stat info {};
        if (!path || ::lstat(path->c_str(), &info) != 0)
            continue;
        const std::string entry = S_ISDIR(info.st_mode) && !line.ends_with('/') ? line + "/" : line;
        if (!m_installations->MayTouch(m_installFolder, entry) || m_installations->OtherOwner(m_installFolder, *path, false))
            continue;
        std::optional<Shortcut> shortcut;
        if (const std::optional<std::string> written = m_installations->ShortcutFingerprint(m_installFolder, *path))
            shortcut = Shortcut{{}, {}, {}, *written};
        taken.entries.push_back({entry, std::move(shortcut)});
    }
    if (!m_record.TakeOver(taken, carried))
        return LoseRecord();
    AddOwned(m_installFolder, taken.entries, m_ownedBefore, m_ownedBeforePaths);
    return true;
}

} // namespace installer
