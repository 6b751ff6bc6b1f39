// Every installation's record, and what a record or a log, both outside input, may make the
// installer or the uninstaller remove. A record's own folder line is outside input too: a record
// whose folder is the home, the root, the desktop, the menu, autostart or settings folder, a
// folder of the user's own (user-dirs.dirs, the XDG_*_DIR variables), one of the system's top
// folders (/usr, /etc, /tmp ...) or a folder above any of them, by its name or by what it is (its
// device and inode: a bind mount, another letter case), or lies inside another installation's
// folder, removes nothing and takes nothing over. A path is taken only inside the installation's
// own folder, as a shortcut on the desktop or in the menu folder while its text is still the one
// the installer wrote, or as a folder above the install folder (the ones a run made to reach it);
// never the home, the desktop, the menu folder, a folder of the user's own or any folder above
// those, never another installation's folder or anything in it. Paths in and above the install
// folder are reached from the home (or the root, for a folder elsewhere) one folder at a time
// without following a link; below the desktop and menu folders likewise.
//
// Shortcuts and menu folders may be shared: a second installation takes over what an earlier one
// made there. A path that another installation still owns (its folder is still the game's: its log
// carries that installation's mark) stays when one of them goes, and a shortcut then starts that
// installation's game; the last one to go removes it.
#pragma once

#include "files/identity.h"
#include "setup/record.h"
#include "setup/setuppaths.h"
#include "setup/storedfile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace installer {

// Why no installation may live in a folder.
struct FolderRefusal {
    enum Kind {
        UsersFolder,   // the home, the root, a desktop or settings folder, one of the user's, or above
        InsideAnother, // inside another installation's folder
        HoldsAnother,  // holds another installation's folder (refused for a new installation only)
    } kind;
    std::string other; // the other installation's folder
};

// A record whose folder line is refused: it removes nothing and takes nothing over.
struct RefusedRecord {
    std::filesystem::path file;
    std::string folder;
    FolderRefusal why;
};

struct RemovalReport {
    std::vector<std::string> removed;
    std::vector<std::string> kept;    // still there: a folder holding other files, or a failed call
    std::vector<std::string> refused; // no place of the installation's
    std::vector<std::string> shared;  // still another installation's
    std::vector<std::string> changed; // a shortcut of the installation's that was changed since: it stays
    // Not reached: a link stands on the way to the path, or in place of a folder of the
    // installation's, and links are never followed; or another file system is mounted on a folder
    // of the game's, and it is never entered. (A folder above the install folder that a link took
    // the place of is the user's now, and is left without a word.)
    struct Blocked {
        std::string path;
        std::string link;
        bool mount = false; // `link` is a folder of the game's that another file system is mounted on
    };
    std::vector<Blocked> throughLink;
    // The entries that are still there, or may be (kept, or behind a link), as they were given.
    std::vector<RecordEntry> left;
    // The kept folders that hold something the installation's record does not list.
    std::vector<std::string> holdsOthers;
};

// What the take-back of a run that never finished removed, per installation folder.
struct TakenBack {
    std::string folder;
    std::vector<std::string> removed;
};

class Installations {
public:
    explicit Installations(SetupPaths paths);

    // The records read again.
    void Reload();

    // Nothing when an installation may live in `folder`; else why not. A new installation may not
    // hold another one's folder either.
    std::optional<FolderRefusal> CheckFolder(const std::string &folder, bool newInstallation = false) const;
    const std::vector<RefusedRecord> &Refused() const { return m_refused; }
    // The record files that are there but cannot be read: a link, a named pipe, a device.
    const std::vector<UnreadFile> &UnreadableRecords() const { return m_unreadable; }
    const StoredRecord *Find(const std::string &folder) const;
    // The record whose game went to `folder`: its log carries the record's mark while the record's
    // own folder is gone or no longer the game's (so a copy is not the game); else the record whose
    // folder, its links followed, is the folder `folder` names by another path (the same device
    // and inode, now). Nothing for a record of that very path, or a refused one.
    const StoredRecord *FindReachedAt(const std::string &folder) const;
    // Whether `folder` is the game's folder of the record: its log carries the record's mark, or the
    // mark that a run which never finished gives the record (record.h). A record of an earlier
    // installer has none and proves only the folder it names: its log there as the installer wrote
    // it, naming that folder's own uninstaller.
    bool IsGameFolder(const Record &record, const std::string &folder) const;
    // The same, with the folder's log read already.
    static bool IsGameLog(const Record &record, const std::vector<std::string> &lines, const std::string &mark);
    // Whether a record carries the mark, as its own or as the one a run that never finished gives it.
    bool KnowsMark(const std::string &mark) const;
    // The folders of the other installations whose folder is still the game's, in name order.
    std::vector<std::string> OthersInstalled(const std::string &folder) const;

    // The one spelling of an entry of the installation in `folder`: absolute, no "." or ".." part,
    // no trailing "/"; nothing for a line that is no entry.
    static std::optional<std::string> Absolute(const std::string &folder, const std::string &entry);

    // Whether the installation in `folder` may make or remove the entry at all.
    bool MayTouch(const std::string &folder, const std::string &entry) const;
    // Another installation that owns the path; unless `installedOnly` is off, one whose folder is
    // still the game's.
    struct Owner {
        std::string folder;
        RecordEntry entry;
    };
    std::optional<Owner> OtherOwner(const std::string &folder, const std::string &path,
                                    bool installedOnly = true) const;

    // Removes the entries of the installation in `folder`, last first, files and links as
    // themselves, folders only once empty. An entry is a folder when it ends in "/" or when the
    // record lists entries below it (an earlier installer wrote folders without "/"), but for one
    // the extraction made as a link: a link at a folder's name is never removed, and what the
    // record names behind it is reported there; behind the installation's own link it made nothing.
    // A folder in the install folder that another file system is mounted on is not entered nor
    // removed, and reported as a link is.
    // Paths in `keep` stay silently (an earlier run owns them); paths another installation owns
    // stay and their shortcuts start that one's game: one whose folder is still the game's, or, when
    // a run is taken back (`takeBack`), any other: what the run took over is that one's again.
    // `reachedAt`, when given, is the real folder that the install folder's path now leads to
    // through a link (the same folder by its device and inode): the paths in the install folder
    // are removed there, and reported there.
    RemovalReport Remove(const std::string &folder, const std::vector<RecordEntry> &entries,
                         const std::set<std::string> &keep = {}, const std::string &reachedAt = {},
                         bool takeBack = false) const;

    // A shortcut file of the installation in `folder` written whole (made or replaced), its
    // temporary file named to `journal` first.
    std::error_code WriteShortcut(const std::string &folder, const std::string &file, const std::string &text,
                                  const TemporaryJournal &journal = {}) const;

    // What runs that never finished made, taken back in every record (TakeBackRun), once the records
    // that a finished run took over are gone (ForgetTakenOverRecords), and the hidden
    // temporary files of the installer's writers that a kill left in the records' folders
    // (TakeBackLitter); the records keep their finished runs and what could not be removed or put
    // back (or go). What was removed, per folder with such a run. Nothing is taken back while the
    // user's settings cannot be read (SetupPaths::unreadable): the user's own folders are not all
    // known. In a folder that is not the game's (IsGameFolder) nothing the run made is removed: its
    // names there that hold something stay the record's, the others are forgotten.
    std::vector<TakenBack> TakeBackUnfinishedRuns();
    // One run of the installation in `folder` taken back: the temporary files it named where it
    // writes (the game's folder and below, the shortcut folders); what it made, last first (paths
    // in `keep` stay, an earlier run owns them; what it took over of another installation is that
    // one's again, a shortcut with that one's text); and the log it found, whose bytes are kept beside its record `recordFile`, put back over the
    // log it wrote (a log changed since by someone else, or gone, stays as it is). `journal` names
    // the put-back's temporary file first. What stays of the run, for the next try; `removed` gets
    // what went.
    RecordRun TakeBackRun(const std::string &folder, const RecordRun &run, const std::set<std::string> &keep,
                          const std::filesystem::path &recordFile, const TemporaryJournal &journal,
                          std::vector<std::string> *removed = nullptr) const;
    // The temporary files that a killed writer of the installer left: ".<name>.tmp.<suffix>" beside
    // a file that a record lists, ".unrar-<pid>-<n>" in a folder of an installation, and a record's
    // own in the settings folder. Only while no installer or uninstaller is at work (their lock),
    // and in an installation's folder only while it is the game's (IsGameFolder).
    void TakeBackLitter() const;

    // The shortcut files among the entries of the installation in `folder` that are there but
    // cannot be read (a link, a named pipe, a device, a folder): whether they are the installer's
    // cannot be told.
    std::vector<UnreadFile> UnreadableShortcuts(const std::string &folder,
                                                const std::vector<RecordEntry> &entries) const;

    // The folders where Remove would write for `entries`, as it plans them (removing what is there
    // and goes, or writing a shortcut anew for the installation that keeps it), that cannot be
    // written now, each with why, found without changing anything. A folder of the installation's
    // goes only once empty: the folder above it counts only while nothing in it stays that Remove
    // would not take with the installation's other entries.
    std::vector<UnreadFile> UnwritableFolders(const std::string &folder, const std::vector<RecordEntry> &entries,
                                              const std::string &reachedAt = {}) const;

    // The fingerprint of the text of the shortcut file at `path`, as it is now, where the installation
    // in `folder` keeps its shortcuts (on the desktop, in the menu folder); nothing for a path of
    // another place, or one that cannot be read.
    std::optional<std::string> ShortcutFingerprint(const std::string &folder, const std::string &path) const;

    // Whether the shortcut file at `path` is still the one the installer wrote for `entry` of the
    // installation in `folder`: its text has a fingerprint that the entry or any run of the
    // installation's record kept for the path, or (a record of an earlier installer, which kept
    // none) is the text the installer writes for it.
    bool StillWritten(const std::string &folder, const std::string &path, const RecordEntry &entry) const;

private:
    struct Place;
    struct Planned;
    struct RemovalPlan;
    // What Remove does with `entries`, decided without changing anything: what it removes and where,
    // what another installation keeps (its shortcuts written anew for it), and what stays and why.
    RemovalPlan PlanRemoval(const std::string &folder, const std::vector<RecordEntry> &entries,
                            const std::set<std::string> &keep, const std::string &reachedAt,
                            bool takeBack = false) const;
    // The paths the installation's record lists, in any run, and the entries given; or only those
    // the extraction made as links.
    std::set<std::string> Listed(const std::string &folder, const std::vector<RecordEntry> &entries,
                                 bool linksOnly = false) const;
    static bool HoldsListed(const std::set<std::string> &listed, const std::string &path);
    std::optional<Place> PlaceOf(const std::string &folder, const std::string &path, bool folderOnly) const;
    // The place of `path`, in or of the install folder `own`, reached from its root.
    Place InstallPlace(const std::string &own, const std::string &path, bool folderOnly) const;
    bool Protected(const std::string &path) const;
    bool Refused(const std::string &folder) const;
    bool ThereBelow(const Place &place) const;
    // Takes out of the run what lies in the record's folder when it is not the game's: the entries
    // whose names hold something, returned, stay the record's; the others, and the temporary files
    // named there, are forgotten.
    std::vector<RecordEntry> NotInTheGamesFolder(const Record &record, RecordRun &run) const;
    std::error_code ReadBelow(const Place &place, std::string &text) const;
    // The records whose installation another record took over with a run that finished, left by a
    // kill before that run removed them: the other record carries the mark as its own and its folder
    // is the game's, while theirs is not. Whether any went.
    bool ForgetTakenOverRecords() const;
    // The temporary files among `temporaries` that are there, removed; those that stay.
    std::vector<std::string> RemoveTemporaries(const std::string &folder,
                                               const std::vector<std::string> &temporaries) const;
    // False when the found log's bytes could not go back now, and are to be tried again.
    bool PutBackFoundLog(const std::string &folder, const RecordRun &run, const std::filesystem::path &recordFile,
                         const TemporaryJournal &journal) const;
    void RestoreShortcut(const std::string &path, const RecordEntry &own, const std::string &folder,
                         const Owner &owner) const;

    SetupPaths m_paths;
    // The user's folders and the system's top folders: none of them or above is an installation's.
    std::vector<std::string> m_protected;
    std::set<files::Identity> m_protectedIdentities; // theirs and those of every folder above them
    std::vector<StoredRecord> m_records;
    std::set<std::string> m_installed; // folders whose log is there
    std::vector<RefusedRecord> m_refused;
    std::vector<UnreadFile> m_unreadable;
    // path -> (record index, entry) of every finished run
    std::multimap<std::string, std::pair<size_t, RecordEntry>> m_owners;
};

} // namespace installer
