// The record of what an installation run creates, each path written before it is made, so that a
// run killed half way is taken back by the next start or by the uninstaller, and the uninstaller
// removes only what a run made.
//
// The file: "folder " and the install folder on the first line, then one entry per line in the
// installed-files list's form (relative to the install folder, or absolute), and "finished" on a
// line of its own once the installation is complete. Entries hold no control character, so a line
// is always one entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer {

class Journal {
public:
    struct Contents {
        std::string folder;
        std::vector<std::string> entries;
        bool finished = false;
    };

    explicit Journal(std::filesystem::path file) : m_file(std::move(file)) {}
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;
    ~Journal();

    // Starts a new record for the folder (an older one is replaced). False when it cannot be written.
    bool Begin(const std::string &installFolder);
    // Begun by this object and not yet discarded.
    bool Owned() const { return m_owned; }
    // Written through to the file before the caller makes the path; a kill after it loses nothing.
    // Without a run under way (the resumed additional installations) nothing is kept.
    bool Add(const std::string &entry);
    // The installation is complete: the record stays for the uninstaller.
    bool Finish();
    // Adds to the finished record of the folder (the resumed additional installations): what they
    // make is the uninstaller's too. False, and nothing kept, when there is no such record.
    bool Continue(const std::string &installFolder);
    // The record's end after a roll-back: the file goes, if this object began it.
    void Discard();
    const std::vector<std::string> &Entries() const { return m_entries; }

    static std::optional<Contents> Read(const std::filesystem::path &file);

private:
    bool Write(const std::string &line);

    std::filesystem::path m_file;
    int m_fd = -1;
    bool m_owned = false;
    std::vector<std::string> m_entries;
};

struct RemovalReport {
    std::vector<std::string> removed, kept, refused;
};

// Removes the entries, last first and again while something goes: relative ones below the install
// folder and absolute ones from their own folder, each through folder handles without following a
// link; folders only when empty.
RemovalReport RemoveEntries(const std::string &installFolder, const std::vector<std::string> &entries);

// Takes back what a killed run made, by its unfinished record; true when there was one.
bool RecoverUnfinishedRun(const std::filesystem::path &journalFile);

// No control character: a line of the log or the record is always one entry.
bool IsOneLine(const std::string &text);

} // namespace installer
