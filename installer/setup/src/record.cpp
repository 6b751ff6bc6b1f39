#include "setup/record.h"

#include "installations_p.h"
#include "record_p.h"
#include "files/beneath.h"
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
#include <utility>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char *kRecordPrefix = "Tesselund-";
constexpr const char *kRecordSuffix = ".record";
constexpr const char *kKeptLogSuffix = ".found";
// The single record of earlier installers, for the last run only.
constexpr const char *kEarlierRecord = "Tesselund-install.journal";

std::error_code LastError() { return {errno, std::generic_category()}; }

// Whether the name is one a record file has (an installation's, or the earlier installers' one).
bool IsRecordFileName(const std::string &name)
{
    return name == kEarlierRecord || (name.starts_with(kRecordPrefix) && name.ends_with(kRecordSuffix));
}

// Whether the name is one KeptLogFile gives.
bool IsKeptLogFileName(const std::string &name)
{
    return name.starts_with(kRecordPrefix) && name.ends_with(kKeptLogSuffix);
}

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

void TakeOverEarlierRecord(const fs::path &registryFolder)
{
    const fs::path earlier = registryFolder / kEarlierRecord;
    std::error_code unread;
    const std::optional<std::string> text = ReadRecordText(earlier, unread);
    if (!text)
        return;
    if (const std::optional<Record> record = recordlines::ParseEarlier(*text)) {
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

// The path or folder is `folder` or lies in it.
bool WithinFolder(const std::string &path, const std::string &folder)
{
    return path == folder || folder == "/" || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Appends the line (ended) at the record's end, after a last line cut short by a line feed of its own.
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
    const std::string text = (last == '\n' ? "" : "\n") + std::string(line);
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
        if (!run.finished && run.mark)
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
    }
    out.mark = PendingMark();
    return out;
}

std::vector<std::pair<std::string, std::string>> Record::Texts() const
{
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->finished && !run->texts.empty())
            return run->texts;
    }
    return {};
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

std::optional<std::string> KeptFoundLog(const fs::path &recordFile, const RecordRun &run)
{
    // Cut short, or something else at their name since: never the user's bytes.
    std::string kept;
    if (!run.foundLog || run.foundLog->fingerprint.empty() ||
        files::ReadPlainFile(KeptLogFile(recordFile), kMaxRecordBytes, kept) ||
        Fingerprint(kept) != run.foundLog->fingerprint)
        return std::nullopt;
    return kept;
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

std::optional<Record> ReadRecord(const fs::path &file)
{
    std::error_code unread;
    return ReadRecord(file, unread);
}

std::optional<Record> ReadRecord(const fs::path &file, std::error_code &error)
{
    const std::optional<std::string> text = ReadRecordText(file, error);
    return text ? recordlines::Parse(*text) : std::nullopt;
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
    if (kept.runs.empty()) {
        if (::unlink(stored.file.c_str()) != 0 && errno != ENOENT)
            return LastError();
    } else if (const auto failure = files::ReplaceFile(stored.file, kept.Text(), {.mode = 0600})) {
        return failure->error;
    }
    // The bytes kept of a log that no run names any more are no one's.
    if (!left.foundLog)
        (void)::unlink(KeptLogFile(stored.file).c_str());
    return {};
}

void RemoveRecordLitter(const fs::path &registryFolder, const std::vector<StoredRecord> &records)
{
    const auto named = [&records](const std::string &kept) {
        return std::any_of(records.begin(), records.end(), [&kept](const StoredRecord &stored) {
            return KeptLogFile(stored.file).filename() == kept && stored.record.UnfinishedRun().foundLog;
        });
    };
    const std::optional<files::FileDescriptor> fd = files::OpenFolder(registryFolder.string());
    if (!fd)
        return;
    for (const std::string &item : files::NamesAt(fd->Get())) {
        const std::optional<std::string> target = files::TemporaryTarget(item);
        const bool litter = (target && (IsRecordFileName(*target) || IsKeptLogFileName(*target))) ||
                            (IsKeptLogFileName(item) && !named(item));
        if (litter && IsPlainFileAt(fd->Get(), item))
            ::unlinkat(fd->Get(), item.c_str(), 0);
    }
}

std::error_code MarkUninstalling(const fs::path &file)
{
    return AppendLine(file, recordlines::Line(recordlines::Kind::Uninstalling));
}

std::error_code AddTemporaryLine(const fs::path &file, const std::string &temporary)
{
    if (!IsOneLine(temporary))
        return std::make_error_code(std::errc::invalid_argument);
    return AppendLine(file, recordlines::Line(recordlines::Kind::Temporary, temporary));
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
    std::optional<Record> earlier = text ? recordlines::Parse(*text) : std::nullopt;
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
    if (!Append(recordlines::RunBody({.entries = {added}}), false))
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
    const Shortcut kept{shortcut.target, recordlines::OneLineName(shortcut.name), shortcut.icon, shortcut.fingerprint};
    if (!Append(recordlines::RunBody({.entries = {{file, kept}}}), false))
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
    if (!Append(recordlines::RunBody({.temporaries = {path}}), false))
        return false;
    m_run.temporaries.push_back(path);
    return true;
}

bool RecordWriter::KeepFoundLog(std::string_view bytes, mode_t mode)
{
    if (m_fd < 0) {
        m_error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // On the disk before the log changes: the bytes it held go back after a kill, as they were.
    if (const auto failure = files::ReplaceFile(KeptLogFile(m_file), bytes, {.mode = 0600})) {
        m_error = failure->error;
        return false;
    }
    const FoundLog found{static_cast<mode_t>(mode & 07777), Fingerprint(bytes)};
    if (!Append(recordlines::RunBody({.foundLog = found}), true))
        return false;
    m_run.foundLog = found;
    return true;
}

bool RecordWriter::AddLogWrite(const std::string &fingerprint)
{
    if (!IsOneLine(fingerprint)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!Append(recordlines::RunBody({.logWrites = {fingerprint}}), true))
        return false;
    m_run.logWrites.push_back(fingerprint);
    return true;
}

bool RecordWriter::TakeOver(const RecordRun &taken, const std::string &mark)
{
    if (!IsInstallationMark(mark) || std::any_of(taken.entries.begin(), taken.entries.end(), [](const RecordEntry &entry) {
            return !IsOneLine(entry.path);
        })) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    RecordRun run = taken;
    run.finished = true;
    run.mark.reset();
    const std::string before = std::exchange(m_mark, mark);
    if (!Rewrite({run}, false)) {
        m_mark = before;
        return false;
    }
    m_runGivesMark = false;
    return true;
}

bool RecordWriter::GiveMark(const std::string &mark)
{
    if (!IsInstallationMark(mark)) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!Append(recordlines::Line(recordlines::Kind::Mark, mark), true))
        return false;
    m_mark = mark;
    m_runGivesMark = true;
    return true;
}

bool RecordWriter::Rewrite(const std::vector<RecordRun> &runs, bool finish)
{
    // One file written whole in place of the old, so that a kill leaves the one or the other.
    std::error_code unread;
    const std::optional<std::string> text = m_fd >= 0 ? ReadRecordText(m_file, unread) : std::nullopt;
    const size_t runStart = static_cast<size_t>(m_runStart);
    std::optional<Record> base =
        text && text->size() >= runStart ? recordlines::Parse(text->substr(0, runStart)) : std::nullopt;
    if (!base) {
        m_error = unread ? unread : std::make_error_code(std::errc::io_error);
        return false;
    }
    base->mark = m_mark;
    base->runs.insert(base->runs.end(), runs.begin(), runs.end());
    const std::string head = base->Text();
    const std::string whole =
        head + text->substr(runStart) + (finish ? recordlines::Line(recordlines::Kind::Finished) : std::string());
    if (const auto failure = files::ReplaceFile(m_file, whole, {.mode = 0600})) {
        m_error = failure->error;
        return false;
    }
    Close();
    m_created = false;
    if (finish)
        return true;
    m_fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = LastError();
        return false;
    }
    m_runStart = static_cast<long long>(head.size());
    return true;
}

std::string RecordWriter::RunLines(const RecordRun &run) const
{
    RecordRun unfinished = run;
    unfinished.finished = false;
    using recordlines::Kind;
    return recordlines::Line(Kind::Run) + (m_runGivesMark ? recordlines::Line(Kind::Mark, m_mark) : std::string()) +
           recordlines::RunBody(unfinished);
}

bool RecordWriter::Finish(const std::vector<RecordRun> &joining)
{
    if (joining.empty() ? !Append(recordlines::Line(recordlines::Kind::Finished), true) : !Rewrite(joining, true))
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
