/*
 * Table-driven tests of the transfer helpers, where each loop runs one case under SCOPED_TRACE so
 * a failure names its input. ExtractFilename and PartialPath decide where a partial download
 * lives, ValidHeader and ParseContentRange judge the answer to a ranged request, and
 * ParseHttpDate, ImfFixdate and ValidatorOf choose what is sent back in If-Range. WriteValidator
 * stores that choice beside the partial file and ReadValidator reads it back for the next attempt,
 * so the two must agree on the "Name: value" line format. DiskFreeSpace is checked on a path whose
 * folder is absent.
 */
#include "general_p.h"

#include "qvxTransfer/http.h"

#include "com/error.h"
#include "testsupport/smalldisk.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qvxTransfer {
namespace {

// When a "/" is present it decides, even if a backslash follows it; a backslash is used only when
// there is no "/"; a bare name or an empty string yields "", not the name itself.
TEST(ExtractFilename, TakesTextAfterTheLastSeparator)
{
    struct Case {
        const char *path;
        const char *expected;
    };
    constexpr Case cases[] = {
        {"http://host/files/fix.exe", "fix.exe"},
        {"http://host/files/", ""},
        {"C:\\Patches\\fix.exe", "fix.exe"},
        {"http://host/a\\b.exe", "a\\b.exe"}, // "/" wins over "\"
        {"fix.exe", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilename(c.path), c.expected);
    }
}

TEST(PartialPath, ReplacesTheNameOrUsesTheTempFolder)
{
    struct Case {
        const char *destination;
        const char *fileName;
        const char *tempFolder;
        const char *prefix;
        const char *suffix;
        const char *expected;
    };
    // With no temp folder the destination's folder is kept and only its last component is
    // rewritten, every fileName in it becoming prefix + fileName + suffix; so "old-fix.exe" with
    // "_" and ".ksd" gives "old-_fix.exe.ksd". A temp folder, with or without a trailing "/",
    // replaces the folder. If fileName is not in the last component, the destination comes back
    // unchanged, which would make the partial path the destination itself.
    constexpr Case cases[] = {
        {"/data/patches/fix.exe", "fix.exe", "", "qvx_tmp_", ".tmp", "/data/patches/qvx_tmp_fix.exe.tmp"},
        {"/data/patches/fix.exe", "fix.exe", "/tmp/parts", "qvx_tmp_", ".tmp", "/tmp/parts/qvx_tmp_fix.exe.tmp"},
        {"/data/patches/fix.exe", "fix.exe", "/tmp/parts/", "_", ".ksd", "/tmp/parts/_fix.exe.ksd"},
        {"/data/patches/other.exe", "fix.exe", "", "qvx_tmp_", ".tmp", "/data/patches/other.exe"},
        {"/data/patches/old-fix.exe", "fix.exe", "", "_", ".ksd", "/data/patches/old-_fix.exe.ksd"},
        {"/data/ab/abab", "ab", "", "<", ">", "/data/ab/<ab><ab>"}, // every occurrence, in the file name only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(PartialPath(c.destination, c.fileName, c.tempFolder, c.prefix, c.suffix), c.expected);
    }
}

TEST(ValidHeader, AcceptsOnlyPartialContent)
{
    struct Case {
        int32_t status;
        const char *block;
        const char *expected;
    };
    // Only 206 passes; a 200 means the Range was ignored and the whole file is coming. Unknown
    // codes quote the status line up to "\n", keeping its "\r"; the 416 block, which has no
    // "\r\n", is quoted as "<nothing>".
    constexpr Case cases[] = {
        {206, "HTTP/1.1 206 Partial Content\r\n\r\n", ""},
        {200, "HTTP/1.1 200 OK\r\n\r\n", "The server is unable to resume this download"},
        {204, "HTTP/1.1 204 No Content\r\n\r\n", "Nothing to download - no content found"},
        {401, "HTTP/1.1 401 Unauthorized\r\n\r\n", "Authorization failed"},
        {404, "HTTP/1.1 404 Not Found\r\n\r\n", "The requested link was not found"},
        {500, "HTTP/1.1 500 Internal Server Error\r\nServer: x\r\n\r\n",
         "The server returned the following response:\r\n\r\nHTTP/1.1 500 Internal Server Error\r"},
        {416, "HTTP/1.1 416 Range Not Satisfiable\n", "The server returned the following response:\r\n\r\n<nothing>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ValidHeader(c.status, c.block), c.expected);
    }
}

TEST(ParseContentRange, ReadsFirstLastAndCompleteLength)
{
    struct Case {
        const char *value;
        std::optional<int64_t> first, last, complete; // first empty: not understood
    };
    const Case cases[] = {
        {"bytes 40-99/100", 40, 99, 100},
        // Regression: the unit was read in lower case only (RFC 9110: case-insensitive).
        {"Bytes 40-99/100", 40, 99, 100},
        {"BYTES 0-99/*", 0, 99, std::nullopt},
        {"bytes 0-99/*", 0, 99, std::nullopt},
        {"bytes 0-4294967296/4294967297", 0, 4294967296, 4294967297},
        {"bytes */100", {}, {}, {}},
        {"bytes 50-40/100", {}, {}, {}},
        {"bytes 0-99/99", {}, {}, {}},
        {"bytes 0-99/", {}, {}, {}},
        {"bytes 0-99", {}, {}, {}},
        {"items 1-2/3", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto range = ParseContentRange(c.value);
        // Comparing presence first, as an ASSERT, stops the case before c.first is dereferenced
        // for an input that is meant to be refused.
        ASSERT_EQ(range.has_value(), c.first.has_value());
        if (!range)
            continue;
        EXPECT_EQ(range->first, *c.first);
        EXPECT_EQ(range->last, *c.last);
        EXPECT_EQ(range->complete, c.complete);
    }
}

TEST(ParseHttpDate, ReadsTheThreeFormsAndNothingElse)
{
    struct Case {
        const char *text;
        std::optional<int64_t> seconds;
    };
    // The IMF-fixdate, RFC 850 and asctime forms all give 784111777 seconds; spaces around the
    // text are trimmed, 29 Feb 2024 is a real day, while 31 Nov, hour 24, a missing "GMT" or
    // trailing words yield nothing.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {" Tue, 14 Nov 2023 22:13:20 GMT ", 1700000000},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
        {"Fri, 31 Nov 2023 00:00:00 GMT", std::nullopt}, // no such day
        {"Tue, 14 Nov 2023 24:00:00 GMT", std::nullopt},
        {"Tue, 14 Nov 2023 22:13:20", std::nullopt}, // not said to be GMT
        {"Tue, 14 Nov 2023 22:13:20 GMT trailing", std::nullopt},
        {"Tue, 14 Xyz 2023 22:13:20 GMT", std::nullopt},
        {"1700000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHttpDate(c.text), c.seconds);
    }
}

TEST(ValidatorOf, TakesOnlyWhatNamesOneExactVersion)
{
    const std::optional<std::string> none;
    const std::string date = "Tue, 14 Nov 2023 22:13:20 GMT";
    struct Case {
        const char *name;
        std::optional<std::string> etag, lastModified, date;
        std::optional<Validator> expected;
    };
    // A strong ETag wins whatever the dates. A Last-Modified counts only when it is readable and
    // earlier than the answer's Date, e.g. 22:13:19 against 22:13:20; the same second, a later
    // one, or no Date gives nothing. A weak ETag rules out the date too, an empty ETag counts as
    // none, and an accepted date is rewritten in IMF-fixdate form.
    const Case cases[] = {
        {"strong ETag", "\"v1\"", date, date, Validator{"ETag", "\"v1\""}},
        {"strong ETag without a date", "\"v1\"", none, none, Validator{"ETag", "\"v1\""}},
        {"date a second before the answer", none, "Tue, 14 Nov 2023 22:13:19 GMT", date,
         Validator{"Last-Modified", "Tue, 14 Nov 2023 22:13:19 GMT"}},
        // Regression: a date within the answer's own second was sent as If-Range, and a file changed
        // again in that second was continued as a mix of both versions.
        {"date in the answer's second", none, date, date, std::nullopt},
        {"date after the answer", none, "Tue, 14 Nov 2023 22:13:21 GMT", date, std::nullopt},
        {"date without the answer's", none, "Tue, 14 Nov 2023 22:13:19 GMT", none, std::nullopt},
        {"date unreadable", none, "yesterday", date, std::nullopt},
        // Regression: beside a weak ETag, the date was sent as If-Range.
        {"weak ETag beside an old date", "W/\"v1\"", "Mon, 13 Nov 2023 22:13:20 GMT", date, std::nullopt},
        {"empty ETag", "", "Mon, 13 Nov 2023 22:13:20 GMT", date,
         Validator{"Last-Modified", "Mon, 13 Nov 2023 22:13:20 GMT"}},
        // Regression: a date in an obsolete form went back in If-Range as it came, where a sender
        // must use the IMF-fixdate form.
        {"date in the RFC 850 form", none, "Monday, 13-Nov-23 22:13:20 GMT", date,
         Validator{"Last-Modified", "Mon, 13 Nov 2023 22:13:20 GMT"}},
        {"date in the asctime form", none, "Mon Nov  6 08:49:37 1994", date,
         Validator{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
        {"nothing", none, none, date, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidatorOf(c.etag, c.lastModified, c.date), c.expected);
    }
}

TEST(ImfFixdate, WritesTheOneFormASenderUses)
{
    // The same instants ParseHttpDate reads, so formatting and parsing round-trip; 0 is the Unix
    // epoch.
    EXPECT_EQ(ImfFixdate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ImfFixdate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(ImfFixdate(1709164800), "Thu, 29 Feb 2024 00:00:00 GMT");
}

// A validator kept beside a partial file: what it sends back in If-Range.
TEST(ReadValidator, GivesBackWhatCanBeSentOrNothing)
{
    // The process id in the name keeps test processes that run at once from sharing one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qvxTransfer-validator-" + std::to_string(::getpid()))).string();
    struct Case {
        const char *text;
        std::optional<Validator> expected;
    };
    // An unreadable date, a name other than ETag or Last-Modified, or an empty file gives nothing
    // to send; an obsolete date form comes back as IMF-fixdate.
    const Case cases[] = {
        {"ETag: \"v1\"\n", Validator{"ETag", "\"v1\""}},
        {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\n", Validator{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
        {"Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT\n",
         Validator{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
        {"Last-Modified: yesterday\n", std::nullopt},
        {"Range: bytes=0-\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        {
            // The ofstream is a temporary that closes at the end of the statement, so the text is
            // on disk before ReadValidator opens the file.
            std::ofstream(path, std::ios::trunc) << c.text;
        }
        EXPECT_EQ(ReadValidator(path), c.expected);
    }
    std::filesystem::remove(path);
}

// Regression: a validator that could not be written on a full disk was raised as some failure, so
// the data update kept the partial file on the full disk and did not say the disk was full.
TEST(WriteValidator, OnAFullDiskSaysTheDiskIsFull)
{
    const testsupport::TempDir temp("qvxTransfer");
    // A 64 KiB file system under the temp folder; the test is skipped where one cannot be made.
    testsupport::SmallDisk disk(temp.Path(), 64 * 1024);
    if (!disk.Made())
        GTEST_SKIP() << disk.Failure();
    // Filling exactly the free space leaves zero bytes, asserted next, so the validator write can
    // fail only for lack of space.
    testsupport::TempDir::WriteFile(temp / "filler", std::string(disk.Free(), 'f'));
    ASSERT_EQ(disk.Free(), 0u);
    try {
        WriteValidator(temp / "part.validator", Validator{"ETag", "\"v1\""});
        ADD_FAILURE() << "written on a full disk";
    } catch (const com::Error &e) {
        // The error must carry kDiskFull and the system's own text, so a caller can tell a full
        // disk from other failures.
        EXPECT_EQ(e.Number(), kDiskFull) << e.Description();
        EXPECT_NE(e.Description().find("No space left on device"), std::string::npos) << e.Description();
    }
    // A failed write must not leave a partial validator that a later ReadValidator would pick up.
    EXPECT_FALSE(std::filesystem::exists(temp / "part.validator"));
}

// Regression: the free space was looked up only for paths with a drive letter, so Linux paths never got one.
TEST(DiskFreeSpace, WorksOnLinuxPathsWhoseFolderIsMissing)
{
    const auto tmp = std::filesystem::temp_directory_path().string();
    // The folder does not exist, yet a positive free space is expected, so the lookup must work
    // for a path not yet created.
    const auto free = DiskFreeSpace(tmp + "/no-such-folder/qvx_tmp_fix.exe.tmp");
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
}

} // namespace
} // namespace qvxTransfer
