#include "record_p.h"

#include <algorithm>
#include <cstdio>

namespace installer {

namespace recordlines {

namespace {

// A record being read: the run each line belongs to.
struct Reading {
    Record record;

    RecordRun &Current()
    {
        if (record.runs.empty() || record.runs.back().finished)
            record.runs.emplace_back();
        return record.runs.back();
    }
};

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

void ReadMark(Reading &reading, const std::string &value)
{
    // Before the first run the record's own; in a run the one it gives the record.
    if (IsInstallationMark(value))
        (reading.record.runs.empty() ? reading.record.mark : reading.Current().mark) = value;
}

void ReadText(Reading &reading, const std::string &value)
{
    const size_t tab = value.find('\t');
    if (tab != std::string::npos && tab > 0)
        reading.Current().texts.emplace_back(value.substr(0, tab), value.substr(tab + 1));
}

void WriteTexts(const RecordRun &run, std::string &out)
{
    // A text that is no line is left out.
    for (const auto &[key, value] : run.texts) {
        if (!key.empty() && key.find(' ') == std::string::npos && IsOneLine(key) && IsOneLine(value))
            out += Line(Kind::Text, key + "\t" + value);
    }
}

void ReadFound(Reading &reading, const std::string &value)
{
    const size_t blank = value.find(' ');
    if (const std::optional<mode_t> mode = Mode(value.substr(0, blank)))
        reading.Current().foundLog = FoundLog{*mode, blank == std::string::npos ? std::string() : value.substr(blank + 1)};
}

void WriteFound(const RecordRun &run, std::string &out)
{
    if (run.foundLog)
        out += Line(Kind::Found, Octal(run.foundLog->mode) +
                                     (run.foundLog->fingerprint.empty() ? "" : " " + run.foundLog->fingerprint));
}

void ReadLogWrite(Reading &reading, const std::string &value) { reading.Current().logWrites.push_back(value); }

void WriteLogWrites(const RecordRun &run, std::string &out)
{
    for (const std::string &written : run.logWrites)
        out += Line(Kind::LogWrite, written);
}

void ReadTemporary(Reading &reading, const std::string &value) { reading.Current().temporaries.push_back(value); }

void WriteTemporaries(const RecordRun &run, std::string &out)
{
    for (const std::string &temporary : run.temporaries)
        out += Line(Kind::Temporary, temporary);
}

void ReadMade(Reading &reading, const std::string &value) { reading.Current().entries.push_back({value, std::nullopt}); }

void ReadLink(Reading &reading, const std::string &value)
{
    reading.Current().entries.push_back({value, std::nullopt, true});
}

void ReadShortcut(Reading &reading, const std::string &fields)
{
    const size_t first = fields.find('\t');
    const size_t second = first == std::string::npos ? first : fields.find('\t', first + 1);
    if (second == std::string::npos)
        return;
    const size_t third = fields.find('\t', second + 1);
    Shortcut shortcut{fields.substr(first + 1, second - first - 1), fields.substr(second + 1, third - second - 1),
                      third == std::string::npos ? std::string() : fields.substr(third + 1)};
    reading.Current().entries.push_back({fields.substr(0, first), std::move(shortcut)});
}

void ReadWrote(Reading &reading, const std::string &value)
{
    // Belongs to the shortcut line right before it.
    RecordRun &run = reading.Current();
    if (!run.entries.empty() && run.entries.back().shortcut && run.entries.back().shortcut->fingerprint.empty())
        run.entries.back().shortcut->fingerprint = value;
}

// The entries in their order: made, link, or a shortcut with the fingerprint of its text.
void WriteEntries(const RecordRun &run, std::string &out)
{
    for (const RecordEntry &entry : run.entries) {
        if (!entry.shortcut) {
            out += Line(entry.link ? Kind::Link : Kind::Made, entry.path);
            continue;
        }
        const Shortcut &shortcut = *entry.shortcut;
        out += Line(Kind::Shortcut, entry.path + "\t" + shortcut.target + "\t" + OneLineName(shortcut.name) + "\t" +
                                        shortcut.icon);
        if (!shortcut.fingerprint.empty())
            out += Line(Kind::Wrote, shortcut.fingerprint);
    }
}

void ReadRun(Reading &reading, const std::string &) { reading.record.runs.emplace_back(); }
void ReadFinished(Reading &reading, const std::string &) { reading.Current().finished = true; }
void ReadUninstalling(Reading &reading, const std::string &) { reading.record.uninstalling = true; }

struct LineKind {
    Kind kind;
    std::string_view word;
    bool value; // the word, a blank and the value; else the word alone
    // Reads a line of the kind; none: passed over where it is not the record's first line.
    void (*read)(Reading &, const std::string &value);
    // Writes a run's lines of the kind; none for the kinds that frame the record and its runs, and
    // for those that WriteEntries writes.
    void (*write)(const RecordRun &, std::string &out);
};

// In the order a run's lines are written.
constexpr LineKind kKinds[] = {
    {Kind::Folder, "folder", true, nullptr, nullptr},
    {Kind::Mark, "mark", true, ReadMark, nullptr},
    {Kind::Run, "run", false, ReadRun, nullptr},
    {Kind::Text, "text", true, ReadText, WriteTexts},
    {Kind::Found, "found", true, ReadFound, WriteFound},
    {Kind::LogWrite, "log", true, ReadLogWrite, WriteLogWrites},
    {Kind::Temporary, "temporary", true, ReadTemporary, WriteTemporaries},
    {Kind::Made, "made", true, ReadMade, WriteEntries},
    {Kind::Link, "link", true, ReadLink, nullptr},
    {Kind::Shortcut, "shortcut", true, ReadShortcut, nullptr},
    {Kind::Wrote, "wrote", true, ReadWrote, nullptr},
    {Kind::Finished, "finished", false, ReadFinished, nullptr},
    {Kind::Uninstalling, "uninstalling", false, ReadUninstalling, nullptr},
};

const LineKind &Of(Kind kind)
{
    return *std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const LineKind &k) { return k.kind == kind; });
}

// The kind of the line and its value; none for a line of no kind known here.
const LineKind *KindOf(const std::string &line, std::string &value)
{
    for (const LineKind &kind : kKinds) {
        if (!kind.value && line == kind.word) {
            value.clear();
            return &kind;
        }
        if (kind.value && line.size() > kind.word.size() && line.starts_with(kind.word) &&
            line[kind.word.size()] == ' ') {
            value = line.substr(kind.word.size() + 1);
            return &kind;
        }
    }
    return nullptr;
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

} // namespace

std::string Line(Kind kind, std::string_view value)
{
    const LineKind &of = Of(kind);
    return std::string(of.word) + (of.value ? " " + std::string(value) : std::string()) + "\n";
}

std::optional<Record> Parse(const std::string &text)
{
    const std::vector<std::string> lines = WholeLines(text);
    std::string folder;
    if (lines.empty() || KindOf(lines[0], folder) != &Of(Kind::Folder))
        return std::nullopt;
    Reading reading;
    reading.record.folder = folder;
    if (!folder.starts_with('/') || RecordFolder(folder) != folder)
        return std::nullopt;
    std::string value;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (const LineKind *kind = KindOf(lines[i], value); kind != nullptr && kind->read != nullptr)
            kind->read(reading, value);
    }
    Record &record = reading.record;
    // A run that finished gave the record its mark.
    for (const RecordRun &run : record.runs) {
        if (run.finished && run.mark)
            record.mark = run.mark;
    }
    return std::move(record);
}

std::optional<Record> ParseEarlier(const std::string &text)
{
    const std::vector<std::string> lines = WholeLines(text + "\n");
    std::string folder;
    if (lines.empty() || KindOf(lines[0], folder) != &Of(Kind::Folder))
        return std::nullopt;
    Record record;
    record.folder = RecordFolder(folder);
    if (!record.folder.starts_with('/'))
        return std::nullopt;
    RecordRun &run = record.runs.emplace_back();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] + "\n" == Line(Kind::Finished))
            run.finished = true;
        else if (!lines[i].empty())
            run.entries.push_back({lines[i], std::nullopt});
    }
    return record;
}

std::string RunBody(const RecordRun &run)
{
    std::string text;
    for (const LineKind &kind : kKinds) {
        if (kind.write != nullptr)
            kind.write(run, text);
    }
    return text;
}

std::string OneLineName(std::string name)
{
    for (char &c : name) {
        if (!IsOneLine(std::string(1, c)))
            c = ' ';
    }
    return name;
}

} // namespace recordlines

std::string Record::Text() const
{
    using recordlines::Kind;
    using recordlines::Line;
    std::string text = Line(Kind::Folder, folder);
    if (mark)
        text += Line(Kind::Mark, *mark);
    for (const RecordRun &run : runs) {
        text += Line(Kind::Run);
        // What a run that finished did to the log is the installation's.
        if (!run.finished && run.mark)
            text += Line(Kind::Mark, *run.mark);
        text += recordlines::RunBody(run);
        if (run.finished)
            text += Line(Kind::Finished);
    }
    if (uninstalling)
        text += Line(Kind::Uninstalling);
    return text;
}

} // namespace installer
