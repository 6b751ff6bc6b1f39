// The installation's record as a file (runs, lines cut short, the earlier installers' record), and
// the files the installer stores when a write fails for real (a file-size limit in a process of its
// own, testsupport/filesizelimit.h).
#include "setup/installations.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "setup/storedfile.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace installer {
namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

std::string ReadAll(const fs::path &path) { return TempDir::ReadFile(path); }

void WriteFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    TempDir::WriteFile(path, text);
}

std::vector<std::string> Paths(const std::vector<RecordEntry> &entries)
{
    std::vector<std::string> out;
    for (const RecordEntry &entry : entries)
        out.push_back(entry.path);
    return out;
}

struct RecordTest : ::testing::Test {
    testsupport::TempDir root{"record"};
    fs::path registry = fs::path(root.Path()) / "registry";
    std::string folder = root.Path() + "/games/Tesselund";
    fs::path file = RecordFile(registry, folder);
};

TEST_F(RecordTest, RunsFinishedOrNotAndALineCutShort)
{
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> owned, unfinished;
    };
    const std::string head = "folder " + folder + "\n";
    const Case cases[] = {
        {"one finished run", head + "run\nmade a\nshortcut /d/x.desktop\t/g/x\tX\nfinished\n", {"a", "/d/x.desktop"}, {}},
        {"a reinstall killed", head + "run\nmade a\nfinished\nrun\nmade b\n", {"a"}, {"b"}},
        {"a line cut short", head + "run\nmade a\nfinished\nrun\nmade b\nmade c", {"a"}, {"b"}},
        {"an entry named like a mark", head + "run\nmade finished\nmade run\n", {}, {"finished", "run"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.text);
        const std::optional<Record> record = ReadRecord(file);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->folder, folder);
        EXPECT_THAT(Paths(record->Owned()), ::testing::ElementsAreArray(c.owned));
        EXPECT_THAT(Paths(record->Unfinished()), ::testing::ElementsAreArray(c.unfinished));
    }
    // An earlier installer's shortcut line has no icon.
    WriteFile(file, head + "run\nshortcut /d/x.desktop\t/g/x\tX Y\nfinished\n");
    const std::optional<Shortcut> earlier = ReadRecord(file)->Owned().at(0).shortcut;
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->target, "/g/x");
    EXPECT_EQ(earlier->name, "X Y");
    EXPECT_EQ(earlier->icon, "");
    for (const std::string &text : std::vector<std::string>{"run\nmade a\n", "folder relative/path\nrun\n", ""}) {
        WriteFile(file, text);
        EXPECT_FALSE(ReadRecord(file)) << text;
    }
}

TEST_F(RecordTest, ARunTakenBackLeavesTheEarlierRunsByteForByte)
{
    RecordWriter first(registry);
    ASSERT_TRUE(first.Begin(folder));
    ASSERT_TRUE(first.Add("Data"));
    ASSERT_TRUE(first.AddShortcut("/d/Tesselund.desktop", {folder + "/Tesselund", "Tess\tlund", folder + "/t.png"}));
    ASSERT_TRUE(first.Finish());
    const std::string finished = ReadAll(file);
    const std::optional<Shortcut> kept = ReadRecord(file)->Owned().back().shortcut;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, "Tess lund") << "a tab would split the line";
    EXPECT_EQ(kept->icon, folder + "/t.png");

    RecordWriter second(registry);
    ASSERT_TRUE(second.Begin(folder + "/"));
    ASSERT_TRUE(second.Add("Data/new.dat"));
    second.Discard();
    EXPECT_EQ(ReadAll(file), finished);

    // A first run taken back leaves no record at all.
    RecordWriter elsewhere(registry);
    ASSERT_TRUE(elsewhere.Begin(root.Path() + "/other"));
    ASSERT_TRUE(elsewhere.Add("x"));
    elsewhere.Discard();
    EXPECT_FALSE(fs::exists(RecordFile(registry, root.Path() + "/other")));
    EXPECT_FALSE(elsewhere.Add("y")) << "no run under way";
}

// A shortcut's fingerprint rides on a line of its own after the shortcut's, which the build before
// passes over; a record of that build has none.
TEST_F(RecordTest, AShortcutsFingerprintIsKeptAndARecordWithoutOneStillReads)
{
    RecordWriter writer(registry);
    ASSERT_TRUE(writer.Begin(folder));
    ASSERT_TRUE(writer.AddShortcut("/d/a.desktop", {folder + "/a", "A", "icon", Fingerprint("text of a")}));
    ASSERT_TRUE(writer.AddShortcut("/d/b.desktop", {folder + "/b", "B", "icon"}));
    ASSERT_TRUE(writer.Finish());
    const std::string text = ReadAll(file);
    EXPECT_THAT(text, ::testing::HasSubstr("shortcut /d/a.desktop\t" + folder + "/a\tA\ticon\nwrote " +
                                           Fingerprint("text of a") + "\n"));
    const std::vector<RecordEntry> owned = ReadRecord(file)->Owned();
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0].shortcut->fingerprint, Fingerprint("text of a"));
    EXPECT_EQ(owned[0].shortcut->icon, "icon") << "the line of the build before is as it was";
    EXPECT_EQ(owned[1].shortcut->fingerprint, "");
    EXPECT_EQ(ReadRecord(file)->Text(), text) << "kept as read";
    EXPECT_NE(Fingerprint("text of a"), Fingerprint("text of b"));

    // A "wrote" line with no shortcut before it belongs to nothing.
    WriteFile(file, "folder " + folder + "\nrun\nwrote 1\nmade x\nwrote 2\nfinished\n");
    EXPECT_THAT(Paths(ReadRecord(file)->Owned()), ::testing::ElementsAre("x"));
}

// The installation's mark rides on a line of its own, which the build before passes over: made
// with the record, kept by every later run (one taken back too). A record of the build before takes
// one only with a run that finishes: the run carries it until then (its folder's log may carry it
// already), and a run taken back takes it back. The identity line that build wrote is passed over.
TEST_F(RecordTest, TheMarkIsMadeOnceAndKeptAcrossRuns)
{
    RecordWriter writer(registry);
    ASSERT_TRUE(writer.Begin(folder));
    const std::string mark = writer.Mark();
    EXPECT_TRUE(IsInstallationMark(mark)) << mark;
    ASSERT_TRUE(writer.Add("Data/"));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(ReadRecord(file)->mark, mark);

    RecordWriter again(registry);
    ASSERT_TRUE(again.Begin(folder));
    EXPECT_EQ(again.Mark(), mark);
    again.Discard();
    EXPECT_EQ(ReadRecord(file)->mark, mark);

    RecordWriter other(registry);
    ASSERT_TRUE(other.Begin(root.Path() + "/other"));
    EXPECT_NE(other.Mark(), mark) << "each installation has its own";
    other.Discard();

    for (const std::string &line : std::vector<std::string>{"identity 12 345", "mark 0123", "mark " + std::string(32, 'G')}) {
        WriteFile(file, "folder " + folder + "\n" + line + "\nrun\nmade a\nfinished\n");
        const std::optional<Record> record = ReadRecord(file);
        ASSERT_TRUE(record) << line;
        EXPECT_FALSE(record->mark) << line;
        EXPECT_THAT(Paths(record->Owned()), ::testing::ElementsAre("a"));
    }
    const std::string before = "folder " + folder + "\nrun\nmade a\nfinished\n";
    WriteFile(file, before);
    RecordWriter taken(registry);
    ASSERT_TRUE(taken.Begin(folder));
    EXPECT_TRUE(IsInstallationMark(taken.Mark()));
    const std::optional<Record> running = ReadRecord(file);
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->mark);
    EXPECT_EQ(running->PendingMark(), taken.Mark());
    taken.Discard();
    EXPECT_EQ(ReadAll(file), before) << "a run taken back takes its mark back";

    // Killed, and what its take-back could not remove or put back kept: the mark stays with it,
    // and the next run gives the same one and carries the rest on.
    RecordWriter killed(registry);
    ASSERT_TRUE(killed.Begin(folder));
    const std::string temporary = folder + "/.install.log.tmp.0123456789ab";
    ASSERT_TRUE(killed.KeepFoundLog("my notes", 0640));
    ASSERT_TRUE(killed.AddLogWrite("0123456789abcdef-9"));
    ASSERT_TRUE(killed.AddTemporary(temporary));
    ASSERT_TRUE(killed.Add("b"));
    EXPECT_EQ(ReadAll(KeptLogFile(file)), "my notes");
    RecordRun left{{{"b", std::nullopt}}};
    left.temporaries = {temporary};
    left.foundLog = killed.Run().foundLog;
    left.logWrites = {"0123456789abcdef-9"};
    ASSERT_FALSE(KeepFinishedRuns({file, *ReadRecord(file)}, left));
    const std::optional<Record> kept = ReadRecord(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->PendingMark(), killed.Mark());
    ASSERT_TRUE(kept->UnfinishedRun().foundLog);
    EXPECT_EQ(kept->UnfinishedRun().foundLog->mode, 0640u);
    EXPECT_EQ(KeptFoundLog(file, kept->UnfinishedRun()), "my notes");
    EXPECT_THAT(kept->UnfinishedRun().logWrites, ::testing::ElementsAre("0123456789abcdef-9"));
    EXPECT_THAT(kept->UnfinishedRun().temporaries, ::testing::ElementsAre(temporary));
    RecordWriter next(registry);
    ASSERT_TRUE(next.Begin(folder));
    EXPECT_EQ(next.Mark(), killed.Mark());
    ASSERT_TRUE(next.Run().foundLog);
    EXPECT_EQ(next.Run().foundLog->mode, 0640u);
    EXPECT_EQ(KeptFoundLog(file, next.Run()), "my notes") << "the bytes kept are the ones the user had";
    EXPECT_THAT(next.Run().temporaries, ::testing::ElementsAre(temporary));
    ASSERT_TRUE(next.Finish());
    const std::optional<Record> upgraded = ReadRecord(file);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(upgraded->mark, next.Mark());
    EXPECT_FALSE(upgraded->PendingMark());
    EXPECT_FALSE(upgraded->HasUnfinished()) << "the log the run marked is the installation's";
    EXPECT_FALSE(fs::exists(KeptLogFile(file))) << "the found log's bytes go with the finish";
    EXPECT_THAT(Paths(upgraded->Owned()), ::testing::ElementsAre("a", "b"));
}

// The bytes kept of a log a run found are given back only as they were kept: a record of the build
// before kept no fingerprint of them, and its bytes never go back.
TEST_F(RecordTest, TheKeptBytesOfAFoundLogAreGivenOnlyAsKept)
{
    RecordWriter writer(registry);
    ASSERT_TRUE(writer.Begin(folder));
    ASSERT_TRUE(writer.KeepFoundLog("my notes\n", 0640));
    const std::optional<Record> record = ReadRecord(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(KeptFoundLog(file, record->UnfinishedRun()), "my notes\n");
    WriteFile(KeptLogFile(file), "my no");
    EXPECT_FALSE(KeptFoundLog(file, record->UnfinishedRun())) << "cut short";
    WriteFile(KeptLogFile(file), "my notes\n");
    WriteFile(file, "folder " + folder + "\nrun\nfound 0640\n");
    const std::optional<Record> earlier = ReadRecord(file);
    ASSERT_TRUE(earlier && earlier->UnfinishedRun().foundLog);
    EXPECT_EQ(earlier->UnfinishedRun().foundLog->mode, 0640u);
    EXPECT_FALSE(KeptFoundLog(file, earlier->UnfinishedRun())) << "no fingerprint kept";
}

// The installations a run takes over: what the log of one whose record was lost lists is the
// record's from the takeover on, with its mark (a run taken back keeps it); the record of one whose
// game moved here joins only with the run's finish, in the one write that gives the record its mark.
TEST_F(RecordTest, ARunTakesAnInstallationOver)
{
    const std::string lost(32, 'a');
    const std::string moved(32, 'b');
    RecordWriter writer(registry);
    ASSERT_TRUE(writer.Begin(folder));
    ASSERT_TRUE(writer.Add("new"));
    ASSERT_TRUE(writer.TakeOver({{{"old", std::nullopt}}}, lost));
    EXPECT_EQ(writer.Mark(), lost);
    ASSERT_TRUE(writer.Add("newer"));
    EXPECT_THAT(Paths(ReadRecord(file)->Unfinished()), ::testing::ElementsAre("new", "newer"));
    writer.Discard();
    std::optional<Record> record = ReadRecord(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mark, lost);
    EXPECT_THAT(Paths(record->Owned()), ::testing::ElementsAre("old"));
    EXPECT_FALSE(record->HasUnfinished());

    RecordWriter again(registry);
    ASSERT_TRUE(again.Begin(folder));
    ASSERT_TRUE(again.GiveMark(moved));
    ASSERT_TRUE(again.Add("mine"));
    record = ReadRecord(file);
    EXPECT_EQ(record->mark, lost) << "the record's own until the run finishes";
    EXPECT_EQ(record->PendingMark(), moved);
    RecordRun joining{{{"theirs", std::nullopt}}};
    joining.finished = true;
    ASSERT_TRUE(again.Finish({joining}));
    record = ReadRecord(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mark, moved);
    EXPECT_THAT(Paths(record->Owned()), ::testing::ElementsAre("old", "theirs", "mine"));
    EXPECT_FALSE(record->HasUnfinished());
}

// An entry the extraction made as a link is read and written back as one; the build before wrote
// it as any other.
TEST_F(RecordTest, ALinkOfThePackageIsKeptAsOne)
{
    RecordWriter writer(registry);
    ASSERT_TRUE(writer.Begin(folder));
    ASSERT_TRUE(writer.Add("dd", true));
    ASSERT_TRUE(writer.Add("dd/x.txt"));
    ASSERT_TRUE(writer.Finish());
    EXPECT_THAT(ReadAll(file), ::testing::HasSubstr("\nlink dd\nmade dd/x.txt\n"));
    const std::optional<Record> record = ReadRecord(file);
    ASSERT_TRUE(record);
    const std::vector<RecordEntry> owned = record->Owned();
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_TRUE(owned[0].link);
    EXPECT_FALSE(owned[1].link);
    EXPECT_EQ(record->Text(), ReadAll(file)) << "kept as read";
}

// What a take-back could not remove stays a run that never finished; the next run into the folder
// carries it on as its own first entries, so that the installation that finishes owns it and one
// taken back keeps what it could not remove.
TEST_F(RecordTest, ANewRunCarriesOnWhatARunThatNeverFinishedLeft)
{
    const std::string head = "folder " + folder + "\nrun\nmade a\nfinished\n";
    const struct {
        const char *what;
        bool finish;
        RecordRun left; // at the new run's discard
        std::vector<std::string> owned, unfinished;
    } cases[] = {
        {"finished", true, {}, {"a", "Data/", "Data/kept.dat", "new"}, {}},
        {"taken back whole", false, {}, {"a"}, {}},
        {"taken back, a file kept", false, {{{"Data/kept.dat", std::nullopt}}}, {"a"}, {"Data/kept.dat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, head + "run\nmade Data/\nmade Data/kept.dat\n");
        RecordWriter writer(registry);
        ASSERT_TRUE(writer.Begin(folder));
        EXPECT_THAT(Paths(writer.Entries()), ::testing::ElementsAre("Data/", "Data/kept.dat"));
        ASSERT_TRUE(writer.Add("new"));
        if (c.finish) {
            ASSERT_TRUE(writer.Finish());
        } else {
            writer.Discard(c.left);
        }
        const std::optional<Record> record = ReadRecord(file);
        ASSERT_TRUE(record);
        EXPECT_THAT(Paths(record->Owned()), ::testing::ElementsAreArray(c.owned));
        EXPECT_THAT(Paths(record->Unfinished()), ::testing::ElementsAreArray(c.unfinished));
    }
    // A first run taken back with a file it could not remove keeps a record of that file alone.
    const std::string other = root.Path() + "/other";
    RecordWriter first(registry);
    ASSERT_TRUE(first.Begin(other));
    ASSERT_TRUE(first.Add("stuck.dat"));
    first.Discard({{{"stuck.dat", std::nullopt}}});
    const std::optional<Record> kept = ReadRecord(RecordFile(registry, other));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->Installed());
    EXPECT_THAT(Paths(kept->Unfinished()), ::testing::ElementsAre("stuck.dat"));
}

TEST_F(RecordTest, TheEarlierInstallersRecordIsTakenOver)
{
    WriteFile(registry / "Tesselund-install.journal", "folder " + folder + "/\nData\nData/core.dat\nfinished\n");
    const std::vector<StoredRecord> records = ReadRecords(registry);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, file);
    EXPECT_THAT(Paths(records[0].record.Owned()), ::testing::ElementsAre("Data", "Data/core.dat"));
    EXPECT_FALSE(fs::exists(registry / "Tesselund-install.journal"));
}

std::unique_ptr<RecordWriter> &RunUnderWay()
{
    static std::unique_ptr<RecordWriter> writer;
    return writer;
}

// Each writer in a process of its own whose files may not grow beyond `limit` bytes.
// The system's own top folders and the folders above them are no installation's, whatever the
// home; a folder below one is.
TEST(Installations, TheSystemsTopFoldersAreNoGameFolders)
{
    TempDir temp;
    SetupPaths paths;
    paths.registryFolder = fs::path(temp.Path()) / "registry";
    paths.homeFolder = "/nonexistent/kestrune/home";
    const Installations installations(paths);
    const std::pair<const char *, bool> cases[] = {
        {"/", false},          {"/usr", false},         {"/usr/", false},
        {"/etc", false},       {"/tmp", false},         {"/var", false},
        {"/boot", false},      {"/opt", false},         {"/opt/Tesselund", true},
        {"/tmp/Tesselund", true}, {"/usr/local/games/Tesselund", true},
    };
    for (const auto &[folder, allowed] : cases) {
        SCOPED_TRACE(folder);
        const std::optional<FolderRefusal> why = installations.CheckFolder(folder, true);
        EXPECT_EQ(!why, allowed);
        if (why) {
            EXPECT_EQ(why->kind, FolderRefusal::UsersFolder);
        }
    }
}

struct FailingWrite {
    const char *what;
    std::function<fs::path(const fs::path &)> prepare; // the old file, made before the limit
    std::function<bool(const fs::path &)> write;       // true when the writer said it failed
    size_t limit;
};

class WriteThatFails : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(WriteThatFails, IsAnErrorAndLeavesTheOldFileWhole)
{
    const FailingWrite &c = GetParam();
    testsupport::TempDir root{"writes"};
    const fs::path file = c.prepare(root.Path());
    const std::string before = ReadAll(file);
    EXPECT_EQ(testsupport::WithFileSizeLimit(c.limit, [&c, &root] { return c.write(root.Path()) ? "failed" : "done"; }),
              "failed")
        << "the writer must say the write failed";
    EXPECT_EQ(ReadAll(file), before);
    for (const auto &item : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(item.path().filename().string().find(".tmp."), std::string::npos) << item.path();
}

INSTANTIATE_TEST_SUITE_P(
    StoredFiles, WriteThatFails,
    ::testing::Values(
        FailingWrite{"install log",
                     [](const fs::path &at) {
                         WriteFile(at / "game/install.log", "Data\n");
                         return at / "game/install.log";
                     },
                     [](const fs::path &at) {
                         return static_cast<bool>(WriteBelow(at / "game", "install.log", std::string(4096, 'x'), 0644));
                     },
                     1024},
        FailingWrite{"offers state",
                     [](const fs::path &at) {
                         WriteFile(at / "game/addinstf.bin", std::string(16, '\0'));
                         return at / "game/addinstf.bin";
                     },
                     [](const fs::path &at) {
                         return static_cast<bool>(WriteBelow(at / "game", "addinstf.bin", std::string(16, '\1'), 0644));
                     },
                     8},
        FailingWrite{"copy of the uninstaller",
                     [](const fs::path &at) {
                         WriteFile(at / "disk/uninstall", std::string(8192, 'n'));
                         WriteFile(at / "game/uninstall", "old uninstaller");
                         return at / "game/uninstall";
                     },
                     [](const fs::path &at) {
                         return static_cast<bool>(CopyBelow(at / "disk/uninstall", at / "game", "uninstall", 0755));
                     },
                     4096},
        FailingWrite{"menu shortcut",
                     [](const fs::path &at) {
                         WriteFile(at / "applications/Orrindale/Tesselund.desktop", "[Desktop Entry]\nold\n");
                         return at / "applications/Orrindale/Tesselund.desktop";
                     },
                     [](const fs::path &at) {
                         SetupPaths paths;
                         paths.registryFolder = at / "registry";
                         paths.menuFolder = at / "applications";
                         paths.homeFolder = at / "home";
                         return static_cast<bool>(Installations(paths).WriteShortcut(
                             (at / "game").string(), (at / "applications/Orrindale/Tesselund.desktop").string(),
                             std::string(4096, 'x')));
                     },
                     1024},
        FailingWrite{"autostart entry",
                     [](const fs::path &at) {
                         WriteFile(at / "autostart" / kAutostartName, "[Desktop Entry]\nold\n");
                         return at / "autostart" / kAutostartName;
                     },
                     [](const fs::path &at) {
                         return static_cast<bool>(WriteAutostartEntry(at / "autostart", "/disk/" + std::string(2048, 'd')));
                     },
                     1024},
        FailingWrite{"a line of the record",
                     [](const fs::path &at) {
                         // A run under way, which the process of the write goes on with.
                         RunUnderWay() = std::make_unique<RecordWriter>(at / "registry");
                         RunUnderWay()->Begin((at / "game").string());
                         RunUnderWay()->Add("Data");
                         return RecordFile(at / "registry", (at / "game").string());
                     },
                     [](const fs::path &) { return !RunUnderWay()->Add(std::string(2048, 'e')); },
                     1024}),
    [](const ::testing::TestParamInfo<FailingWrite> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
} // namespace installer
