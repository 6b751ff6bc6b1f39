// The installer's and the uninstaller's own texts: what they tell the user beyond the disk's
// messages. Each comes from the string table of the installation's language, and a disk that
// lacks the key gets the English text. A path or a reason goes after the text, on a line of its
// own, so that no translation has to place it.
#pragma once

#include "installer/stringtable.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace installer {

// A string-table key paired with its English fallback; both views point at string literals, so a
// Notice can be constexpr and copied freely without owning text.
struct Notice {
    // Looked up through StringTable::Get; a key that starts with "MSG_UNINSTALL_" is also copied
    // into the uninstaller's texts by UninstallTexts.
    std::string_view key;
    // Used whenever the table returns an empty string for `key`, including when a translation maps
    // the key to an empty value.
    std::string_view english;
};

namespace notices {

// A text without a trailing colon stands alone; one ending in a colon reads as the lead-in for the
// detail lines that the variadic NoticeText appends.
inline constexpr Notice kNoFolderChooser{
    "MSG_NO_FOLDER_CHOOSER",
    "No folder chooser is available on this desktop. Please type the install folder into the box."};
inline constexpr Notice kNoDesktopFolder{"MSG_NO_DESKTOP_FOLDER",
                                         "The desktop folder does not exist, so no shortcut was put on the desktop:"};
// The key does not follow the constant's name, so lookups and translations must use
// "MSG_FORCEREBOOT_QUESTION" as written here.
inline constexpr Notice kRestartQuestion{"MSG_FORCEREBOOT_QUESTION", "Restart the computer now?"};
inline constexpr Notice kWillNotProceed{"MSG_WILL_NOT_PROCEED", "Installation will not proceed"};
inline constexpr Notice kCannotWrite{"MSG_CANNOT_WRITE", "This file cannot be written:"};
inline constexpr Notice kCannotOpenFile{"MSG_CANNOT_OPEN_FILE", "Cannot open file"};
inline constexpr Notice kCannotRead{"MSG_CANNOT_READ", "This file cannot be read:"};
inline constexpr Notice kCannotCopy{"MSG_CANNOT_COPY", "This file cannot be copied from the disk:"};
inline constexpr Notice kCannotOpenFolder{"MSG_CANNOT_OPEN_FOLDER", "The installation folder cannot be opened:"};
inline constexpr Notice kCannotProcessPackage{"MSG_CANNOT_PROCESS_PACKAGE", "Cannot process package:"};
inline constexpr Notice kUnpackError{"MSG_UNPACK_ERROR", "Unpack error. Code:"};
// The adjacent literals join into one English string at compile time, so the string_view covers
// the whole sentence.
inline constexpr Notice kNameTaken{
    "MSG_NAME_TAKEN", "Tesselund cannot be installed while something of another kind stands where it puts one of its "
                      "files or folders (a link, a pipe, a socket, a device, or a folder where a file goes). Nothing "
                      "was written into it. Move it away, then install again:"};
inline constexpr Notice kRecordLost{"MSG_RECORD_LOST", "The record of the installation cannot be kept:"};
inline constexpr Notice kSettingsLost{"MSG_SETTINGS_LOST", "The installation's settings cannot be written:"};
inline constexpr Notice kNoMessageBox{"MSG_NO_MESSAGE_BOX",
                                      "A message cannot be shown, because this program cannot be started:"};
// Each notice from here through kUninstallBusy has the "MSG_UNINSTALL_" prefix, so UninstallTexts
// picks it up by that prefix alone; a new uninstaller notice needs the prefix and an entry in
// kAll.
inline constexpr Notice kUninstallDone{"MSG_UNINSTALL_DONE", "Tesselund has been removed from your computer."};
inline constexpr Notice kUninstallKept{"MSG_UNINSTALL_KEPT", "These folders hold files of your own and stay:"};
inline constexpr Notice kUninstallIncomplete{"MSG_UNINSTALL_INCOMPLETE",
                                             "Tesselund could not be removed completely. These files are still there:"};
inline constexpr Notice kUninstallNoRecord{
    "MSG_UNINSTALL_NO_RECORD",
    "There is no record of an installation of Tesselund in this folder, so nothing was removed:"};
inline constexpr Notice kUninstallNoInstallation{
    "MSG_UNINSTALL_NO_INSTALLATION", "There is no record of a finished installation of Tesselund in this folder:"};
inline constexpr Notice kUninstallTakenBack{"MSG_UNINSTALL_TAKEN_BACK",
                                            "An installation of Tesselund that never finished was taken back first. "
                                            "These files of it were removed:"};
// Paired with kUninstallFromRealFolder, which has no colon-ended lead-in of its own and reads as
// the follow-up line.
inline constexpr Notice kUninstallThroughLink{
    "MSG_UNINSTALL_THROUGH_LINK", "Tesselund could not be removed: a link stands where a folder of the game was, and a "
                                  "link is never followed. The game's files and its settings stay:"};
inline constexpr Notice kUninstallFromRealFolder{"MSG_UNINSTALL_FROM_REAL_FOLDER",
                                                 "To remove Tesselund, uninstall it from the folder the link leads to:"};
inline constexpr Notice kUninstallUnreadable{
    "MSG_UNINSTALL_UNREADABLE", "Tesselund was not removed: these files of it cannot be read. The game's files, its "
                                "settings and its record stay:"};
inline constexpr Notice kUninstallMakeReadable{
    "MSG_UNINSTALL_MAKE_READABLE", "Replace a link with the file it leads to, or take away the pipe, device or folder "
                                   "that stands in a file's place, then uninstall again."};
inline constexpr Notice kUninstallUnwritable{
    "MSG_UNINSTALL_UNWRITABLE",
    "Tesselund was not removed: what the uninstall changes once the game's files are gone (its shortcuts, menu "
    "entries, settings and record) cannot be written here. The game's files, its settings and its record stay:"};
inline constexpr Notice kUninstallMakeWritable{"MSG_UNINSTALL_MAKE_WRITABLE",
                                               "Make the folder writable, then uninstall again."};
inline constexpr Notice kUninstallMounted{
    "MSG_UNINSTALL_MOUNTED", "Tesselund could not be removed completely: another file system is mounted on a folder "
                             "of the game, and a mounted folder is never entered. Unmount it, then uninstall again. "
                             "The game's files under it and its settings stay:"};
inline constexpr Notice kUninstallLinkToRefused{
    "MSG_UNINSTALL_LINK_TO_REFUSED",
    "The link leads to a folder that Tesselund is never removed from (a folder of your own files, or another "
    "installation's). Put the game's folder back in place of the link, then uninstall again:"};
inline constexpr Notice kUninstallChanged{"MSG_UNINSTALL_CHANGED",
                                          "These shortcuts were changed after the installation made them, and stay:"};
inline constexpr Notice kUninstallFolderGone{
    "MSG_UNINSTALL_FOLDER_GONE", "The folder of Tesselund is not there. It was moved or deleted, or it is on a disk "
                                 "that is not connected:"};
inline constexpr Notice kUninstallFolderNotTheGames{
    "MSG_UNINSTALL_FOLDER_NOT_THE_GAMES",
    "The folder of Tesselund is there, but the game is not in it: its install.log does not carry the mark of this "
    "installation. The game was moved or deleted, or it is on a disk that is not connected:"};
// A yes/no question; its English text tells the user that No is the answer that keeps the game's
// files reachable from a moved folder.
inline constexpr Notice kUninstallAnyway{
    "MSG_UNINSTALL_ANYWAY", "Remove the game's menu entries, shortcuts and settings anyway? The game's files are not "
                            "touched. If you moved the folder, answer No and uninstall the game from its new place."};
inline constexpr Notice kUninstallNoFiles{
    "MSG_UNINSTALL_NO_FILES",
    "No files of Tesselund were found to remove. Its menu entries, shortcuts and settings have been removed."};
inline constexpr Notice kUninstallFilesLater{
    "MSG_UNINSTALL_FILES_LATER", "To remove its files, uninstall it again from its folder once the folder is back, or "
                                 "from the folder it was moved to."};
inline constexpr Notice kUninstallBusy{
    "MSG_UNINSTALL_BUSY", "The Tesselund installation is running. Close it, then uninstall again. Nothing was removed."};

// These keys lack the "MSG_UNINSTALL_" prefix; of them, only kFolderInInstallation and
// kRecordNotGameFolder reach UninstallTexts, and only through its explicit list.
inline constexpr Notice kFolderHoldsUsersFiles{"MSG_FOLDER_HOLDS_USERS_FILES",
                                                "Tesselund cannot be installed straight into a folder of your own files:"};
inline constexpr Notice kChooseFolderInside{"MSG_CHOOSE_FOLDER_INSIDE", "Please choose a new folder inside it, such as:"};
inline constexpr Notice kFolderInInstallation{"MSG_FOLDER_IN_INSTALLATION",
                                              "This folder lies inside another installation of Tesselund, or holds one:"};
inline constexpr Notice kFolderOtherUsers{
    "MSG_FOLDER_OTHER_USERS", "Tesselund cannot be installed into this folder: another user of this computer installed "
                              "it there. Please choose a folder of your own:"};
inline constexpr Notice kRecordNotGameFolder{
    "MSG_RECORD_NOT_GAME_FOLDER", "The record names a folder that is not the game's own. Nothing was removed:"};

// UninstallTexts finds prefixed notices only by walking this array, so a notice left out of it
// never reaches the uninstaller's texts even if its key has the prefix.
inline constexpr Notice kAll[] = {kNoFolderChooser, kNoDesktopFolder, kRestartQuestion, kWillNotProceed,
                                  kCannotWrite, kCannotOpenFile, kCannotRead, kCannotCopy, kCannotOpenFolder,
                                  kCannotProcessPackage, kUnpackError, kNameTaken, kRecordLost, kSettingsLost,
                                  kNoMessageBox, kUninstallDone, kUninstallKept, kUninstallIncomplete,
                                  kUninstallNoRecord, kUninstallNoInstallation, kUninstallTakenBack,
                                  kUninstallThroughLink, kUninstallFromRealFolder, kUninstallUnreadable,
                                  kUninstallMakeReadable, kUninstallUnwritable, kUninstallMakeWritable,
                                  kUninstallMounted, kUninstallLinkToRefused, kUninstallChanged, kUninstallFolderGone,
                                  kUninstallFolderNotTheGames, kUninstallAnyway, kUninstallNoFiles,
                                  kUninstallFilesLater, kUninstallBusy,
                                  kFolderHoldsUsersFiles, kChooseFolderInside, kFolderInInstallation,
                                  kFolderOtherUsers, kRecordNotGameFolder};

} // namespace notices

// The texts the uninstaller speaks, in the table's language, as the record keeps them for it (it
// asks about a game whose folder, with the game's own table, is gone): its boxes' title and
// buttons and its notices. A key the table lacks is left out: its English text stands in.
inline std::vector<std::pair<std::string, std::string>> UninstallTexts(const StringTable &strings)
{
    // Filled in three passes: the title and button keys, then the prefixed notices in kAll's
    // order, then four named notices; no key is in more than one pass, so no pair repeats.
    std::vector<std::pair<std::string, std::string>> texts;
    // Keeps only keys the table actually translates: an empty value is dropped, so the reader
    // falls back to the English text, as NoticeText does.
    const auto add = [&](std::string_view key) {
        if (std::string value = strings.Get(key); !value.empty())
            texts.emplace_back(std::string(key), std::move(value));
    };
    // The box title and the three button labels the uninstaller's message boxes need.
    for (const std::string_view key : {"STR_APP_TITLE", "STR_YES", "STR_NO", "STR_OK"})
        add(key);
    // Selection by prefix: e.g. "MSG_UNINSTALL_BUSY" is kept, while "MSG_CANNOT_WRITE" is not and
    // has to be named in the next loop.
    for (const Notice &notice : notices::kAll) {
        if (notice.key.starts_with("MSG_UNINSTALL_"))
            add(notice.key);
    }
    // Notices without the uninstall prefix that are kept as well; each appears in neither earlier
    // pass, so none is added twice.
    for (const Notice &notice : {notices::kCannotWrite, notices::kSettingsLost, notices::kRecordNotGameFolder,
                                 notices::kFolderInInstallation})
        add(notice.key);
    // Pairs of key and translated text, ready to be stored as they are; an empty table yields an
    // empty vector.
    return texts;
}

// The table's text for the notice, else its English text.
inline std::string NoticeText(const StringTable &strings, const Notice &notice)
{
    // An empty result means the key is missing or untranslated; the table is not asked a second
    // time.
    std::string text = strings.Get(notice.key);
    // Example: a table without MSG_CANNOT_READ gives "This file cannot be read:", the English
    // text, copied into an owned string.
    return text.empty() ? std::string(notice.english) : text;
}

// The notice, then each detail (a path, a reason) on a line of its own.
template <class... Details>
std::string NoticeText(const StringTable &strings, const Notice &notice, const Details &...details)
{
    // With no details the plain overload above is chosen instead, since overload resolution
    // prefers a non-template over an equally good template.
    std::string text = NoticeText(strings, notice);
    ((text += "\n", text += details), ...);
    // No newline follows the last detail, so the text ends with the last detail line.
    return text;
}

} // namespace installer
