#include "setup/installations.h"

#include "files/wholefile.h"
#include "installations_p.h"
#include "rar/unrar.h"
#include "setup/installsettings.h"
#include "setup/setup.h"
#include "setup/storedfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace installer {

std::vector<TakenBack> Installations::TakeBackUnfinishedRuns()
{
    if (!m_paths.unreadable.empty())
        return {};
    TakeBackLitter();
    // A forgotten record is gone before the runs are looked at: what it held is the joined record's.
    if (ForgetTakenOverRecords())
        Reload();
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
        RecordRun unfinished = stored.record.UnfinishedRun();
        std::vector<RecordEntry> notTheGames = NotInTheGamesFolder(stored.record, unfinished);
        std::vector<std::string> removed;
        RecordRun left = TakeBackRun(
            stored.record.folder, unfinished, owned, stored.file,
            [&stored](const std::filesystem::path &temporary) { return AddTemporaryLine(stored.file, temporary.string()); },
            &removed);
        left.entries.insert(left.entries.end(), notTheGames.begin(), notTheGames.end());
        taken.push_back({stored.record.folder, removed});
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
        (void)KeepFinishedRuns(stored, left);
    }
    if (!taken.empty())
        Reload();
    return taken;
}

bool Installations::ForgetTakenOverRecords() const
{
    bool forgotten = false;
    for (const StoredRecord &stored : m_records) {
        const Record &record = stored.record;
        if (!record.mark || Refused(record.folder) || IsGameFolder(record, record.folder))
            continue;
        const bool takenOver = std::any_of(m_records.begin(), m_records.end(), [&](const StoredRecord &other) {
            return other.file != stored.file && other.record.mark == record.mark && other.record.Installed() &&
                   !Refused(other.record.folder) && IsGameFolder(other.record, other.record.folder);
        });
        if (takenOver && ::unlink(stored.file.c_str()) == 0)
            forgotten = true;
    }
    return forgotten;
}

RecordRun Installations::TakeBackRun(const std::string &folder, const RecordRun &run, const std::set<std::string> &keep,
                                     const std::filesystem::path &recordFile, const TemporaryJournal &journal,
                                     std::vector<std::string> *removed) const
{
    RecordRun left;
    // The temporary files first: a folder of the run's goes only once empty.
    left.temporaries = RemoveTemporaries(folder, run.temporaries);
    RemovalReport report = Remove(folder, run.entries, keep, {}, true);
    left.entries = std::move(report.left);
    if (removed != nullptr)
        *removed = std::move(report.removed);
    if (!PutBackFoundLog(folder, run, recordFile, journal)) {
        left.foundLog = run.foundLog;
        left.logWrites = run.logWrites;
    }
    return left;
}

std::vector<std::string> Installations::RemoveTemporaries(const std::string &folder,
                                                          const std::vector<std::string> &temporaries) const
{
    std::vector<std::string> stay;
    for (const std::string &temporary : temporaries) {
        // Only a writer's temporary file beside a file the run writes, as its name says: in the
        // game's folder and below, and in the shortcut folders; and only a plain file.
        const std::optional<std::string> path = Absolute(folder, temporary);
        const std::optional<std::string> target = path ? files::TemporaryTarget(Leaf(*path)) : std::nullopt;
        const std::optional<Place> place = target ? PlaceOf(folder, Parent(*path) + "/" + *target, false) : std::nullopt;
        if (!place || (place->kind != Place::Inside && place->kind != Place::Desktop && place->kind != Place::Menu))
            continue;
        const files::Reached parent = OpenParentAt(place->root, PathParts(place->relative), place->mountsFrom);
        if (!parent.folder || !IsPlainFileAt(parent.folder.Get(), Leaf(*path)))
            continue;
        if (::unlinkat(parent.folder.Get(), Leaf(*path).c_str(), 0) != 0 && errno != ENOENT)
            stay.push_back(temporary);
    }
    return stay;
}

bool Installations::PutBackFoundLog(const std::string &folder, const RecordRun &run,
                                    const std::filesystem::path &recordFile, const TemporaryJournal &journal) const
{
    if (!run.foundLog)
        return true;
    // The folder, and the log in it, reached as the run wrote it: nothing is followed on the way.
    const Place place = InstallPlace(RecordFolder(folder), RecordFolder(folder), true);
    const files::Reached reached = OpenFolderAt(place.root, PathParts(place.relative), place.mountsFrom);
    if (!reached.folder)
        return true;
    std::string now;
    if (files::ReadPlainFileAt(reached.folder.Get(), Setup::kLogFile, Setup::kMaxLogBytes, now))
        return true; // gone, or something else in its place: not the run's
    // Changed by someone else since the run wrote it: as it is.
    if (std::find(run.logWrites.begin(), run.logWrites.end(), Fingerprint(now)) == run.logWrites.end())
        return true;
    // Bytes that are no longer the ones kept never go back: the log stays as it is.
    const std::optional<std::string> kept = KeptFoundLog(recordFile, run);
    return !kept || !ReplaceAt(reached.folder.Get(), Setup::kLogFile, *kept, run.foundLog->mode, journal);
}

std::vector<RecordEntry> Installations::NotInTheGamesFolder(const Record &record, RecordRun &run) const
{
    // A record of an earlier installer knows no mark: its folder is as the build before took it.
    if (!record.mark || IsGameFolder(record, record.folder))
        return {};
    // The writers there were not the run's, but the log's own: the run's first write there, which
    // makes it the game's, may have been cut short.
    std::erase_if(run.temporaries, [&](const std::string &temporary) {
        const std::optional<std::string> path = Absolute(record.folder, temporary);
        return path && Within(*path, record.folder) &&
               (Parent(*path) != record.folder || files::TemporaryTarget(Leaf(*path)) != Setup::kLogFile);
    });
    std::vector<RecordEntry> there;
    std::erase_if(run.entries, [&](const RecordEntry &entry) {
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
    RemoveRecordLitter(m_paths.registryFolder, m_records);
}

} // namespace installer
