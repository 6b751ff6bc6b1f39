// Removing an installed game: what the installation's record says its finished runs made, last
// first, files and links as themselves and folders only once empty, each reached through folder
// handles without following a link, and only in the places an installation may touch
// (setup/installations.h); then the installation's registry values and autostart entry,
// "install.log", and the record last: a run cut short anywhere is finished by the next uninstall,
// which still finds the record and the game's folder. A run killed half way, in this folder or
// another, is taken back first, with the temporary files killed writers left. "install.log" is read as outside input: a line
// that names nothing the installation made is left alone and reported. Without a record nothing is
// removed: the log alone cannot tell the game's files from the user's; nor with a record whose
// folder is no game folder of its own (the home, a folder of the user's, another installation's).
// A link where a folder of the game's was is never followed, and a folder of the game's that
// another file system is mounted on is never entered: what lies behind or under it stays, with the
// record and the settings.
//
// A folder is the game's only while its log carries the installation's mark (setup/record.h). The
// game goes from the real folder the record's folder leads to when that is the folder given (the
// same device and inode, now), and from a folder whose log carries the record's mark while the
// record's own folder is gone or is not the game's: wherever it was moved, at the path that
// another record names too (the mark decides whose game a folder is, before the path does). A record whose folder
// is not the game's removes nothing unless asked to take what lies outside the folder (the
// shortcuts, the menu entries and the settings) all the same; the record then stays, with its
// mark, until the game's files are removed too. A file it must read (the record, the log, the
// string table, a shortcut, the autostart entry) is read only when it is a plain file: a link, a
// named pipe, a device or a folder in its place is never followed or waited on, and nothing is
// removed then. The user's own settings (the registry's hives, "user-dirs.dirs") are read through
// a link, to a plain file only, before anything goes; and every folder it removes or writes in once
// the game's files went (the shortcuts', the menu entries', the uninstaller's and the log's, the
// folders made for the game, the autostart entry's, the hives' at the end of a link too, and the
// record's) is known to be writable before anything goes, where something there goes.
#pragma once

#include "setup/installations.h"
#include "setup/setuppaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace uninstall {

struct Result {
    enum class Outcome {
        Removed,       // nothing of the game is left; the log, the settings and the record are gone
        NoRecord,      // no record of the folder: nothing removed
        NotGameFolder, // the record's folder is no game folder of its own: nothing removed
        Incomplete,    // files of the game could not be removed, or read; the log, record and settings stay
        SettingsLeft,  // the game is gone, its settings could not be changed; the record stays
        FolderMissing, // the record's folder is not there, or not the game's (folderThere): nothing removed
        // Without the game's folder: its shortcuts, menu entries and settings went, and the record
        // stays for its files.
        RemovedNoFiles,
    };
    Outcome outcome = Outcome::NoRecord;
    std::optional<installer::FolderRefusal> refusal; // NotGameFolder: why
    std::string settingsError;                        // SettingsLeft: why
    std::vector<std::string> removed;
    std::vector<std::string> takenBack; // removed first: what runs that never finished had made
    std::vector<std::string> remaining; // the game's files still there
    // Incomplete: the links that stand where folders of the game's were (never followed), and the
    // real folder that the install folder's path now leads to: one the game can go from, or
    // (realFolderRefused) one no game is ever removed from.
    std::vector<std::string> links;
    std::vector<std::string> mounts; // folders of the game's that another file system is mounted on
    std::string realFolder;
    bool realFolderRefused = false;
    std::string folder; // FolderMissing: the record's folder
    bool folderThere = false; // FolderMissing: a folder is there, but its log does not carry the game's mark
    std::vector<std::string> kept;      // folders that hold files the record does not list
    std::vector<std::string> shared;    // still another installation's (shortcuts, the menu folder)
    std::vector<std::string> changed;   // shortcuts changed since the installation made them
    std::vector<std::string> refused;   // log lines that name nothing the installation made
    // Incomplete: the files it must read that cannot be read; nothing was removed (but what a run
    // that never finished made, taken back first).
    std::vector<installer::UnreadFile> unreadable;
    // Incomplete: what it removes or changes once the game's files went (the shortcuts, the menu
    // entries, the folders made for the game, the settings' hives, the record) cannot be written now,
    // each named by the folder (or file) where the write fails; nothing was removed (but what a run
    // that never finished made, taken back first).
    std::vector<installer::UnreadFile> unwritable;
    // The texts of the installation's language that its record keeps, by key, whatever the
    // outcome once the record was found (none in a record of an earlier build): its folder, with
    // the game's own table, may be gone.
    std::vector<std::pair<std::string, std::string>> texts;
};

struct Options {
    // With the record's folder not there (or not the game's), its shortcuts, menu entries and
    // settings go all the same.
    bool withoutFolder = false;
};

Result Uninstall(const std::filesystem::path &installFolder, const installer::SetupPaths &paths, Options options = {});

} // namespace uninstall
