#include "setup/record.h"

#include "files/entrynames.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolder = "folder ";
constexpr std::string_view kMark = "mark ";
constexpr std::string_view kRun = "run";
constexpr std::string_view kMarked = "marked ";
constexpr std::string_view kMade = "made ";
constexpr std::string_view kLink = "link ";
constexpr std::string_view kShortcut = "shortcut ";
constexpr std::string_view kWrote = "wrote ";
constexpr std::string_view kText = "text ";
constexpr std::string_view kFinished = "finished";
constexpr std::string_view kUninstalling = "uninstalling";
constexpr const char *kRecordPrefix = "Tesselund-";
constexpr const char *kRecordSuffix = ".record";
// The single record of earlier installers, for the last run only.
constexpr const char *kEarlierRecord = "Tesselund-install.journal";

std::error_code LastError() { return {errno, std::generic_category()}; }

// A record lists each file of the game on a line or two: far more is no record.
constexpr uint64_t kMaxRecordBytes = 64u << 20;

// A record's text, read only from a plain file: a link, a named pipe or a device in its place is
// not followed or waited on. Nothing when it cannot be read (error says why; ENOENT: not there).
std::optional<std::string> ReadRecordText(const fs::path &file, std::error_code &error)
{
    std::string text;
    error = files::ReadPlainFile(file, kMaxRecordBytes, text);
    if (error)
        return std::nullopt;
    return text;
}

// A decimal count of bytes, digits alone.
std::optional<uint64_t> Count(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    return value;
}

// The whole lines of the text; a last line without its line feed was cut short.
std::vector<std::string> WholeLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<Record> ParseRecord(const std::string &text)
{
    const std::vector<std::string> lines = WholeLines(text);
    if (lines.empty() || !lines[0].starts_with(kFolder))
        return std::nullopt;
    Record record;
    record.folder = lines[0].substr(kFolder.size());
    if (!record.folder.starts_with('/') || RecordFolder(record.folder) != record.folder)
        return std::nullopt;
    auto current = [&record]() -> RecordRun & {
        if (record.runs.empty() || record.runs.back().finished)
            record.runs.emplace_back();
        return record.runs.back();
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line == kRun) {
            record.runs.emplace_back();
        } else if (line.starts_with(kMark)) {
            // Before the first run the record's own; in a run the one it gives an earlier record.
            if (!IsInstallationMark(line.substr(kMark.size())))
                continue;
            (record.runs.empty() ? record.mark : current().mark) = line.substr(kMark.size());
        } else if (line.starts_with(kMarked)) {
            if (const std::optional<uint64_t> bytes = Count(line.substr(kMarked.size())))
                current().markedLog = bytes;
        } else if (line == kFinished) {
            current().finished = true;
        } else if (line == kUninstalling) {
            record.uninstalling = true;
        } else if (line.starts_with(kMade)) {
            current().entries.push_back({line.substr(kMade.size()), std::nullopt});
        } else if (line.starts_with(kLink)) {
            current().entries.push_back({line.substr(kLink.size()), std::nullopt, true});
        } else if (line.starts_with(kShortcut)) {
            const std::string fields = line.substr(kShortcut.size());
            const size_t first = fields.find('\t');
            const size_t second = first == std::string::npos ? first : fields.find('\t', first + 1);
            if (second == std::string::npos)
                continue;
            const size_t third = fields.find('\t', second + 1);
            Shortcut shortcut{fields.substr(first + 1, second - first - 1), fields.substr(second + 1, third - second - 1),
                              third == std::string::npos ? std::string() : fields.substr(third + 1)};
            current().entries.push_back({fields.substr(0, first), std::move(shortcut)});
        } else if (line.starts_with(kText)) {
            const size_t tab = line.find('\t', kText.size());
            if (tab != std::string::npos && tab > kText.size())
                current().texts.emplace_back(line.substr(kText.size(), tab - kText.size()), line.substr(tab + 1));
        } else if (line.starts_with(kWrote)) {
            // Belongs to the shortcut line right before it.
            RecordRun &run = current();
            if (!run.entries.empty() && run.entries.back().shortcut && run.entries.back().shortcut->fingerprint.empty())
                run.entries.back().shortcut->fingerprint = line.substr(kWrote.size());
        }
    }
    // A run that finished gave an earlier installer's record its mark.
    for (const RecordRun &run : record.runs) {
        if (!record.mark && run.finished && run.mark)
            record.mark = run.mark;
    }
    return record;
}

// The earlier installers' single record: "folder", the entries as they are, "finished" at the end.
std::optional<Record> ParseEarlierRecord(const std::string &text)
{
    const std::vector<std::string> lines = WholeLines(text + "\n");
    if (lines.empty() || !lines[0].starts_with(kFolder))
        return std::nullopt;
    Record record;
    record.folder = RecordFolder(lines[0].substr(kFolder.size()));
    if (!record.folder.starts_with('/'))
        return std::nullopt;
    RecordRun &run = record.runs.emplace_back();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == kFinished)
            run.finished = true;
        else if (!lines[i].empty())
            run.entries.push_back({lines[i], std::nullopt});
    }
    return record;
}

void TakeOverEarlierRecord(const fs::path &registryFolder)
{
    const fs::path earlier = registryFolder / kEarlierRecord;
    std::error_code unread;
    const std::optional<std::string> text = ReadRecordText(earlier, unread);
    if (!text)
        return;
    if (const std::optional<Record> record = ParseEarlierRecord(*text)) {
        const fs::path file = RecordFile(registryFolder, record->folder);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error)) &&
            files::ReplaceFile(file, record->Text(), {.mode = 0600}))
            return; // kept where it is until it can be taken over
    }
    ::unlink(earlier.c_str());
}

uint64_t Fnv1a(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string OneLineName(std::string name)
{
    for (char &c : name) {
        if (!IsOneLine(std::string(1, c)))
            c = ' ';
    }
    return name;
}

// The shortcut's line and, when known, the fingerprint's line after it: one write for both.
std::string ShortcutLines(const std::string &file, const Shortcut &shortcut)
{
    std::string text = std::string(kShortcut) + file + "\t" + shortcut.target + "\t" + OneLineName(shortcut.name) +
                       "\t" + shortcut.icon;
    if (!shortcut.fingerprint.empty())
        text += "\n" + std::string(kWrote) + shortcut.fingerprint;
    return text;
}

// The lines of a run's entries, each ended.
std::string EntryLines(const std::vector<RecordEntry> &entries)
{
    std::string text;
    for (const RecordEntry &entry : entries) {
        if (entry.shortcut)
            text += ShortcutLines(entry.path, *entry.shortcut) + "\n";
        else
            text += std::string(entry.link ? kLink : kMade) + entry.path + "\n";
    }
    return text;
}

// The lines of a run's texts, each ended; a text that is no line is left out.
std::string TextLines(const std::vector<std::pair<std::string, std::string>> &texts)
{
    std::string lines;
    for (const auto &[key, value] : texts) {
        if (!key.empty() && key.find(' ') == std::string::npos && IsOneLine(key) && IsOneLine(value))
            lines += std::string(kText) + key + "\t" + value + "\n";
    }
    return lines;
}

} // namespace

std::string Fingerprint(std::string_view text)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
    return std::string(hex) + "-" + std::to_string(text.size());
}

bool IsOneLine(const std::string &text) { return !files::HasControlCharacter(text); }

std::vector<RecordEntry> Record::Owned() const
{
    std::vector<RecordEntry> out;
    for (const RecordRun &run : runs) {
        if (run.finished)
            out.insert(out.end(), run.entries.begin(), run.entries.end());
    }
    return out;
}

std::vector<RecordEntry> Record::Unfinished() const
{
    std::vector<RecordEntry> out;
    for (const RecordRun &run : runs) {
        if (!run.finished)
            out.insert(out.end(), run.entries.begin(), run.entries.end());
    }
    return out;
}

bool Record::Installed() const
{
    for (const RecordRun &run : runs) {
        if (run.finished)
            return true;
    }
    return false;
}

bool Record::HasUnfinished() const
{
    for (const RecordRun &run : runs) {
        if (!run.finished)
            return true;
    }
    return false;
}

std::optional<std::string> Record::PendingMark() const
{
    for (const RecordRun &run : runs) {
        if (!mark && !run.finished && run.mark)
            return run.mark;
    }
    return std::nullopt;
}

std::optional<uint64_t> Record::MarkedLog() const
{
    for (const RecordRun &run : runs) {
        if (!run.finished && run.markedLog)
            return run.markedLog;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Record::Texts() const
{
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->finished && !run->texts.empty())
            return run->texts;
    }
    return {};
}

std::string Record::Text() const
{
    std::string text = std::string(kFolder) + folder + "\n";
    if (mark)
        text += std::string(kMark) + *mark + "\n";
    for (const RecordRun &run : runs) {
        text += std::string(kRun) + "\n";
        // What a run that finished did to the log is the installation's.
        if (!run.finished && !mark && run.mark)
            text += std::string(kMark) + *run.mark + "\n";
        if (!run.finished && run.markedLog)
            text += std::string(kMarked) + std::to_string(*run.markedLog) + "\n";
        text += TextLines(run.texts);
        text += EntryLines(run.entries);
        if (run.finished)
            text += std::string(kFinished) + "\n";
    }
    if (uninstalling)
        text += std::string(kUninstalling) + "\n";
    return text;
}

std::string RecordFolder(const std::string &installFolder)
{
    std::string folder = fs::path(installFolder).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

fs::path RecordFile(const fs::path &registryFolder, const std::string &installFolder)
{
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(RecordFolder(installFolder))));
    return registryFolder / (std::string(kRecordPrefix) + hash + kRecordSuffix);
}

bool IsRecordFileName(const std::string &name)
{
    return name == kEarlierRecord || (name.starts_with(kRecordPrefix) && name.ends_with(kRecordSuffix));
}

std::optional<Record> ReadRecord(const fs::path &file)
{
    std::error_code unread;
    return ReadRecord(file, unread);
}

std::optional<Record> ReadRecord(const fs::path &file, std::error_code &error)
{
    const std::optional<std::string> text = ReadRecordText(file, error);
    return text ? ParseRecord(*text) : std::nullopt;
}

std::vector<StoredRecord> ReadRecords(const fs::path &registryFolder)
{
    std::vector<UnreadFile> unreadable;
    return ReadRecords(registryFolder, unreadable);
}

std::vector<StoredRecord> ReadRecords(const fs::path &registryFolder, std::vector<UnreadFile> &unreadable)
{
    TakeOverEarlierRecord(registryFolder);
    std::vector<StoredRecord> out;
    std::error_code error;
    for (const auto &item : fs::directory_iterator(registryFolder, error)) {
        const std::string name = item.path().filename().string();
        if (!name.starts_with(kRecordPrefix) || !name.ends_with(kRecordSuffix))
            continue;
        // A record under another folder's name is no record of that folder.
        std::error_code error;
        if (std::optional<Record> record = ReadRecord(item.path(), error);
            record && RecordFile(registryFolder, record->folder) == item.path())
            out.push_back({item.path(), std::move(*record)});
        else if (error && error != std::errc::no_such_file_or_directory)
            unreadable.push_back({item.path().string(), error});
    }
    return out;
}

std::error_code KeepFinishedRuns(const StoredRecord &stored, const std::vector<RecordEntry> &left)
{
    Record kept{stored.record.folder, stored.record.mark, {}, stored.record.uninstalling};
    for (const RecordRun &run : stored.record.runs) {
        if (run.finished)
            kept.runs.push_back(run);
    }
    // What a take-back could not remove stays with the mark and the log's size its run had.
    if (!left.empty())
        kept.runs.push_back({left, false, stored.record.PendingMark(), stored.record.MarkedLog()});
    if (kept.runs.empty())
        return ::unlink(stored.file.c_str()) == 0 || errno == ENOENT ? std::error_code() : LastError();
    if (const auto failure = files::ReplaceFile(stored.file, kept.Text(), {.mode = 0600}))
        return failure->error;
    return {};
}

std::error_code MarkUninstalling(const fs::path &file)
{
    const files::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    // A last line cut short stays one that is not read.
    char last = '\n';
    if (info.st_size > 0 && ::pread(fd.Get(), &last, 1, info.st_size - 1) != 1)
        return LastError();
    const std::string line = (last == '\n' ? "" : "\n") + std::string(kUninstalling) + "\n";
    errno = 0;
    if (::write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd.Get()) != 0) {
        const std::error_code error = errno != 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
        (void)::ftruncate(fd.Get(), info.st_size);
        return error;
    }
    return {};
}

std::optional<UnreadFile> UnwritableRecord(const fs::path &file)
{
    const fs::path folder = file.parent_path();
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return UnreadFile{folder.string(), LastError()};
    const files::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno != ENOENT)
        return UnreadFile{file.string(), LastError()};
    return std::nullopt;
}

std::string NewInstallationMark()
{
    // The system's randomness: no other folder carries the mark by chance.
    std::random_device random;
    std::string mark;
    for (int i = 0; i < 32; ++i)
        mark += "0123456789abcdef"[random() & 15];
    return mark;
}

bool IsInstallationMark(std::string_view text)
{
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

RecordWriter::~RecordWriter() { Close(); }

void RecordWriter::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordWriter::Begin(const std::string &installFolder)
{
    Close();
    m_entries.clear();
    m_error.clear();
    const std::string folder = RecordFolder(installFolder);
    if (!folder.starts_with('/') || !IsOneLine(folder)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (::mkdir(m_registryFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = LastError();
        return false;
    }
    m_file = RecordFile(m_registryFolder, folder);
    // The earlier runs as they were, without a line cut short; a file of another folder or no
    // record at all is not this folder's. Something there that cannot be read (a link, a named
    // pipe, a device) stays as it is: no run begins.
    std::error_code unread;
    const std::optional<std::string> text = ReadRecordText(m_file, unread);
    if (unread && unread != std::errc::no_such_file_or_directory) {
        m_error = unread;
        return false;
    }
    std::optional<Record> earlier = text ? ParseRecord(*text) : std::nullopt;
    Record base{folder, std::nullopt, {}};
    std::vector<RecordEntry> left;
    std::optional<std::string> pending;
    if (earlier && earlier->folder == folder) {
        base.mark = earlier->mark;
        pending = earlier->PendingMark();
        for (const RecordRun &run : earlier->runs) {
            if (run.finished)
                base.runs.push_back(run);
        }
        left = earlier->Unfinished();
    }
    m_created = base.runs.empty();
    // A new record has its mark from the start. A record of an earlier installer takes one only
    // with a run that finishes, once the folder's log carries it: until then its folder is known
    // as that installer knew it (a log that a killed run gave the mark already keeps it).
    if (!base.mark && m_created)
        base.mark = pending ? *pending : NewInstallationMark();
    m_runGivesMark = !base.mark;
    m_mark = base.mark ? *base.mark : pending ? *pending : NewInstallationMark();
    const std::string baseText = base.Text();
    const std::string runText = RunStart() + EntryLines(left);
    // A record that changes is written whole with the new run's first lines: the run that never
    // finished is never lost on the way.
    if (text != baseText) {
        if (const auto failure = files::ReplaceFile(m_file, baseText + runText, {.mode = 0600})) {
            m_error = failure->error;
            return false;
        }
    }
    m_fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = LastError();
        return false;
    }
    m_runStart = static_cast<long long>(baseText.size());
    m_entries = std::move(left);
    if (text == baseText && !Append(runText, true)) {
        const std::error_code error = m_error;
        Discard();
        m_error = error;
        return false;
    }
    return true;
}

bool RecordWriter::Append(const std::string &text, bool sync)
{
    if (m_fd < 0) {
        m_error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = LastError();
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(m_fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_error = written < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
            // A part of a line would be read as nothing, but the record stays as it was.
            (void)::ftruncate(m_fd, info.st_size);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    if (sync && ::fsync(m_fd) != 0) {
        m_error = LastError();
        (void)::ftruncate(m_fd, info.st_size);
        return false;
    }
    return true;
}

bool RecordWriter::Add(const std::string &entry, bool link)
{
    if (!IsOneLine(entry)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const RecordEntry added{entry, std::nullopt, link};
    if (!Append(EntryLines({added}), false))
        return false;
    m_entries.push_back(added);
    return true;
}

bool RecordWriter::AddShortcut(const std::string &file, const Shortcut &shortcut)
{
    if (!IsOneLine(file) || !IsOneLine(shortcut.target) || !IsOneLine(shortcut.icon) ||
        !IsOneLine(shortcut.fingerprint)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const Shortcut kept{shortcut.target, OneLineName(shortcut.name), shortcut.icon, shortcut.fingerprint};
    if (!Append(EntryLines({{file, kept}}), false))
        return false;
    m_entries.push_back({file, kept});
    return true;
}

std::string RecordWriter::RunStart() const
{
    return std::string(kRun) + "\n" + (m_runGivesMark ? std::string(kMark) + m_mark + "\n" : std::string()) +
           TextLines(m_texts);
}

bool RecordWriter::AddMarkedLog(uint64_t bytes)
{
    return Append(std::string(kMarked) + std::to_string(bytes) + "\n", true);
}

bool RecordWriter::Finish()
{
    if (!Append(std::string(kFinished) + "\n", true))
        return false;
    Close();
    return true;
}

void RecordWriter::Discard(const std::vector<RecordEntry> &left)
{
    if (m_fd >= 0) {
        if (m_created && left.empty()) {
            ::unlink(m_file.c_str());
        } else {
            (void)::ftruncate(m_fd, m_runStart);
            if (!left.empty())
                (void)Append(RunStart() + EntryLines(left), true);
        }
    }
    Close();
    m_entries.clear();
}

} // namespace installer
