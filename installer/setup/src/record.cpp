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
constexpr std::string_view kForeign = "foreign ";
constexpr std::string_view kFound = "found ";
constexpr std::string_view kLogWrite = "log ";
constexpr std::string_view kTemporary = "temporary ";
constexpr std::string_view kMade = "made ";
constexpr std::string_view kLink = "link ";
constexpr std::string_view kShortcut = "shortcut ";
constexpr std::string_view kWrote = "wrote ";
constexpr std::string_view kText = "text ";
constexpr std::string_view kFinished = "finished";
constexpr std::string_view kUninstalling = "uninstalling";
constexpr const char *kRecordPrefix = "Tesselund-";
constexpr const char *kRecordSuffix = ".record";
constexpr const char *kKeptLogSuffix = ".found";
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

// A file's permission bits, in octal digits alone.
std::optional<mode_t> Mode(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '7'; };
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    mode_t value = 0;
    for (const char c : text)
        value = value * 8 + static_cast<mode_t>(c - '0');
    return value;
}

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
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
        } else if (line.starts_with(kForeign)) {
            if (IsInstallationMark(line.substr(kForeign.size())))
                current().foreign = line.substr(kForeign.size());
        } else if (line.starts_with(kFound)) {
            if (const std::optional<mode_t> mode = Mode(line.substr(kFound.size())))
                current().foundLog = mode;
        } else if (line.starts_with(kLogWrite)) {
            current().logWrites.push_back(line.substr(kLogWrite.size()));
        } else if (line.starts_with(kTemporary)) {
            // Only where the run put it: in a folder of its own, named as its writers name them.
            const std::string path = line.substr(kTemporary.size());
            if (path.starts_with('/') && files::TemporaryTarget(fs::path(path).filename().string()))
                current().temporaries.push_back(path);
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

// The lines of a run after its first, each ended. What a finished run did to the folder's log and
// its temporary files is kept as it was written, and no longer acted on.
std::string RunBody(const RecordRun &run)
{
    std::string text = TextLines(run.texts);
    if (run.foreign)
        text += std::string(kForeign) + *run.foreign + "\n";
    if (run.foundLog)
        text += std::string(kFound) + Octal(*run.foundLog) + "\n";
    for (const std::string &written : run.logWrites)
        text += std::string(kLogWrite) + written + "\n";
    for (const std::string &temporary : run.temporaries)
        text += std::string(kTemporary) + temporary + "\n";
    return text + EntryLines(run.entries);
}

// The path or folder is `folder` or lies in it.
bool WithinFolder(const std::string &path, const std::string &folder)
{
    return path == folder || folder == "/" || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Appends the line at the record's end, after a last line cut short by a line feed of its own.
std::error_code AppendLine(const fs::path &file, std::string_view line)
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
    const std::string text = (last == '\n' ? "" : "\n") + std::string(line) + "\n";
    std::error_code error = files::WriteAll(fd.Get(), text);
    if (!error && ::fsync(fd.Get()) != 0)
        error = LastError();
    if (error)
        (void)::ftruncate(fd.Get(), info.st_size);
    return error;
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

RecordRun Record::UnfinishedRun() const
{
    RecordRun out;
    for (const RecordRun &run : runs) {
        if (run.finished)
            continue;
        out.entries.insert(out.entries.end(), run.entries.begin(), run.entries.end());
        out.temporaries.insert(out.temporaries.end(), run.temporaries.begin(), run.temporaries.end());
        out.logWrites.insert(out.logWrites.end(), run.logWrites.begin(), run.logWrites.end());
        // The first run to find the log kept its bytes as the user had them.
        if (!out.foundLog)
            out.foundLog = run.foundLog;
        if (!out.foreign)
            out.foreign = run.foreign;
    }
    out.mark = PendingMark();
    return out;
}

bool Record::Foreign() const
{
    return std::any_of(runs.begin(), runs.end(), [](const RecordRun &run) { return run.foreign.has_value(); });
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
        text += RunBody(run);
        if (run.finished)
            text += std::string(kFinished) + "\n";
    }
    if (uninstalling)
        text += std::string(kUninstalling) + "\n";
    return text;
}

Record MovedTo(const Record &record, const std::string &folder)
{
    const std::string from = record.folder;
    const std::string to = RecordFolder(folder);
    // A path in or of the old folder, named in the new one; nothing for a folder made above the old
    // one that is not above the new one.
    const auto moved = [&](const std::string &path) -> std::optional<std::string> {
        if (!path.starts_with('/'))
            return path;
        const bool slash = path.size() > 1 && path.ends_with('/');
        const std::string named = RecordFolder(path);
        if (WithinFolder(named, from))
            return to + named.substr(from.size()) + (slash ? "/" : "");
        if (WithinFolder(from, named) && !WithinFolder(to, named))
            return std::nullopt;
        return path;
    };
    Record out = record;
    out.folder = to;
    out.uninstalling = false;
    for (RecordRun &run : out.runs) {
        std::vector<RecordEntry> entries;
        for (RecordEntry entry : run.entries) {
            const std::optional<std::string> path = moved(entry.path);
            if (!path)
                continue;
            entry.path = *path;
            if (entry.shortcut && entry.shortcut->target.starts_with('/'))
                entry.shortcut->target = moved(entry.shortcut->target).value_or(entry.shortcut->target);
            entries.push_back(std::move(entry));
        }
        run.entries = std::move(entries);
        for (std::string &temporary : run.temporaries)
            temporary = moved(temporary).value_or(temporary);
    }
    return out;
}

fs::path KeptLogFile(const fs::path &recordFile)
{
    return fs::path(recordFile).replace_extension(kKeptLogSuffix);
}

bool IsKeptLogFileName(const std::string &name)
{
    return name.starts_with(kRecordPrefix) && name.ends_with(kKeptLogSuffix);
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

std::error_code KeepFinishedRuns(const StoredRecord &stored, const RecordRun &left)
{
    Record kept{stored.record.folder, stored.record.mark, {}, stored.record.uninstalling};
    for (const RecordRun &run : stored.record.runs) {
        if (run.finished)
            kept.runs.push_back(run);
    }
    // What a take-back could not remove or put back stays with the mark its run had.
    if (!left.Empty()) {
        RecordRun run = left;
        run.finished = false;
        run.mark = stored.record.PendingMark();
        kept.runs.push_back(std::move(run));
    }
    if (kept.runs.empty())
        return ::unlink(stored.file.c_str()) == 0 || errno == ENOENT ? std::error_code() : LastError();
    if (const auto failure = files::ReplaceFile(stored.file, kept.Text(), {.mode = 0600}))
        return failure->error;
    return {};
}

std::error_code MarkUninstalling(const fs::path &file) { return AppendLine(file, kUninstalling); }

std::error_code AddTemporaryLine(const fs::path &file, const std::string &temporary)
{
    if (!IsOneLine(temporary))
        return std::make_error_code(std::errc::invalid_argument);
    return AppendLine(file, std::string(kTemporary) + temporary);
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
    m_run = {};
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
    RecordRun left;
    std::optional<std::string> pending;
    if (earlier && earlier->folder == folder) {
        base.mark = earlier->mark;
        pending = earlier->PendingMark();
        for (const RecordRun &run : earlier->runs) {
            if (run.finished)
                base.runs.push_back(run);
        }
        left = earlier->UnfinishedRun();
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
    left.mark.reset();
    left.texts = m_texts;
    const std::string runText = RunLines(left);
    // A record that says what it said, in whole lines and with no run that never finished, takes
    // the new run at its end, as it is; one that changes is written whole with the new run's first
    // lines: the run that never finished is never lost on the way.
    const bool asItIs = text && text->ends_with('\n') && earlier && earlier->folder == folder &&
                        earlier->Text() == baseText;
    if (!asItIs) {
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
    m_runStart = static_cast<long long>(asItIs ? text->size() : baseText.size());
    m_run = std::move(left);
    if (asItIs && !Append(runText, true)) {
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
    if (const std::error_code error = files::WriteAll(m_fd, text)) {
        m_error = error;
        // A part of a line would be read as nothing, but the record stays as it was.
        (void)::ftruncate(m_fd, info.st_size);
        return false;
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
    m_run.entries.push_back(added);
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
    m_run.entries.push_back({file, kept});
    return true;
}

bool RecordWriter::AddTemporary(const std::string &path)
{
    if (!path.starts_with('/') || !IsOneLine(path)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!Append(std::string(kTemporary) + path + "\n", false))
        return false;
    m_run.temporaries.push_back(path);
    return true;
}

bool RecordWriter::AddFoundLog(mode_t mode)
{
    // On the disk before the log changes: the bytes it held go back after a kill.
    if (!Append(std::string(kFound) + Octal(mode) + "\n", true))
        return false;
    m_run.foundLog = mode & 07777;
    return true;
}

bool RecordWriter::AddLogWrite(const std::string &fingerprint)
{
    if (!IsOneLine(fingerprint)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!Append(std::string(kLogWrite) + fingerprint + "\n", true))
        return false;
    m_run.logWrites.push_back(fingerprint);
    return true;
}

bool RecordWriter::AddForeign(const std::string &mark)
{
    if (!IsInstallationMark(mark)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!Append(std::string(kForeign) + mark + "\n", false))
        return false;
    m_run.foreign = mark;
    return true;
}

std::string RecordWriter::RunLines(const RecordRun &run) const
{
    RecordRun unfinished = run;
    unfinished.finished = false;
    return std::string(kRun) + "\n" + (m_runGivesMark ? std::string(kMark) + m_mark + "\n" : std::string()) +
           RunBody(unfinished);
}

bool RecordWriter::Finish()
{
    if (!Append(std::string(kFinished) + "\n", true))
        return false;
    // The log is the installation's now: the bytes it held as the run found it are no one's.
    if (m_run.foundLog)
        (void)::unlink(KeptLogFile(m_file).c_str());
    Close();
    return true;
}

void RecordWriter::Discard(const RecordRun &left)
{
    if (m_fd >= 0) {
        if (m_created && left.Empty()) {
            ::unlink(m_file.c_str());
        } else {
            (void)::ftruncate(m_fd, m_runStart);
            if (!left.Empty())
                (void)Append(RunLines(left), true);
        }
        // Put back, or the log is no longer the run's: its kept bytes go, once the record no
        // longer names them.
        if (m_run.foundLog && !left.foundLog)
            (void)::unlink(KeptLogFile(m_file).c_str());
    }
    Close();
    m_run = {};
}

} // namespace installer
