// The record of one installation folder: what each run of the installer made there, each path
// written before it is made, so that a run killed half way is taken back by the next start or by
// the uninstaller, and the uninstaller removes only what the installation made. A reinstall into
// the same folder is a further run of the same record: the installation keeps owning what every
// finished run made.
//
// The file, one per install folder beside the registry's hive files ("Tesselund-<hash>.record"):
//   folder <install folder>
//   mark <32 hex digits>                 the installation's own random mark, made when the record
//                                        is and kept by every run; the install folder's
//                                        "install.log" carries it too, and a folder is the game's
//                                        only while it does (an earlier installer wrote none, and
//                                        a line "identity <device> <inode>", now passed over)
//   run                                  a run begins
//   mark <32 hex digits>                 in a run: the mark it gives the record, which the
//                                        folder's log carries once the run begins to write the
//                                        game's files: a new one for a record of an earlier
//                                        installer, or the one of the installation whose game moved
//                                        here and which the run takes over; the record's own once
//                                        the run finishes (a run taken back takes it back)
//   text <key>\t<value>                  after those: a text the uninstaller speaks, in the language
//                                        the run installed in (the string table's, UTF-8), for a
//                                        game whose folder, with the game's own table, is gone
//   found <octal mode> <fingerprint>     the run found a log it did not make, and keeps its bytes
//                                        beside the record (KeptLogFile) until it finishes: taken
//                                        back, they go back over the log, with that mode, only
//                                        while they are the bytes of that fingerprint (an earlier
//                                        installer wrote none: its kept bytes never go back)
//   log <fingerprint>                    before the run writes the log anew: a take-back puts the
//                                        found bytes back only over a log it wrote (one changed
//                                        since by someone else stays as it is)
//   temporary <path>                     a temporary file the run makes, named before it is made:
//                                        a take-back removes it wherever the run was cut short
//   made <entry>                         an entry in the installed-files list's form; a folder
//                                        ends in "/" (an earlier installer wrote none: an entry
//                                        with entries below it is a folder all the same)
//   link <entry>                         an entry the extraction made as a link: never a folder,
//                                        whatever the record lists below it (an earlier installer
//                                        wrote it as "made")
//   shortcut <file>\t<target>\t<name>\t<icon>
//                                        a shortcut file, with what it starts, its name and its
//                                        icon (a record of an earlier installer has no icon)
//   wrote <fingerprint>                  the fingerprint of the shortcut file's text as written,
//                                        for the shortcut line before it (an earlier installer
//                                        wrote none, and its readers pass over the line)
//   finished                             the run is complete
//   uninstalling                         an uninstall removed the game's files and goes on with
//                                        its folder: a folder gone is not one moved away
// Entries hold no control character, so a line is always one entry and a tab always a separator.
// A last line without its line feed was cut short and is not read; a line of a kind not known here
// is passed over (an earlier installer's "identity", "marked" and "foreign" lines among them).
#pragma once

#include "setup/unreadfile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <utility>
#include <vector>

namespace installer {

struct Shortcut {
    std::string target; // a program or document path, or a web address
    std::string name;
    std::string icon; // an image file's path, a name of the desktop's icon theme, or none
    std::string fingerprint = {}; // of the text written; none in a record of an earlier installer
};

// The fingerprint of a shortcut file's text: a file whose text still has it is the one written.
std::string Fingerprint(std::string_view text);

struct RecordEntry {
    std::string path;
    std::optional<Shortcut> shortcut;
    bool link = false; // made as a link by the extraction
};

// The log a run found and did not make: its mode, and the fingerprint of its bytes as kept.
struct FoundLog {
    mode_t mode = 0644;
    std::string fingerprint = {};
};

struct RecordRun {
    std::vector<RecordEntry> entries = {};
    bool finished = false;
    std::optional<std::string> mark = {}; // the mark the run gives the record
    std::optional<FoundLog> foundLog = {}; // the log it found, whose bytes are kept
    std::vector<std::string> logWrites = {}; // fingerprints of the logs it wrote
    std::vector<std::string> temporaries = {};
    std::vector<std::pair<std::string, std::string>> texts = {}; // the uninstaller's, by key

    // Nothing that a take-back would still have to do.
    bool Empty() const { return entries.empty() && temporaries.empty() && !foundLog; }
};

struct Record {
    std::string folder;
    std::optional<std::string> mark; // none in a record of an earlier installer
    std::vector<RecordRun> runs;
    bool uninstalling = false;

    // What the installation owns: the entries of its finished runs.
    std::vector<RecordEntry> Owned() const;
    // What runs that never finished made: taken back before anything else.
    std::vector<RecordEntry> Unfinished() const;
    // The runs that never finished, as one: their entries and temporary files, the log they found
    // (the first one's) and every log they wrote, and the mark they give the record.
    RecordRun UnfinishedRun() const;
    bool Installed() const;
    bool HasUnfinished() const;
    // The mark a run that never finished gives the record: its folder's log may carry it already.
    std::optional<std::string> PendingMark() const;
    // The texts the uninstaller speaks, as the last finished run that kept them has them; none in a
    // record of an earlier installer.
    std::vector<std::pair<std::string, std::string>> Texts() const;
    std::string Text() const;
};

// The record of an installation whose game is now in `folder`: the folder line that folder, and
// what its runs made in and of its old folder named there. Folders it made above the old folder
// that are not above the new one are no longer its to remove.
Record MovedTo(const Record &record, const std::string &folder);

// Where the bytes of the log a run found are kept while the run goes, beside its record: written
// by RecordWriter::KeepFoundLog, gone with the run's finish or once no run names them.
std::filesystem::path KeptLogFile(const std::filesystem::path &recordFile);
// The bytes kept of the log that `run` of the record in `recordFile` found, while they are the
// ones kept (a plain file whose fingerprint the run names); nothing else ever goes back over a log.
std::optional<std::string> KeptFoundLog(const std::filesystem::path &recordFile, const RecordRun &run);

// The folder as records name it: absolute, without "." or ".." parts or trailing "/".
std::string RecordFolder(const std::string &installFolder);

// Where the record of the folder lives.
std::filesystem::path RecordFile(const std::filesystem::path &registryFolder, const std::string &installFolder);

// Nothing for a missing file, a link, or a file that is no record. A record is read only from a
// plain file (files/wholefile.h): `error` says why a file that is there was not read.
std::optional<Record> ReadRecord(const std::filesystem::path &file);
std::optional<Record> ReadRecord(const std::filesystem::path &file, std::error_code &error);

struct StoredRecord {
    std::filesystem::path file;
    Record record;
};
// Every record in the registry folder; an installer's record of an earlier form is taken over.
// `unreadable`: the record files that are there but cannot be read.
std::vector<StoredRecord> ReadRecords(const std::filesystem::path &registryFolder);
std::vector<StoredRecord> ReadRecords(const std::filesystem::path &registryFolder, std::vector<UnreadFile> &unreadable);

// Keeps the finished runs and, as one run that never finished, what `left` holds of the runs that
// did not (what a take-back could not remove or put back); removes the file when nothing is left,
// and the found log's kept bytes once no run names them.
std::error_code KeepFinishedRuns(const StoredRecord &stored, const RecordRun &left = {});

// The temporary files that killed writers of the records and of the kept bytes left in the
// settings folder, and the kept bytes that no run of `records` names (a kill before their line).
// Only while no installer or uninstaller is at work (their lock).
void RemoveRecordLitter(const std::filesystem::path &registryFolder, const std::vector<StoredRecord> &records);

// The record's line that an uninstall has removed the game's files, added at its end.
std::error_code MarkUninstalling(const std::filesystem::path &file);
// The record's line for a temporary file that a take-back makes, added at its end before the
// file is made.
std::error_code AddTemporaryLine(const std::filesystem::path &file, const std::string &temporary);

// Why the record cannot be changed now (MarkUninstalling) or removed, found without changing it:
// its folder takes no change (the folder named), or the file cannot be opened for writing.
std::optional<UnreadFile> UnwritableRecord(const std::filesystem::path &file);

// A new installation's mark: random, so that no other folder carries it by chance.
std::string NewInstallationMark();
// Whether the text is a mark as a record and a log carry it.
bool IsInstallationMark(std::string_view text);

// No control character: a line of the log or the record is always one entry.
bool IsOneLine(const std::string &text);

// The running installation's side: a run appended to the folder's record, line by line, each line
// on the disk before the caller goes on.
class RecordWriter {
public:
    explicit RecordWriter(std::filesystem::path registryFolder) : m_registryFolder(std::move(registryFolder)) {}
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;
    ~RecordWriter();

    // A new run in the folder's record, made when missing. What a run that never finished left
    // there (a take-back could not remove it) goes on as entries of the new run, ahead of its own:
    // the run that finishes owns it, one taken back removes it. False (Error() says why) when it
    // cannot be written or what is at its name cannot be read; nothing is changed then.
    bool Begin(const std::string &installFolder);
    bool Running() const { return m_fd >= 0; }
    // False, and the record as it was before the call, when the line cannot be written whole.
    bool Add(const std::string &entry, bool link = false);
    bool AddShortcut(const std::string &file, const Shortcut &shortcut);
    // The texts the uninstaller speaks, in the language of the runs begun from now on: each run
    // carries them from its first line on. One that is no line (a control character in it) is left
    // out, its English text standing in.
    void SetTexts(std::vector<std::pair<std::string, std::string>> texts) { m_texts = std::move(texts); }
    // Before the run makes the temporary file.
    bool AddTemporary(const std::string &path);
    // The log the run found and did not make: its bytes kept (KeptLogFile), then its line with
    // their fingerprint, both on the disk before the caller changes the log.
    bool KeepFoundLog(std::string_view bytes, mode_t mode);
    // Before the run writes the log with the text of this fingerprint.
    bool AddLogWrite(const std::string &fingerprint);
    // The installation whose record was lost, taken over as the folder's log lists it: what it made
    // is the record's from now on, a finished run ahead of this one, and its mark the record's own.
    // False (Error()) when the record cannot be written anew: it is as it was then.
    bool TakeOver(const RecordRun &taken, const std::string &mark);
    // The installation whose game moved here, taken over: the run gives its mark to the record,
    // which takes it as its own when the run finishes.
    bool GiveMark(const std::string &mark);
    // The run is complete: the installation owns what it made, and the found log's bytes go. The
    // runs of the record the run took over (`joining`) come ahead of it, in the one write that
    // finishes it.
    bool Finish(const std::vector<RecordRun> &joining = {});
    // The run taken back: its lines go, the earlier runs stay, and `left` (what could not be
    // removed or put back) stays as a run that never finished, for the next take-back and the
    // uninstaller; the found log's bytes go with the rest unless it is left.
    void Discard(const RecordRun &left = {});

    const std::vector<RecordEntry> &Entries() const { return m_run.entries; }
    const RecordRun &Run() const { return m_run; }
    const std::filesystem::path &File() const { return m_file; }
    // The installation's mark, from Begin on: the record's own, or a new one (a record of an earlier
    // installer takes it as its own only with a run that finishes); from TakeOver or GiveMark on,
    // the mark of the installation taken over.
    const std::string &Mark() const { return m_mark; }
    std::error_code Error() const { return m_error; }

private:
    // Whole lines, each ended.
    bool Append(const std::string &text, bool sync);
    // The lines of a run that never finished: its first line, the mark it gives the record, and
    // what `run` holds.
    std::string RunLines(const RecordRun &run) const;
    // The record written anew, whole: what was there before this run, then `runs`, then this run's
    // lines as they are, and "finished" when `finish` says so; the record's mark is this run's.
    bool Rewrite(const std::vector<RecordRun> &runs, bool finish);
    void Close();

    std::filesystem::path m_registryFolder;
    std::filesystem::path m_file;
    int m_fd = -1;
    long long m_runStart = 0;
    bool m_created = false;
    bool m_runGivesMark = false; // the run's own lines carry the mark it gives the record
    RecordRun m_run;
    std::vector<std::pair<std::string, std::string>> m_texts;
    std::string m_mark;
    std::error_code m_error;
};

} // namespace installer
