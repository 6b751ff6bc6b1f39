#include "setup/installations.h"

#include "files/wholefile.h"
#include "installations_p.h"
#include "rar/unrar.h"
#include "setup/installsettings.h"
#include "setup/setup.h"
#include "setup/storedfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace installer {

std::vector<TakenBack> Installations::TakeBackUnfinishedRuns()
{
    if (!m_paths.unreadable.empty())
        return {};
    TakeBackLitter();
    std::vector<TakenBack> taken;
    const std::vector<StoredRecord> records = m_records;
    for (const StoredRecord &stored : records) {
        // A refused record is left as it is, unfinished run and all: nothing it names is its.
        if (!stored.record.HasUnfinished() || Refused(stored.record.folder))
            continue;
        std::set<std::string> owned;
        for (const RecordEntry &entry : stored.record.Owned()) {
            if (const std::optional<std::string> path = Absolute(stored.record.folder, entry.path))
                owned.insert(*path);
        }
        std::vector<RecordEntry> unfinished = stored.record.Unfinished();
        std::vector<RecordEntry> notTheGames = NotInTheGamesFolder(stored.record, unfinished);
        RemovalReport report = Remove(stored.record.folder, unfinished, owned);
        report.left.insert(report.left.end(), notTheGames.begin(), notTheGames.end());
        // A log the run did not make loses the mark it put at its end.
        const std::optional<std::string> mark = stored.record.mark ? stored.record.mark : stored.record.PendingMark();
        if (const std::optional<uint64_t> bytes = stored.record.MarkedLog(); bytes && mark) {
            const Place place = InstallPlace(stored.record.folder, stored.record.folder, true);
            const files::Reached folder = OpenFolderAt(place.root, PathParts(place.relative), place.mountsFrom);
            if (folder.folder)
                (void)TakeBackLogMark(folder.folder.Get(), *bytes, *mark);
        }
        taken.push_back({stored.record.folder, report.removed});
        // A first run killed in its finishing may have written the settings: they name the
        // installation there is, or go; a hive that cannot be changed keeps the run for the next try.
        if (!stored.record.Installed()) {
            const std::vector<std::string> others = OthersInstalled(stored.record.folder);
            const std::optional<std::string> next = others.empty() ? std::nullopt : std::optional(others.front());
            if (!RemoveInstallRegistry(m_paths.registryFolder, stored.record.folder, next).error.empty())
                continue;
        }
        // What could not be removed (a link in the way, a call that failed) stays the record's,
        // for the next try and the uninstaller.
        (void)KeepFinishedRuns(stored, report.left);
    }
    if (!taken.empty())
        Reload();
    return taken;
}

std::vector<RecordEntry> Installations::NotInTheGamesFolder(const Record &record, std::vector<RecordEntry> &entries) const
{
    // A record of an earlier installer knows no mark: its folder is as the build before took it.
    if (!record.mark || IsGameFolder(record, record.folder))
        return {};
    std::vector<RecordEntry> there;
    std::erase_if(entries, [&](const RecordEntry &entry) {
        const std::optional<std::string> path = Absolute(record.folder, entry.path);
        if (!path || *path == record.folder || !Within(*path, record.folder))
            return false;
        const std::optional<Place> place = PlaceOf(record.folder, *path, false);
        if (place && ThereBelow(*place))
            there.push_back(entry);
        return true;
    });
    return there;
}

void Installations::TakeBackLitter() const
{
    // Per folder: where it is reached from, the names the records list in it, and whether it is
    // an installation's (where the extraction writes).
    struct Folder {
        std::string root;
        std::vector<std::string> parts;
        size_t mountsFrom = files::kAnyMount;
        std::set<std::string> listed;
        bool installation = false;
    };
    std::map<std::string, Folder> folders;
    for (const StoredRecord &stored : m_records) {
        const std::string &own = stored.record.folder;
        if (Refused(own))
            continue;
        // In a folder that is not the game's, nothing is removed: the writers there were not the
        // installer's.
        const bool gamesFolder = IsGameFolder(stored.record, own);
        std::vector<RecordEntry> entries = stored.record.Owned();
        const std::vector<RecordEntry> unfinished = stored.record.Unfinished();
        entries.insert(entries.end(), unfinished.begin(), unfinished.end());
        for (const RecordEntry &entry : entries) {
            const std::optional<std::string> path = Absolute(own, entry.path);
            const std::optional<Place> place = path ? PlaceOf(own, *path, false) : std::nullopt;
            if (!place || place->kind == Place::Above || place->kind == Place::InstallFolder ||
                (place->kind == Place::Inside && !gamesFolder))
                continue;
            std::vector<std::string> parts = PathParts(place->relative);
            const std::string leaf = parts.back();
            parts.pop_back();
            Folder &at = folders[Parent(*path)];
            at.root = place->root;
            at.parts = std::move(parts);
            at.mountsFrom = place->mountsFrom;
            at.listed.insert(leaf);
            at.installation = at.installation || place->kind == Place::Inside;
        }
    }
    for (const auto &[name, folder] : folders) {
        // Every part opened without following a link, nor entering a mounted folder of the game's.
        const files::Reached reached = OpenFolderAt(folder.root, folder.parts, folder.mountsFrom);
        const int fd = reached.folder.Get();
        if (!reached.folder)
            continue;
        for (const std::string &item : files::NamesAt(fd)) {
            const std::optional<std::string> target = files::TemporaryTarget(item);
            const bool litter = (target && folder.listed.contains(*target)) ||
                                (folder.installation && unrar::IsExtractionTemporary(item));
            if (litter && IsPlainFileAt(fd, item))
                ::unlinkat(fd, item.c_str(), 0);
        }
    }
    // The records' own, beside the registry's files.
    if (const std::optional<files::FileDescriptor> fd = files::OpenFolder(m_paths.registryFolder.string())) {
        for (const std::string &item : files::NamesAt(fd->Get())) {
            const std::optional<std::string> target = files::TemporaryTarget(item);
            if (target && IsRecordFileName(*target) && IsPlainFileAt(fd->Get(), item))
                ::unlinkat(fd->Get(), item.c_str(), 0);
        }
    }
}

} // namespace installer
