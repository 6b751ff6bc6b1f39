// Removing an installed game: what the installation's record says its finished runs made, last
// first, files and links as themselves and folders only once empty, each reached through folder
// handles without following a link, and only in the places an installation may touch
// (setup/installations.h); then "install.log", the installation's registry values and autostart
// entry, and the record last: a run cut short anywhere is finished by the next uninstall, which
// still finds the record. A run killed half way, in this folder or another, is taken back first,
// with the temporary files killed writers left. "install.log" is read as outside input: a line
// that names nothing the installation made is left alone and reported. Without a record nothing is
// removed: the log alone cannot tell the game's files from the user's; nor with a record whose
// folder is no game folder of its own (the home, a folder of the user's, another installation's).
// A link where a folder of the game's was is never followed: what lies behind it stays, with the
// record and the settings. The game goes from the real folder the record's folder leads to when
// that is the folder given (the same device and inode). A file it must read (the record, the log,
// the string table, a shortcut, the autostart entry, the user's "user-dirs.dirs") is read only when
// it is a plain file: a link, a named pipe, a device or a folder in its place is never followed or
// waited on, and nothing is removed then.
#pragma once

#include "setup/installations.h"
#include "setup/setuppaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace uninstall {

struct Result {
    enum class Outcome {
        Removed,       // nothing of the game is left; the log, the settings and the record are gone
        NoRecord,      // no record of the folder: nothing removed
        NotGameFolder, // the record's folder is no game folder of its own: nothing removed
        Incomplete,    // files of the game could not be removed, or read; the log, record and settings stay
        SettingsLeft,  // the game is gone, its settings could not be changed; the record stays
    };
    Outcome outcome = Outcome::NoRecord;
    std::optional<installer::FolderRefusal> refusal; // NotGameFolder: why
    std::string settingsError;                        // SettingsLeft: why
    std::vector<std::string> removed;
    std::vector<std::string> takenBack; // removed first: what runs that never finished had made
    std::vector<std::string> remaining; // the game's files still there
    // Incomplete: the links that stand where folders of the game's were (never followed), and the
    // real folder that the install folder's path now leads to, which the game can go from.
    std::vector<std::string> links;
    std::string realFolder;
    std::vector<std::string> kept;      // folders that hold files of the user's own
    std::vector<std::string> shared;    // still another installation's (shortcuts, the menu folder)
    std::vector<std::string> refused;   // log lines that name nothing the installation made
    // Incomplete: the files it must read that cannot be read; nothing was removed (but what a run
    // that never finished made, taken back first).
    std::vector<installer::UnreadFile> unreadable;
};

Result Uninstall(const std::filesystem::path &installFolder, const installer::SetupPaths &paths);

} // namespace uninstall
