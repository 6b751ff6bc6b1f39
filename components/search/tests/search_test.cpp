/*
 * Tests Search against a fake drive layout. SearchWalk writes a small tree of drive folders under
 * the temporary root and builds a Search whose Environment maps the letters c, d, n and x to the
 * folders c, ram, share and broken; it runs inline unless a test turns that off. Each test starts
 * a search with a '|'-separated list of entries and checks the result: the document, read through
 * Folders (one line per d) and EventsOf, and also the counts, the raised events and the reports in
 * the error log. Tests that run off-line install a FakeClockLoop and drain it with RunUntilIdle
 * before reading the last StatusUpdate document.
 */
#include "searchfixture.h"

#include "foldersnapshots_p.h"

#include "brcLocator/search.h"
#include "files/filedescriptor.h"
#include "logger/eventlogger.h"
#include "testsupport/xmltext.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

namespace brcLocator {
namespace {

using testsupport::LoadedXml;

using fixture::EventRecorder;
using fixture::EventsOf;
using fixture::SearchTest;

// "d_text: f_text f_text" for every d of the document, in document order.
std::vector<std::string> Folders(const xml::Document &doc)
{
    std::vector<std::string> out;
    for (const auto &d : doc.SelectNodes("//d")) {
        // Each line starts with the parent m's m_text, so a d with d_text '\Games\' under the m
        // 'C:' reads 'C:\Games\:' followed by its f_text values; any missing attribute shows as
        // '?'.
        std::string line = d.ParentNode().GetAttribute("m_text").value_or("?") + d.GetAttribute("d_text").value_or("?") + ":";
        for (const auto &f : d.SelectNodes("f"))
            line += " " + f.GetAttribute("f_text").value_or("?");
        out.push_back(line);
    }
    return out;
}

class SearchWalk : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // The tree mixes cases in its names and holds an empty folder Bar, a nested data folder, a
        // name with an apostrophe, and one file each under ram, share and pub; broken holds only
        // empty folders, and tests add more before they start a search.
        Write("c/Games/Setup.EXE");
        Write("c/Games/readme.txt");
        Folder("c/Games/Bar");
        Write("c/Games/Foo/Foo.exe");
        Write("c/Games/Foo/data/levels.DAT");
        Write("c/Games/It's/x.exe");
        Write("ram/tool.exe");
        Write("share/Age/age.exe");
        Folder("broken/Age/Data");
        Write("pub/Games/pub.exe");
    }

    std::unique_ptr<Search> MakeSearch(SearchEvents *events = nullptr)
    {
        // The mount table from Environment makes ram a tmpfs, share the \\SERVER\share cifs mount
        // and broken a cifs mount that names no server; events may be null when a test does not
        // watch them.
        auto search = std::make_unique<Search>(
            Environment({{'c', "c"}, {'d', "ram"}, {'n', "share"}, {'x', "broken"}}), events);
        // Inline, Start returns the finished document itself instead of raising it later through
        // StatusUpdate.
        search->SetProcessInline(true);
        return search;
    }
};

// Entries in order: a folder on C:, a UNC path, a missing drive, a bare letter on the tmpfs, a
// letter on the share, a letter on the serverless mount, and the empty entry after the trailing
// '|'.
constexpr const char *kFixtureList = "C:\\Games|\\\\SERVER\\share\\Age|Q:\\Nothing|d:|n:\\Age|x:\\Age\\Data|";

TEST_F(SearchWalk, GivesTheDocumentOfDrivesSharesAndMissingPaths)
{
    auto search = MakeSearch();
    search->SetFileTypes("exe|dat");
    // readme.txt is left out by the file types. File names come out lower-cased while folder texts
    // keep their case, and the missing drive and the empty entry become type 2 'could not be
    // found' events.
    const std::string document = search->Start(kFixtureList, "<kst_applicationdata/>");

    EXPECT_EQ(Normalised(document),
              "<brc_searchdata search_start=\"T\" search_end=\"T\" refresh=\"0\">"
              "<c c_id=\"1\" c_name=\"HOST\" c_text=\"HOST\" c_local=\"1\">"
              "<m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"1\" d_name=\"|Games|\" d_text=\"\\Games\\\"><f f_name=\"setup.exe\" f_text=\"setup.exe\"/></d>"
              "<d d_id=\"2\" d_name=\"|Games|Bar|\" d_text=\"\\Games\\Bar\\\"/>"
              "<d d_id=\"3\" d_name=\"|Games|Foo|\" d_text=\"\\Games\\Foo\\\"><f f_name=\"foo.exe\" f_text=\"foo.exe\"/></d>"
              "<d d_id=\"4\" d_name=\"|Games|Foo|data|\" d_text=\"\\Games\\Foo\\data\\\">"
              "<f f_name=\"levels.dat\" f_text=\"levels.dat\"/></d>"
              "<d d_id=\"5\" d_name=\"|Games|It&amp;apos;s|\" d_text=\"\\Games\\It's\\\"><f f_name=\"x.exe\" f_text=\"x.exe\"/></d>"
              "</m></c>"
              "<c c_id=\"2\" c_name=\"SERVER\" c_text=\"SERVER\" c_local=\"0\">"
              "<m m_id=\"2\" m_name=\"share\" m_text=\"share\" m_type=\"4\">"
              "<d d_id=\"6\" d_name=\"|Age|\" d_text=\"\\Age\\\"><f f_name=\"age.exe\" f_text=\"age.exe\"/></d></m></c>"
              "<c c_id=\"3\" c_name=\"HOST\" c_text=\"HOST\" c_local=\"1\">"
              "<m m_id=\"3\" m_name=\"D:\" m_text=\"D:\" m_type=\"6\">"
              "<d d_id=\"7\" d_name=\"|\" d_text=\"\\\"><f f_name=\"tool.exe\" f_text=\"tool.exe\"/></d></m></c>"
              "<c c_id=\"4\" c_name=\"SERVER\" c_text=\"SERVER\" c_local=\"0\">"
              "<m m_id=\"4\" m_name=\"share\" m_text=\"share\" m_type=\"4\">"
              "<d d_id=\"8\" d_name=\"|Age|\" d_text=\"\\Age\\\"><f f_name=\"age.exe\" f_text=\"age.exe\"/></d></m></c>"
              // A network drive whose share cannot be told: its first folder stands in for the share.
              "<c c_id=\"5\" c_name=\"\" c_text=\"\" c_local=\"0\">"
              "<m m_id=\"5\" m_name=\"Age\" m_text=\"Age\" m_type=\"4\"><d d_id=\"9\" d_name=\"|Data|\" d_text=\"\\Data\\\"/></m></c>"
              "<events>"
              "<event type=\"2\"><description>&lt;![CDATA[Path 'Q:\\Nothing' could not be found]]&gt;</description></event>"
              "<event type=\"1\"><description>&lt;![CDATA[The network resource 'X:' could not be accessed]]&gt;</description></event>"
              "<event type=\"2\"><description>&lt;![CDATA[Path '' could not be found]]&gt;</description></event>"
              "</events></brc_searchdata>");
    EXPECT_EQ(search->Status(), JobStatus::Complete);
    // Nine d elements (d_id 1 to 9) and seven f elements: setup, foo, levels, x, age twice and
    // tool.
    EXPECT_EQ(search->FolderCount(), 9);
    EXPECT_EQ(search->FileCount(), 7);

    const auto reports = Reports();
    // Three reports reach the log, as many as there are events in the document; the first two are
    // checked by number, procedure and source.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].number, "0x80040836");
    EXPECT_EQ(reports[0].procedure, "AppSearch");
    EXPECT_EQ(reports[1].number, "0x80040835");
    EXPECT_EQ(reports[1].source, "brcLocator.Search.GetPCFromMapping");
}

TEST_F(SearchWalk, TakesWindowsAndLinuxPathsAlike)
{
    Write("outside/Game/run.exe");
    struct Case {
        std::string entry;
        std::vector<std::string> folders;
    };
    const std::string outside = Path("outside");
    // Expected texts use backslashes, so an absolute path such as '/r/outside' is expected under
    // Z: as 'Z:\r\outside\'.
    std::string outsideText = outside;
    for (auto &c : outsideText)
        if (c == '/')
            c = '\\';
    const Case cases[] = {
        {Path("c/Games/Foo"), {"C:\\Games\\Foo\\: foo.exe", "C:\\Games\\Foo\\data\\: levels.dat"}},
        {Path("c/Games/Foo/Foo.exe"), {"C:\\Games\\Foo\\: foo.exe"}},
        // Found whatever the case; the texts keep the case as written, sub-folders as on disk.
        {"c:/games/FOO/", {"C:\\games\\FOO\\: foo.exe", "C:\\games\\FOO\\data\\: levels.dat"}},
        {"C:\\GAMES\\foo\\FOO.EXE", {"C:\\GAMES\\foo\\: foo.exe"}},
        // A folder outside every drive is on Z:, the root of the Linux tree.
        {outside, {"Z:" + outsideText + "\\:", "Z:" + outsideText + "\\Game\\: run.exe"}},
        {"D:", {"D:\\: tool.exe"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        auto search = MakeSearch();
        search->SetFileTypes("exe|dat");
        // An empty application data string is passed; the test checks only the folders and files.
        const auto doc = LoadedXml(search->Start(c.entry, ""));
        EXPECT_EQ(Folders(doc), c.folders);
    }
}

TEST_F(SearchWalk, FileEntryRaisesOneSearchUpdateWithTheEntryAsWritten)
{
    EventRecorder events;
    auto search = MakeSearch(&events);
    search->SetEnableFeedback(true); // inline still raises no StatusUpdate
    search->SetSearchCounter(true);
    const auto doc = LoadedXml(search->Start("c:\\games\\setup.exe|C:\\Games\\Foo", ""));

    // Totals: Foo and Foo\data are the 2 folders, and setup.exe, foo.exe and levels.dat the 3
    // files. The file entry adds a file but no folder, so the counts run 0 0, 0 1, 1 2, each
    // update taken before its folder is listed.
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "SearchUpdate c:\\games\\setup.exe 2 0 3 0",
                                "SearchUpdate C:\\Games\\Foo\\ 2 0 3 1",
                                "SearchUpdate C:\\Games\\Foo\\data\\ 2 1 3 2",
                            }));
    EXPECT_EQ(Folders(doc), (std::vector<std::string>{"C:\\games\\: setup.exe", "C:\\Games\\Foo\\: foo.exe",
                                                      "C:\\Games\\Foo\\data\\: levels.dat"}));
}

TEST_F(SearchWalk, CountsTotalsAndHonoursSubFolders)
{
    struct Case {
        bool counter, subFolders;
        int32_t totalFolders, totalFiles, folderCount, fileCount;
    };
    // C:\Games holds 5 folders and 5 files, 2 of them at its top; the totals count the whole
    // tree either way.
    const Case cases[] = {
        {true, true, 5, 5, 5, 5},
        {true, false, 5, 5, 1, 2},
        {false, true, -1, -1, 5, 5},
        {false, false, -1, -1, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "counter " << c.counter << " subFolders " << c.subFolders);
        EventRecorder events;
        auto search = MakeSearch(&events);
        // Off-line with feedback off, only the two StatusUpdate lines are raised, at Processing
        // (2) and Complete (3).
        search->SetProcessInline(false);
        search->SetEnableFeedback(false);
        search->SetSearchCounter(c.counter);
        search->SetSubFolders(c.subFolders);
        fixture::FakeClockLoop loop;
        search->Start("C:\\Games", "");
        loop.Loop().RunUntilIdle();
        // With the counter off the totals are -1. The line fields are status, total folders,
        // folder count, total files and file count, so counter on without sub-folders expects
        // 'StatusUpdate 3 5 1 5 2'.
        const std::string totals = " " + std::to_string(c.totalFolders) + " ";
        EXPECT_EQ(events.lines, (std::vector<std::string>{
                                    "StatusUpdate 2" + totals + "0 " + std::to_string(c.totalFiles) + " 0",
                                    "StatusUpdate 3" + totals + std::to_string(c.folderCount) + " " +
                                        std::to_string(c.totalFiles) + " " + std::to_string(c.fileCount),
                                }));
        EXPECT_EQ(search->FolderCount(), c.folderCount);
        EXPECT_EQ(search->FileCount(), c.fileCount);
        EXPECT_EQ(LoadedXml(events.documents.back()).SelectNodes("//d").size(), size_t(c.folderCount));
    }
}

// The walk takes the names the counting pass read only for folders unchanged since: a folder renamed
// and a file added between the count and the walk are walked as they are then.
TEST_F(SearchWalk, WalksTheTreeAsItIsAfterTheCount)
{
    // The count keeps only folders that changed before it started; let the clock of file times
    // move past the fixture's.
    struct stat newest {};
    ASSERT_EQ(::stat(Path("c/Games/Foo").c_str(), &newest), 0);
    // Spins until the coarse real-time clock reads later than Foo's change time, comparing seconds
    // and then nanoseconds through tie; it also stops if clock_gettime fails.
    for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                         std::tie(now.tv_sec, now.tv_nsec) <= std::tie(newest.st_ctim.tv_sec, newest.st_ctim.tv_nsec);)
        ;
    EventRecorder events;
    events.onStatus = [&](JobStatus status) {
        if (status != JobStatus::Processing)
            return;
        // Runs at the Processing StatusUpdate, after the totals were counted and before the walk.
        // The rename changes Foo's entries and the new file changes Bar's, so the walk must list
        // both folders again.
        std::filesystem::rename(Path("c/Games/Foo/data"), Path("c/Games/Foo/Maps"));
        Write("c/Games/Bar/new.exe");
    };
    auto search = MakeSearch(&events);
    search->SetProcessInline(false);
    search->SetSearchCounter(true);
    fixture::FakeClockLoop loop;
    search->Start("C:\\Games", "");
    loop.Loop().RunUntilIdle();
    // readme.txt appears because no file types are set here, and Maps and new.exe appear though
    // the count never saw them.
    EXPECT_EQ(Folders(LoadedXml(events.documents.back())),
              (std::vector<std::string>{"C:\\Games\\: readme.txt setup.exe", "C:\\Games\\Bar\\: new.exe",
                                        "C:\\Games\\Foo\\: foo.exe", "C:\\Games\\Foo\\Maps\\: levels.dat",
                                        "C:\\Games\\It's\\: x.exe"}));
    EXPECT_EQ(events.lines.front(), "StatusUpdate 2 5 0 5 0") << "the totals counted before";
}

// The count's names serve the walk only while the folder's change time is the one read with them,
// and that was before the count began (a later change in the same tick could keep the time).
TEST(FolderSnapshots, GiveBackOnlyFoldersUnchangedSinceBeforeTheCount)
{
    const files::FolderIdentity folder{1, 42};
    struct Case {
        const char *what;
        timespec changed, now;
        files::FolderIdentity asked;
        bool found;
    };
    // Begin marks the count's start at second 100. A folder kept with change time 99.5 is found
    // only when asked with the same identity and that same change time.
    const Case cases[] = {
        {"unchanged", {99, 5}, {99, 5}, folder, true},
        {"changed since", {99, 5}, {100, 1}, folder, false},
        {"another folder", {99, 5}, {99, 5}, {2, 42}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FolderSnapshots snapshots;
        snapshots.Begin({100, 0});
        FolderNames names;
        // The explicit length keeps the trailing NUL, six bytes in all.
        names.files = std::string("a.exe\0", 6);
        // A copy is taken because names is moved into Keep on the next line.
        const std::string files = names.files;
        snapshots.Keep({folder, c.changed}, std::move(names));
        const FolderNames *found = snapshots.Find({c.asked, c.now});
        EXPECT_EQ(found != nullptr, c.found);
        EXPECT_EQ(found ? found->files : "", c.found ? files : "");
    }
    FolderSnapshots snapshots;
    snapshots.Begin({100, 0});
    // A change time equal to Begin's time is not strictly before the count, so nothing is given
    // back.
    snapshots.Keep({folder, {100, 0}}, FolderNames());
    EXPECT_EQ(snapshots.Find({folder, {100, 0}}), nullptr) << "changed in the tick the count began";
}

TEST_F(SearchWalk, WalksEachRealFolderOnceThroughLinkLoops)
{
    Write("c/Loop/a.exe");
    Write("c/Loop/sub/b.exe");
    // back leads from sub to Loop and self to Loop itself; following either would revisit a folder
    // already walked.
    std::filesystem::create_directory_symlink("..", Path("c/Loop/sub/back"));
    std::filesystem::create_directory_symlink(".", Path("c/Loop/self"));
    auto search = MakeSearch();
    search->SetSearchCounter(true);
    const auto doc = LoadedXml(search->Start("C:\\Loop", ""));

    EXPECT_EQ(Folders(doc), (std::vector<std::string>{"C:\\Loop\\: a.exe", "C:\\Loop\\sub\\: b.exe"}));
    EXPECT_EQ(search->FolderCount(), 2);
    // The loops raise no event: the links are passed over without a warning.
    EXPECT_TRUE(EventsOf(doc.AsNode(), "//event").empty());
}

TEST_F(SearchWalk, WarnsAboutAnUnreadableFolderAndGoesOn)
{
    const std::string locked = Folder("c/Games/Bar/Locked");
    Write("c/Games/Bar/Locked/hidden.exe");
    // Without any permission the folder can be entered in the walk but its listing fails.
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    const std::vector<std::string> expectedFolders{"C:\\Games\\Bar\\:", "C:\\Games\\Bar\\Locked\\:",
                                                   "C:\\Games\\Foo\\: foo.exe", "C:\\Games\\Foo\\data\\:"};
    const std::vector<std::pair<std::string, std::string>> expectedEvents{
        {"2", "Folder 'C:\\Games\\Bar\\Locked\\' could not be read"}};
    // The locked folder is entered but not listed: three folders.
    const auto walk = [&] {
        auto search = MakeSearch();
        search->SetFileTypes("exe");
        const auto doc = LoadedXml(search->Start("C:\\Games\\Bar|C:\\Games\\Foo", ""));
        return std::tuple(Folders(doc), EventsOf(doc.AsNode(), "//event"), search->FolderCount());
    };

    // When the folder still reads, the process is privileged, and the walk is checked in a child
    // process instead.
    if (::access(locked.c_str(), R_OK) != 0) {
        EXPECT_EQ(walk(), std::tuple(expectedFolders, expectedEvents, 3));
        return;
    }
    // Permissions do not stop root: walk as an unprivileged user in a child process instead.
    std::filesystem::permissions(Path(""), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    // The child exits with 2 if it cannot drop its group and user, and with 1 if the walk's
    // folders, events or count differ.
    EXPECT_EXIT(
        {
            constexpr uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                std::_Exit(2);
            std::_Exit(walk() == std::tuple(expectedFolders, expectedEvents, 3) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SearchWalk, FindsEveryFileOfAChainDeeperThanAnyPathLength)
{
    // 300 levels of 16-byte names: paths of 4,800 bytes, beyond PATH_MAX. Each level holds a file,
    // the next level and, after it, a leaf folder with a file, so the walk also comes back up
    // through folders that it let go of on the way down.
    constexpr int kDepth = 300;
    const std::string top = Folder("c/Deep");
    const auto name = [](const char *stem, int level) {
        char text[32];
        std::snprintf(text, sizeof text, "%s-%03d", stem, level);
        return std::string(text);
    };
    {
        // Building the chain with openat and mkdirat on the open level never forms a full path, so
        // no call meets the PATH_MAX limit.
        files::FileDescriptor level(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < kDepth; ++i) {
            ASSERT_TRUE(level) << i;
            const std::string leaf = name("zz-leaf-folder", i);
            ASSERT_EQ(::mkdirat(level.Get(), leaf.c_str(), 0755), 0);
            // Each level gets file-NNN.exe and leaf.exe inside its zz-leaf-folder, both created
            // empty.
            for (const std::string &file : {name("file", i) + ".exe", leaf + "/leaf.exe"})
                ASSERT_TRUE(files::FileDescriptor(::openat(level.Get(), file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)));
            const std::string next = name("chain-level", i);
            ASSERT_EQ(::mkdirat(level.Get(), next.c_str(), 0755), 0);
            level = files::FileDescriptor(::openat(level.Get(), next.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }

    EventRecorder events;
    auto search = MakeSearch(&events);
    search->SetProcessInline(false);
    search->SetSearchCounter(true);
    search->SetFileTypes("exe");
    fixture::FakeClockLoop loop;
    search->Start("C:\\Deep", "");
    loop.Loop().RunUntilIdle();
    // The tree cannot be removed by path: rm goes down folder by folder.
    EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);

    ASSERT_FALSE(events.documents.empty());
    // 601 folders are Deep, 300 chain levels and 300 leaf folders; the 600 files are two per
    // level, and the counter's totals match the walk.
    EXPECT_EQ(events.lines.back(), "StatusUpdate 3 601 601 600 600");
    const auto doc = LoadedXml(events.documents.back());
    EXPECT_EQ(doc.SelectNodes("//f").size(), size_t(600));
    EXPECT_TRUE(EventsOf(doc.AsNode(), "//event").empty());
    std::string deepest = "\\Deep\\";
    // The deepest leaf, zz-leaf-folder-299, sits in chain-level-298, so the text takes levels 000
    // to 298: 6 + 299 × 16 = 4790 bytes.
    for (int i = 0; i < kDepth - 1; ++i)
        deepest += name("chain-level", i) + "\\";
    const auto d = doc.SelectNodes("//d[@d_text='" + deepest + "zz-leaf-folder-299\\']");
    ASSERT_EQ(d.size(), size_t(1));
    EXPECT_GT(deepest.size(), size_t(PATH_MAX));
    EXPECT_EQ(d[0].SelectNodes("f").size(), size_t(1));
}

TEST_F(SearchWalk, MovesTheFirstLocalComputerToTheFront)
{
    auto search = MakeSearch();
    const auto doc = LoadedXml(search->Start("\\\\SERVER\\share|Q:\\gone|C:\\Games\\Bar|D:", ""));
    std::vector<std::string> order;
    for (const auto &child : doc.DocumentElement().ChildNodes())
        order.push_back(child.NodeName() + child.GetAttribute("c_id").value_or(""));
    // The first local computer, C: (c2), goes in front of the share (c1); the second local
    // computer, D: (c3), keeps its place, and events stay last.
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c1", "c3", "events"}));
}

TEST_F(SearchWalk, FilesAShareOfThisComputerAsLocal)
{
    auto search = MakeSearch();
    const auto doc = LoadedXml(search->Start("\\\\" + GetLocalName() + "\\pub\\Games", ""));
    const xml::Node computer = doc.SelectSingleNode("//c");
    // The computer's text is the local name upper-cased byte by byte.
    std::string upper = GetLocalName();
    for (auto &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(computer.GetAttribute("c_text"), upper);
    EXPECT_EQ(computer.GetAttribute("c_local"), "1");
    // The share name pub stands as the m, so the folder line reads from it.
    EXPECT_EQ(Folders(doc), (std::vector<std::string>{"pub\\Games\\: pub.exe"}));
}

TEST_F(SearchWalk, BadSearchListsGiveWarningsNotPartialResults)
{
    struct Case {
        std::string list;
        std::vector<std::pair<std::string, std::string>> events;
    };
    const Case cases[] = {
        {"|", {{"2", "Path '' could not be found"}, {"2", "Path '' could not be found"}}},
        {"Games\\relative", {{"2", "Path 'Games\\relative' could not be found"}}},
        {"\\\\NOBODY\\share", {{"2", "Path '\\\\NOBODY\\share' could not be found"}}},
        {"Q:\\", {{"2", "Path 'Q:\\' could not be found"}}}, // a drive letter with no folder
        {std::string("C:\\Games\0x", 10), {{"2", "Path 'C:\\Games\xEF\xBF\xBDx' could not be found"}}}, // shown as U+FFFD
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        auto search = MakeSearch();
        const auto doc = LoadedXml(search->Start(c.list, ""));
        // None of the bad entries yields a c, and the job still ends Complete.
        EXPECT_EQ(doc.SelectNodes("//c").size(), 0u);
        EXPECT_EQ(EventsOf(doc.AsNode(), "//event"), c.events);
        EXPECT_EQ(search->Status(), JobStatus::Complete);
    }
}

TEST_F(SearchWalk, MalformedApplicationDataIsReported)
{
    auto search = MakeSearch();
    search->SetAutoFileTypes(true);
    const auto doc = LoadedXml(search->Start("C:\\Games\\Foo", "<kst_applicationdata><a>"));
    const auto events = EventsOf(doc.AsNode(), "//event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "1");
    EXPECT_TRUE(events[0].second.starts_with("The application data could not be read: ")) << events[0].second;
    // With auto file types on and the data unreadable, no file is listed, though C:\Games\Foo
    // holds Foo.exe.
    EXPECT_EQ(doc.SelectNodes("//f").size(), 0u);
}

TEST(LowerCase, FoldsAsciiAndLatinOneLettersOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SETUP.EXE", "setup.exe"}, {"Café ÉTÉ", "café été"}, {"×÷ÞØ", "×÷þø"}, // × and ÷ have no case
        {"ΑΒΓ", "ΑΒΓ"},             {"", ""},                 {"It's", "it's"},
    };
    // Only ASCII and Latin-1 capitals fold; Greek letters are kept, and the empty string stays
    // empty.
    for (const auto &[text, lower] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LowerCase(text), lower);
    }
}

} // namespace
} // namespace brcLocator
