/*
 * Keeps an append-only journal of what an installation run creates, so that a run killed partway
 * can be taken back. The file starts with a "folder " line naming the install folder, then one
 * line per created entry, and a "finished" line once the run completes. Begin truncates the file
 * and writes the header, Add appends entries, and Finish marks the run done and closes the file.
 * Continue reopens a finished journal for the same folder. Discard deletes the file only if this
 * object created it. RecoverUnfinishedRun removes the entries of an unfinished journal through
 * RemoveEntries.
 */
#include "setup/journal.h"

#include "rar/beneath.h"
#include "rar/unrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace installer {

namespace fs = std::filesystem;

namespace {

// Read needs the first line to start with this prefix; the rest of that line is the folder.
constexpr std::string_view kFolderLine = "folder ";
constexpr std::string_view kFinishedLine = "finished";
// Enough passes for any nesting: each pass removes at least one entry or ends the removal.
constexpr int kPasses = 64;

// A lone "/" survives: "/" stays "/", and "/a/b//" becomes "/a/b".
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A missing folder or leaf counts as Missing. Any other failure counts as Kept, so a later pass
// tries again.
unrar::Removal RemoveLeaf(const std::string &folder, const std::string &leaf, bool folderOnly)
{
    const std::optional<unrar::Fd> dir = unrar::OpenFolder(folder);
    if (!dir)
        return errno == ENOENT ? unrar::Removal::Missing : unrar::Removal::Kept;
    struct stat info {};
    if (::fstatat(dir->Get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? unrar::Removal::Missing : unrar::Removal::Kept;
    if (folderOnly && !S_ISDIR(info.st_mode))
        return unrar::Removal::Kept; // something else took the folder's place
    // Removing a folder that is not yet empty fails and yields Kept, and the entry waits for a
    // later pass.
    return ::unlinkat(dir->Get(), leaf.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0 ? unrar::Removal::Removed
                                                                                              : unrar::Removal::Kept;
}

// Relative entries go through RemoveBelow from the install folder. Absolute ones under it are made
// relative: with folder "/g", "/g/data/x" becomes "data/x". Any other absolute entry is removed by
// name from its parent.
unrar::Removal RemoveEntry(const std::string &installFolder, const std::string &entry)
{
    if (!entry.starts_with('/')) {
        const std::optional<unrar::Fd> root = unrar::OpenFolder(installFolder);
        if (!root)
            return unrar::IsSafeEntryName(entry) ? unrar::Removal::Missing : unrar::Removal::Refused;
        return unrar::RemoveBelow(root->Get(), entry);
    }
    const bool folderOnly = entry.ends_with('/');
    const std::string path = WithoutTrailingSlashes(entry);
    for (const auto &part : fs::path(path)) {
        if (part == "..")
            return unrar::Removal::Refused;
    }
    // The slash keeps "/gamesX/a" from matching the folder "/games".
    const std::string prefix = installFolder + "/";
    if (path.starts_with(prefix)) {
        const std::optional<unrar::Fd> root = unrar::OpenFolder(installFolder);
        if (!root)
            return unrar::Removal::Missing;
        return unrar::RemoveBelow(root->Get(), path.substr(prefix.size()));
    }
    const fs::path at(path);
    // Refuses "/" itself and any path without a parent or a file name.
    if (!at.has_parent_path() || at.filename().empty() || at == at.root_path())
        return unrar::Removal::Refused;
    return RemoveLeaf(at.parent_path().string(), at.filename().string(), folderOnly);
}

} // namespace

// Rejects control bytes, newline and tab among them, and DEL. Bytes from 0x80 up pass, and an
// empty string passes.
bool IsOneLine(const std::string &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

Journal::~Journal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Loops over short writes and EINTR; O_APPEND makes each write land at the end of the file.
bool Journal::Write(const std::string &line)
{
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(m_fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool Journal::Begin(const std::string &installFolder)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_entries.clear();
    std::error_code ignored;
    fs::create_directories(m_file.parent_path(), ignored);
    // The header is written and synced before Begin returns, so any entry added later lies behind
    // a folder line on disk.
    m_fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    // Set before the header is written, so a failed header makes Discard delete the half-made
    // file.
    m_owned = true;
    if (!IsOneLine(installFolder) || !Write(std::string(kFolderLine) + installFolder) || ::fsync(m_fd) != 0) {
        Discard();
        return false;
    }
    return true;
}

bool Journal::Add(const std::string &entry)
{
    if (m_fd < 0)
        return true; // no run under way: the additional installations create nothing new
    if (!IsOneLine(entry) || !Write(entry))
        return false;
    // Only lines that were fully written are listed.
    m_entries.push_back(entry);
    return true;
}

bool Journal::Finish()
{
    // On failure the descriptor stays open, so Discard can still close it and remove the file.
    const bool written = m_fd >= 0 && Write(std::string(kFinishedLine)) && ::fsync(m_fd) == 0;
    if (written) {
        ::close(m_fd);
        m_fd = -1;
    }
    return written;
}

bool Journal::Continue(const std::string &installFolder)
{
    const std::optional<Contents> contents = Read(m_file);
    // Only a finished journal that names the same folder is reopened, trailing slashes aside
    // ("/g/" matches "/g"), and never while this object already holds one open.
    if (m_fd >= 0 || !contents || !contents->finished ||
        WithoutTrailingSlashes(contents->folder) != WithoutTrailingSlashes(installFolder))
        return false;
    // Without O_CREAT or O_TRUNC: the earlier entries stay, and if the file vanished since Read,
    // this fails.
    m_fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    m_entries.clear();
    // Not ours to discard: a roll-back of this run takes back only its own list.
    return m_fd >= 0;
}

void Journal::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_entries.clear();
    if (m_owned) {
        std::error_code ignored;
        fs::remove(m_file, ignored);
    }
    m_owned = false;
}

// A "finished" line anywhere sets the flag, empty lines are skipped, and every other line is an
// entry, in file order.
std::optional<Journal::Contents> Journal::Read(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || !line.starts_with(kFolderLine))
        return std::nullopt;
    Contents contents;
    contents.folder = line.substr(kFolderLine.size());
    while (std::getline(in, line)) {
        if (line == kFinishedLine)
            contents.finished = true;
        else if (!line.empty())
            contents.entries.push_back(line);
    }
    return contents;
}

RemovalReport RemoveEntries(const std::string &installFolder, const std::vector<std::string> &entries)
{
    const std::string folder = WithoutTrailingSlashes(installFolder);
    RemovalReport report;
    std::vector<std::string> pending;
    for (const std::string &entry : entries) {
        if (IsOneLine(entry))
            pending.push_back(entry);
        else
            report.refused.push_back(entry);
    }
    // A folder empties once its files are gone, which may be in a later pass.
    for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
        const size_t before = pending.size();
        // Walking backwards lets erase leave unvisited indices in place, and later entries go
        // first: from ["/g/d/", "/g/d/f"], f goes, then d, in one pass.
        for (size_t i = pending.size(); i-- > 0;) {
            const unrar::Removal result = RemoveEntry(folder, pending[i]);
            if (result == unrar::Removal::Kept)
                continue;
            if (result == unrar::Removal::Removed)
                report.removed.push_back(pending[i]);
            else if (result == unrar::Removal::Refused)
                report.refused.push_back(pending[i]);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A pass that settles nothing ends the loop, and whatever remains is reported as kept.
        if (pending.size() == before)
            break;
    }
    report.kept = std::move(pending);
    return report;
}

// Returns true when a journal was dealt with (an empty file, or an unfinished run rolled back).
// Returns false when there is no readable journal or its run finished. Entries that could not be
// removed are dropped along with the file.
bool RecoverUnfinishedRun(const fs::path &journalFile)
{
    const std::optional<Journal::Contents> contents = Journal::Read(journalFile);
    std::error_code error;
    if (!contents && fs::is_regular_file(journalFile, error) && fs::file_size(journalFile, error) == 0) {
        fs::remove(journalFile, error); // killed before its first line: nothing was made
        return true;
    }
    if (!contents || contents->finished)
        return false;
    (void)RemoveEntries(contents->folder, contents->entries);
    fs::remove(journalFile, error);
    return true;
}

} // namespace installer
