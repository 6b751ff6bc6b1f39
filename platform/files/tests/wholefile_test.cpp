/*
 * Tests the file helpers against real files in a fresh TempDir for each test. They cover
 * whole-file reads, reads that refuse anything but a regular file within a bound, replacement
 * through a temporary file renamed over the target, and the descriptor wrapper. Each test builds
 * its files, calls a helper, then checks both the returned error code or ReplaceFailure and what
 * the folder holds afterwards, through Names and Permissions. Calls that could block or meet a
 * resource limit run inside testsupport helpers (a child with a deadline, a file-size limit), so
 * such a case shows as a wrong result.
 */
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include "testsupport/filesizelimit.h"
#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

namespace files {
namespace {

using testsupport::TempDir;

// Lists the names of one folder level without recursing, so a folder such as "taken" counts as one
// name. Sorting makes the result comparable to a fixed vector whatever order the iterator gives.
std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns only the nine permission bits of what the path names, so 0600 compares without the
// file-type bits. stat follows links. A failed stat is recorded as a test failure and yields 0
// from the zeroed struct.
mode_t Permissions(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(ReadWholeFile, ReadsPastOneBufferAndReportsWhatFailed)
{
    TempDir temp;
    const std::string big(200000, 'x');
    // The stale text shows that the output is replaced rather than appended to, on success and on
    // failure alike.
    std::string text = "stale";
    // An empty error code means success, so ASSERT_FALSE expects the read to succeed. The "end"
    // after 200000 bytes proves the read did not stop after a first part.
    ASSERT_FALSE(ReadWholeFile(temp.Write("big", big + "end"), text));
    EXPECT_EQ(text, big + "end");

    EXPECT_EQ(ReadWholeFile(temp / "missing", text), std::errc::no_such_file_or_directory);
    // A failed read clears the output: the text holds neither the stale value nor the earlier
    // content.
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadWholeFile(temp.Folder("folder"), text), std::errc::is_a_directory);
}

TEST(ReadWholeFile, NeverWaitsOnWhatIsNoRegularFile)
{
    TempDir temp;
    // A pipe with no writer would block an ordinary open. The test expects Special at once for the
    // pipe, a link to it and a device, with the text cleared each time.
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp / "pipe", temp / "link");
    std::string text = "stale";
    for (const std::string &path : {temp / "pipe", temp / "link", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadWholeFile(path, text), NotPlainFile::Special);
        EXPECT_EQ(text, "");
    }
}

TEST(ReplaceFile, CreatesAndReplacesLeavingNoTemporaryFile)
{
    TempDir temp;
    const auto path = temp / "data.xml";
    // The options are a struct filled by designated initialisers. The mode applies to a newly
    // created file.
    ASSERT_FALSE(ReplaceFile(path, "first", {.mode = 0600}));
    EXPECT_EQ(TempDir::ReadFile(path), "first");
    EXPECT_EQ(Permissions(path), 0600u);
    ASSERT_FALSE(ReplaceFile(path, "second"));
    EXPECT_EQ(TempDir::ReadFile(path), "second");
    // Only the target remains after both calls, so no temporary file is left behind.
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"data.xml"});
}

TEST(ReplaceFile, KeepsTheOldPermissionsButNotTheReadOnlyState)
{
    TempDir temp;
    const auto path = temp.Write("ro.xml", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The old file's 0444 is kept except that the owner's write bit comes back: 0444 | 0200 =
    // 0644. The given 0600 is not used while an old file exists.
    ASSERT_FALSE(ReplaceFile(path, "new", {.mode = 0600, .keepPermissions = true}));
    EXPECT_EQ(TempDir::ReadFile(path), "new");
    EXPECT_EQ(Permissions(path), 0644u);
}

TEST(ReplaceFile, AFailureBeforeTheRenameLeavesTheOldFileWhole)
{
    TempDir temp;
    const auto path = temp.Write("data.xml", "old");
    // An exception from beforeReplace passes out of ReplaceFile. The old content and the folder
    // listing then show the temporary file was removed and the rename never ran.
    EXPECT_THROW(ReplaceFile(path, "new", {.beforeReplace = [] { throw std::runtime_error("stopped"); }}),
                 std::runtime_error);
    EXPECT_EQ(TempDir::ReadFile(path), "old");
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"data.xml"});

    const auto failure = ReplaceFile(temp / "no-such-folder/data.xml", "new");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, ReplaceFailure::Step::Create);
    EXPECT_EQ(failure->error, std::errc::no_such_file_or_directory);
    // A missing parent folder fails at the Create step, and the failure names that folder rather
    // than the target.
    EXPECT_EQ(failure->file, temp / "no-such-folder");

    // A folder in the way of the name: the rename fails and the temporary file goes.
    temp.Folder("taken/inner");
    // "taken" holds "inner", so it is a non-empty folder that renaming a file over fails on. The
    // listing shows no temporary file beside it.
    const auto renamed = ReplaceFile(temp / "taken", "new");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->step, ReplaceFailure::Step::Rename);
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"data.xml", "taken"}));
}

// A write cut short and then refused (a file-size limit; a full disk or an input/output error
// fails the same write) is reported, whichever way the new content comes.
TEST(ReplaceFile, AWriteThatFailsLeavesTheOldFileWholeAndNoTemporaryFile)
{
    TempDir temp;
    const auto path = temp.Write("data/data.xml", "old");
    // 3 MiB of content is well past the 1 MiB limit used below. The last byte differs, so a copy
    // that stops short does not compare equal.
    std::string content(3 << 20, 'n');
    content.back() = 'e';
    const auto source = temp.Write("source.bin", content);
    // A descriptor of the data folder, for the At variants, which take a folder descriptor and a
    // name within it.
    const FileDescriptor folder(::open((temp / "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    // Turns each writer's outcome into one comparable string: "replaced" on success, "<folder>:
    // <message>" for a Write failure, and a distinct text for any other step, so a failure at the
    // wrong step fails the comparison too.
    const auto Said = [&](const std::optional<ReplaceFailure> &failure, const std::filesystem::path &file) {
        if (!failure)
            return std::string("replaced");
        if (failure->step != ReplaceFailure::Step::Write)
            return "another step failed: " + failure->error.message();
        // The parent path is compared, so the expected text is the same whatever file inside the
        // data folder the failure names.
        return file.parent_path().string() + ": " + failure->error.message();
    };
    const std::vector<std::pair<const char *, std::function<std::string()>>> writers = {
        {"content", [&] { const auto f = ReplaceFile(path, content); return Said(f, f ? f->file : ""); }},
        {"copy", [&] { const auto f = ReplaceFileWithCopy(path, source); return Said(f, f ? f->file : ""); }},
        {"in a folder",
         [&] {
             const auto f = ReplaceFileAt(folder.Get(), "data.xml", content);
             // For the At variants the failure's file is relative to the folder descriptor, so it
             // is joined to the folder's path first.
             return Said(f, f ? temp / "data" / f->file : "");
         }},
        {"in pieces",
         [&] {
             // Writes in pieces of at most 65536 bytes. With the 1 MiB limit, 16 pieces fill it
             // exactly and the 17th starts at the limit and fails with EFBIG, which is returned as
             // the error.
             const auto f = ReplaceFileAtWith(folder.Get(), "data.xml", [&](int fd) -> std::error_code {
                 for (size_t at = 0; at < content.size();) {
                     const ssize_t n = ::write(fd, content.data() + at, std::min<size_t>(content.size() - at, 65536));
                     if (n < 0)
                         return {errno, std::generic_category()};
                     // A short write moves on by only what was written, and the loop writes the
                     // rest.
                     at += static_cast<size_t>(n);
                 }
                 return {};
             });
             return Said(f, f ? temp / "data" / f->file : "");
         }},
    };
    for (const auto &[name, write] : writers) {
        SCOPED_TRACE(name);
        // Every writer is expected to report the data folder with the text of EFBIG.
        EXPECT_EQ(testsupport::WithFileSizeLimit(1 << 20, write), temp / "data" + ": " + std::strerror(EFBIG));
        EXPECT_EQ(TempDir::ReadFile(path), "old");
        // After the failure the old file is whole and no temporary file is left in its folder.
        EXPECT_EQ(Names(temp / "data"), std::vector<std::string>{"data.xml"});
        // The same writer without the limit writes the whole content.
        EXPECT_EQ(write(), "replaced");
        // EXPECT_TRUE over == keeps gtest from printing both 3 MiB strings on a mismatch.
        EXPECT_TRUE(TempDir::ReadFile(path) == content);
        // Resets the target so that the next writer starts from "old".
        TempDir::WriteFile(path, "old");
    }
}

TEST(ReplaceFileAt, WritesInTheFolderItWasGivenWhateverItsPathBecomes)
{
    TempDir temp;
    // Opened before the move, the descriptor keeps naming the same folder after it is renamed.
    const FileDescriptor folder(::open(temp.Folder("real").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    // The folder's name now leads somewhere else.
    std::filesystem::rename(temp / "real", temp / "moved");
    // A new, empty folder now stands at the old name, and it must stay empty.
    temp.Folder("real");
    ASSERT_FALSE(ReplaceFileAt(folder.Get(), "view.xslt", "new"));
    EXPECT_EQ(TempDir::ReadFile(temp / "moved/view.xslt"), "new");
    EXPECT_EQ(Names(temp / "real"), std::vector<std::string>{});

    std::string text;
    // The read goes through the same descriptor and finds the file in the moved folder.
    EXPECT_FALSE(ReadWholeFileAt(folder.Get(), "view.xslt", text));
    EXPECT_EQ(text, "new");
}

TEST(ReplaceFileWithCopy, AMissingSourceIsAReadFailure)
{
    TempDir temp;
    const auto path = temp.Write("data.xml", "old");
    // A missing source fails at the Read step, names the source, and leaves the target untouched.
    const auto failure = ReplaceFileWithCopy(path, temp / "missing");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, ReplaceFailure::Step::Read);
    EXPECT_EQ(failure->file, temp / "missing");
    EXPECT_EQ(TempDir::ReadFile(path), "old");
}

// What another program or the user put at a file's name: only a regular file within the bound is
// read; the rest is refused at once (opening a named pipe would wait for a writer).
struct PlainCase {
    const char *what;
    std::function<std::string(const TempDir &)> make; // the path to read
    std::error_code expected;
    // Defaults to empty, so a refused case expects the stale output to be cleared.
    const char *text = "";
};

TEST(ReadPlainFile, ReadsOnlyARegularFileWithinItsBound)
{
    // The bound includes its end: "12345678" is exactly 8 bytes and is read, while "123456789" is
    // 9 and gives TooLarge.
    constexpr uint64_t kBound = 8;
    const PlainCase cases[] = {
        {"a regular file", [](const TempDir &t) { return t.Write("file", "12345678"); }, {}, "12345678"},
        {"an empty file", [](const TempDir &t) { return t.Write("file"); }, {}},
        {"a link to a regular file",
         [](const TempDir &t) {
             std::filesystem::create_symlink(t.Write("file", "1234"), t / "link");
             return t / "link";
         },
         NotPlainFile::Link},
        {"a named pipe",
         [](const TempDir &t) {
             EXPECT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
             return t / "pipe";
         },
         NotPlainFile::Special},
        {"a device", [](const TempDir &) { return std::string("/dev/null"); }, NotPlainFile::Special},
        {"a folder", [](const TempDir &t) { return t.Folder("folder"); }, NotPlainFile::Special},
        {"a file past the bound", [](const TempDir &t) { return t.Write("file", "123456789"); },
         NotPlainFile::TooLarge},
        {"nothing", [](const TempDir &t) { return t / "missing"; }, std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const PlainCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TempDir for each case lets every maker reuse the names "file", "link" and
        // "pipe".
        TempDir temp;
        std::string text = "stale";
        // Without Links::Followed, a link is refused as Link even when it leads to a regular file.
        // A folder counts as Special, and a missing path keeps the system's error.
        EXPECT_EQ(ReadPlainFile(c.make(temp), kBound, text), c.expected);
        EXPECT_EQ(text, c.text);
    }
}

// The user's own settings are read through a link, to the regular file at its end.
TEST(ReadPlainFile, ThroughLinksReadsOnlyTheRegularFileAtTheEnd)
{
    constexpr uint64_t kBound = 8;
    const auto linkTo = [](const TempDir &t, const std::string &target) {
        std::filesystem::create_symlink(target, t / "link");
        return t / "link";
    };
    // With links followed, a chain of links that ends at a regular file is read, and every refusal
    // of the plain read applies to whatever the chain ends at. A link to itself fails with the
    // loop error.
    const PlainCase cases[] = {
        {"a link to a regular file", [&](const TempDir &t) { return linkTo(t, t.Write("file", "1234")); }, {}, "1234"},
        {"a link to a link to a regular file",
         [&](const TempDir &t) {
             std::filesystem::create_symlink(t.Write("file", "1234"), t / "middle");
             return linkTo(t, t / "middle");
         },
         {},
         "1234"},
        {"a regular file", [](const TempDir &t) { return t.Write("file", "12345678"); }, {}, "12345678"},
        {"a link to a named pipe",
         [&](const TempDir &t) {
             EXPECT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
             return linkTo(t, t / "pipe");
         },
         NotPlainFile::Special},
        {"a link to a device", [&](const TempDir &t) { return linkTo(t, "/dev/null"); }, NotPlainFile::Special},
        {"a link to a folder", [&](const TempDir &t) { return linkTo(t, t.Folder("folder")); }, NotPlainFile::Special},
        {"a link to a file past the bound", [&](const TempDir &t) { return linkTo(t, t.Write("file", "123456789")); },
         NotPlainFile::TooLarge},
        {"a link to nothing", [&](const TempDir &t) { return linkTo(t, t / "missing"); },
         std::make_error_code(std::errc::no_such_file_or_directory)},
        {"a link to itself", [&](const TempDir &t) { return linkTo(t, t / "link"); },
         std::make_error_code(std::errc::too_many_symbolic_link_levels)},
    };
    for (const PlainCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        std::string text = "stale";
        EXPECT_EQ(ReadPlainFile(c.make(temp), kBound, text, Links::Followed), c.expected);
        EXPECT_EQ(text, c.text);
    }
}

// A file the programs write (a partial download, the error log) is opened only as a regular file of
// its own: a new one is made where nothing stands; anything else at its name is refused at once,
// never written through and never waited on. Each open runs in a child with a deadline.
TEST(OpenPlainFileForWriting, OpensOnlyARegularFileOrMakesOne)
{
    struct Case {
        const char *what;
        std::function<std::string(const TempDir &)> make; // the path to open
        std::error_code expected;
    };
    // Returns a maker that plants the given kind of entry at "file" and returns that path.
    const auto planted = [](testsupport::NotPlain kind) {
        return [kind](const TempDir &t) {
            EXPECT_TRUE(testsupport::PlantNotPlain(kind, t / "file"));
            return t / "file";
        };
    };
    const Case cases[] = {
        {"a regular file", [](const TempDir &t) { return t.Write("file", "old "); }, {}},
        {"nothing", [](const TempDir &t) { return t / "file"; }, {}},
        {"a named pipe", planted(testsupport::NotPlain::Pipe), NotPlainFile::Special},
        {"a socket", planted(testsupport::NotPlain::Socket), NotPlainFile::Special},
        {"a device", planted(testsupport::NotPlain::Device), NotPlainFile::Special},
        {"a folder", planted(testsupport::NotPlain::Folder), NotPlainFile::Special},
        {"a link to a regular file", planted(testsupport::NotPlain::Link), NotPlainFile::Link},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string path = c.make(temp);
        // The open runs in a child, and only its text comes back, so a call that blocked would
        // miss the deadline rather than hang the test.
        const auto said = testsupport::InChildWithin([&] {
            FileDescriptor fd;
            // AT_FDCWD makes the path resolve as given. O_APPEND keeps any old content, and
            // O_CREAT makes the file where nothing stands.
            const std::error_code error = OpenPlainFileForWriting(AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT, 0600, fd);
            if (!error && ::write(fd.Get(), "new", 3) != 3)
                return std::string("not written");
            return error.message();
        });
        // Messages are compared because the result crosses from the child as text. A successful
        // case compares the message of an empty error code.
        EXPECT_EQ(said, c.expected.message());
        if (!c.expected) {
            // ends_with covers both successful cases: "old new" for the existing file and "new"
            // for the created one.
            EXPECT_TRUE(TempDir::ReadFile(path).ends_with("new"));
        }
    }
}

TEST(ReadPlainFile, SaysWhyInWords)
{
    // Only the Link message is matched whole; the other two are matched on a key word.
    EXPECT_EQ(std::error_code(NotPlainFile::Link).message(), "It is a link, and a link is not followed.");
    EXPECT_NE(std::error_code(NotPlainFile::Special).message().find("not a plain file"), std::string::npos);
    EXPECT_NE(std::error_code(NotPlainFile::TooLarge).message().find("larger"), std::string::npos);
}

TEST(ReplaceFileWithCopy, APlainSourceIsReadOnlyAsAPlainFile)
{
    TempDir temp;
    const auto path = temp.Write("data.xml", "old");
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp.Write("source", "new"), temp / "link");
    for (const std::string &source : {temp / "pipe", temp / "link"}) {
        SCOPED_TRACE(source);
        // With plainSource, the source is read as a plain file, so a pipe or a link is refused at
        // the Read step with the NotPlainFile category.
        const auto failure = ReplaceFileWithCopy(path, source, {.plainSource = true});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->step, ReplaceFailure::Step::Read);
        EXPECT_EQ(failure->error.category(), NotPlainFileCategory());
        EXPECT_EQ(TempDir::ReadFile(path), "old");
    }
    // A regular source is still copied under the same option.
    EXPECT_FALSE(ReplaceFileWithCopy(path, temp / "source", {.plainSource = true}));
    EXPECT_EQ(TempDir::ReadFile(path), "new");
}

TEST(ReplaceFile, RemovesOnlyItsOwnFilesLeftoversAndOnlyWhenAsked)
{
    TempDir temp;
    const auto path = temp.Write("hive.reg", "old");
    // What a writer that died before its rename leaves: a temporary file named after the target.
    std::string leftover;
    try {
        (void)ReplaceFile(path, "lost", {.beforeReplace = [&] {
                              // At this point the only other name in the folder is the writer's
                              // own temporary file, which is recorded as the leftover.
                              for (const auto &name : Names(temp.Path()))
                                  if (name != "hive.reg")
                                      leftover = name;
                              // Another writer's, which died the same way.
                              std::filesystem::copy_file(temp / leftover, temp / ".hive.reg.tmp.000000000000");
                              throw std::runtime_error("died");
                          }});
    } catch (const std::runtime_error &) {
    }
    // The callback must have seen a temporary file, or the checks below would prove nothing.
    ASSERT_FALSE(leftover.empty());
    temp.Write("other.reg", "");
    // The user's file whose name only starts like a leftover, and a link of a leftover's name.
    temp.Write(".hive.reg.tmp.MYNOTES", "mine");
    // A link with a leftover's exact name, which must survive a sweep.
    std::filesystem::create_symlink(temp / "other.reg", temp / ".hive.reg.tmp.111111111111");
    const std::vector<std::string> users{".hive.reg.tmp.111111111111", ".hive.reg.tmp.MYNOTES"};
    // Without removeLeftovers, even another writer's leftover stays in place.
    ASSERT_FALSE(ReplaceFile(path, "kept"));
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{".hive.reg.tmp.000000000000", users[0], users[1], "hive.reg",
                                                            "other.reg"}))
        << "nothing is swept unless asked";
    // The sweep removes only the regular file with a leftover's name, leaving the user's file and
    // the link.
    ASSERT_FALSE(ReplaceFile(path, "new", {.removeLeftovers = true}));
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{users[0], users[1], "hive.reg", "other.reg"}));
    EXPECT_EQ(TempDir::ReadFile(path), "new");
}

// A leftover is told by its name alone: the writer's own temporary name names its target.
TEST(TemporaryTarget, NamesTheFileOfAWritersTemporaryFileOnly)
{
    TempDir temp;
    const auto path = temp.Write("install.log", "old");
    std::string leftover;
    try {
        (void)ReplaceFile(path, "lost", {.beforeReplace = [&] {
                              for (const auto &name : Names(temp.Path()))
                                  if (name != "install.log")
                                      leftover = name;
                              throw std::runtime_error("died");
                          }});
    } catch (const std::runtime_error &) {
    }
    // A name from a real interrupted run must map back to its target.
    EXPECT_EQ(TemporaryTarget(leftover), "install.log") << leftover;
    struct Case {
        const char *name;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {".Tesselund.desktop.tmp.0123456789ab", "Tesselund.desktop"},
        {"...tmp.0123456789ab", "."},
        {".notes.tmp.txt", std::nullopt},                  // no suffix of the writer's
        {".notes.tmp.0123456789AB", std::nullopt},         // not its digits
        {".notes.tmp.0123456789a", std::nullopt},          // one short
        {"notes.txt.tmp.0123456789ab", std::nullopt},      // not hidden
        {".tmp.0123456789ab", std::nullopt},               // no target
        {".a.tmp.0123456789ab.tmp.0123456789ab", "a.tmp.0123456789ab"}, // a leftover of a leftover
    };
    // The name must start with "." and end with ".tmp." plus twelve characters such as
    // 0123456789ab. Uppercase letters or eleven characters give nothing. Only the last such suffix
    // is taken off, and "...tmp." gives ".".
    for (const Case &c : cases)
        EXPECT_EQ(TemporaryTarget(c.name), c.target) << c.name;
}

TEST(FileDescriptor, ClosesOnceAndMovesOwnership)
{
    TempDir temp;
    const auto path = temp.Write("f", "x");
    FileDescriptor a(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    const int raw = a.Get();
    FileDescriptor b(std::move(a));
    // The moved-from wrapper tests false, and the new one holds the same raw number.
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), raw);
    // Close returns an empty error on success and leaves the wrapper empty.
    EXPECT_FALSE(b.Close());
    EXPECT_FALSE(b);
    // F_GETFD on a closed number fails with -1, showing the descriptor was really closed.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "the descriptor should be closed";
    EXPECT_FALSE(b.Close()) << "closing nothing is no error";
}

} // namespace
} // namespace files
