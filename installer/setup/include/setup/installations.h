// Every installation's record, and what a record or a log, both outside input, may make the
// installer or the uninstaller remove. A path is taken only inside the installation's own folder,
// as a shortcut on the desktop or in the menu folder, or as a folder above the install folder (the
// ones a run made to reach it); never the home, the desktop, the menu folder, a folder of the
// user's own or any folder above those, never another installation's folder or anything in it.
// Below the install, desktop and menu folders every part is opened without following a link.
//
// Shortcuts and menu folders may be shared: a second installation takes over what an earlier one
// made there. A path that another installation still owns (its folder still holds its log) stays
// when one of them goes, and a shortcut then starts that installation's game; the last one to go
// removes it.
#pragma once

#include "setup/record.h"
#include "setup/setuppaths.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace installer {

struct RemovalReport {
    std::vector<std::string> removed;
    std::vector<std::string> kept;    // still there: a folder holding other files, or a failed call
    std::vector<std::string> refused; // no place of the installation's
    std::vector<std::string> shared;  // still another installation's
};

class Installations {
public:
    explicit Installations(SetupPaths paths);

    // The records read again.
    void Reload();
    const StoredRecord *Find(const std::string &folder) const;
    // The folders of the other installations whose folder still holds their log, in name order.
    std::vector<std::string> OthersInstalled(const std::string &folder) const;

    // The one spelling of an entry of the installation in `folder`: absolute, no "." or ".." part,
    // no trailing "/"; nothing for a line that is no entry.
    static std::optional<std::string> Absolute(const std::string &folder, const std::string &entry);

    // Whether the installation in `folder` may make or remove the entry at all.
    bool MayTouch(const std::string &folder, const std::string &entry) const;
    // Another installation that owns the path; unless `installedOnly` is off, one whose folder
    // still holds its log.
    struct Owner {
        std::string folder;
        RecordEntry entry;
    };
    std::optional<Owner> OtherOwner(const std::string &folder, const std::string &path,
                                    bool installedOnly = true) const;

    // Removes the entries of the installation in `folder`, last first, files and links as
    // themselves, folders only once empty. Paths in `keep` stay silently (an earlier run owns
    // them); paths another installation owns stay and their shortcuts start that one's game.
    RemovalReport Remove(const std::string &folder, const std::vector<RecordEntry> &entries,
                         const std::set<std::string> &keep = {}) const;

    // A shortcut file of the installation in `folder` written whole (made or replaced).
    std::error_code WriteShortcut(const std::string &folder, const std::string &file, const std::string &text) const;

    // What runs that never finished made, taken back in every record; the records keep their
    // finished runs (or go). True when there was such a run.
    bool TakeBackUnfinishedRuns();

private:
    struct Place;
    std::optional<Place> PlaceOf(const std::string &folder, const std::string &path, bool folderOnly) const;
    bool Protected(const std::string &path) const;
    void RestoreShortcut(const std::string &path, const Owner &owner) const;

    SetupPaths m_paths;
    std::vector<StoredRecord> m_records;
    std::set<std::string> m_installed; // folders whose log is there
    // path -> (record index, entry) of every finished run
    std::multimap<std::string, std::pair<size_t, RecordEntry>> m_owners;
};

} // namespace installer
