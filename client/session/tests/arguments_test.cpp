#include "session/arguments.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace session {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFields = {"42", "7", "http://h/f.exe", "/p/f.exe", "Game", "h", "Server", "patch", "0"};

TEST(Arguments, SplitsAtEveryBar)
{
    const struct {
        const char *text;
        std::vector<std::string> fields;
    } cases[] = {
        {"", {""}},
        {"a|b", {"a", "b"}},
        {"a||b|", {"a", "", "b", ""}},
        {"|||||||", std::vector<std::string>(8)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitArguments(c.text), c.fields);
    }
}

TEST(Arguments, JoinRefusesWhatWouldChangeTheFieldCount)
{
    EXPECT_EQ(SplitArguments(JoinArguments(kFields)), kFields);
    auto withBar = kFields;
    withBar[4] = "Game|Demo";
    EXPECT_THROW(JoinArguments(withBar), std::invalid_argument);
    auto withBreak = kFields;
    withBreak[6] = "Server\nX";
    EXPECT_THROW(JoinArguments(withBreak), std::invalid_argument);
    EXPECT_THROW(JoinArguments({"1", "2"}), std::invalid_argument);
}

TEST(Arguments, FileIsPrivateAndReadBack)
{
    const testsupport::TempDir temp("ksdownload-args");
    const fs::path folder = temp / "run/kestrune";
    const fs::path path = WriteArgumentFile(kFields, folder);

    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const ArgumentText read = ReadArgumentFile(path);
    EXPECT_EQ(read.refusal, "");
    EXPECT_EQ(SplitArguments(read.text), kFields);
    // The same download writes the same file again.
    EXPECT_EQ(WriteArgumentFile(kFields, folder), path);
}

TEST(Arguments, FilesOthersCouldReadOrThatAreNotFilesAreRefused)
{
    const testsupport::TempDir temp("ksdownload-args");
    const fs::path good = WriteArgumentFile(kFields, temp / "a");
    const std::string groupReadable = temp.Write("group", JoinArguments(kFields));
    ::chmod(groupReadable.c_str(), 0640);
    const std::string worldWritable = temp.Write("world", JoinArguments(kFields));
    ::chmod(worldWritable.c_str(), 0602);
    fs::create_symlink(good, temp / "link");

    const struct {
        std::string path;
        const char *says;
    } cases[] = {
        {groupReadable, "may be read by other users"},
        {worldWritable, "may be read by other users"},
        {temp / "link", "is a link"},
        {temp / "missing", "cannot be read"},
        {temp.Path(), "is not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ArgumentText read = ReadArgumentFile(c.path);
        EXPECT_TRUE(read.text.empty());
        EXPECT_NE(read.refusal.find(c.says), std::string::npos) << read.refusal;
    }
}

TEST(Arguments, FolderOthersCanReadIsRefusedForWriting)
{
    const testsupport::TempDir temp("ksdownload-args");
    const std::string open = temp.Folder("open");
    ::chmod(open.c_str(), 0755);
    EXPECT_THROW(WriteArgumentFile(kFields, open), std::system_error);
}

} // namespace
} // namespace session
