#include "comparefixture.h"
#include "testsupport/elfbuilder.h"
#include "testsupport/pebuilder.h"

#include "brcLocator/compare.h"
#include "fileproperties_p.h"
#include "foundfiles_p.h"

#include "files/pathresolver.h"
#include "files/paths.h"
#include "loop/loop.h"

#include <gtest/gtest.h>

#include <regex>

namespace brcLocator {
namespace {

using fixture::CompareRecorder;
using fixture::CompareTest;

class CompareGameTree : public CompareTest {
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        m_program = testsupport::ProgramWithVersion(1, 2, 3, 4);
        Write("c/Games/Foo/Foo.exe", m_program);
        Write("c/Games/Foo/data/Levels.dat", "LEVELS-1");
        m_searchData = SearchData({{"\\Games\\Foo\\", {"Foo.exe"}}, {"\\Games\\Foo\\data\\", {"Levels.dat"}}});
    }

    // Foo in three versions: 100 matches every test, 101 has another program version and checksum,
    // 102 needs a file of weight that is not there. Bar (a driver) names the same program.
    std::string AppData()
    {
        const std::string date = CreationDate("C:\\Games\\Foo\\Foo.exe");
        std::string checksum = Checksum("LEVELS-1");
        for (char &c : checksum)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "<kst_applicationdata>"
               "<a a_id=\"10\" a_name=\"Foo\" a_cat=\"Action\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
               "<v v_id=\"100\" v_name=\"1.0\" v_seq=\"1\" v_cid=\"7\">"
               "<f f_id=\"1\" f_name=\"Foo.EXE\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"3\">"
               "<p p_type=\"3\" p_weight=\"2\" p_value=\"1.2.3.4\"/>"
               "<p p_type=\"2\" p_weight=\"1\" p_value=\"000" + std::to_string(m_program.size()) + "\"/>"
               "<p p_type=\"4\" p_weight=\"1\" p_value=\"" + date + "\"/></f>"
               "<f f_id=\"2\" f_name=\"levels.dat\" f_relpath=\"Data\" f_fullpath=\"False\" f_weight=\"2\">"
               "<p p_type=\"1\" p_weight=\"3\" p_value=\"" + checksum + "\"/></f>"
               "<f f_id=\"3\" f_name=\"readme.txt\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"0\"/>"
               "</v>"
               "<v v_id=\"101\" v_name=\"1.1\" v_seq=\"2\" v_cid=\"8\">"
               "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"3\">"
               "<p p_type=\"3\" p_weight=\"2\" p_value=\"1.2.3.5\"/></f>"
               "<f f_id=\"2\" f_name=\"levels.dat\" f_relpath=\"data\" f_fullpath=\"False\" f_weight=\"2\">"
               "<p p_type=\"1\" p_weight=\"3\" p_value=\"" + Checksum("LEVELS-2") + "\"/></f>"
               "</v>"
               "<v v_id=\"102\" v_name=\"1.2\" v_seq=\"3\" v_cid=\"9\">"
               "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"3\"/>"
               "<f f_id=\"9\" f_name=\"extra.dll\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\"/>"
               "</v></a>"
               "<a a_id=\"20\" a_name=\"Bar\" a_cat=\"\" a_type=\"5\" a_e_type=\"1\" a_parent=\"0\">"
               "<v v_id=\"200\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
               "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\"/></v></a>"
               "</kst_applicationdata>";
    }

    std::string m_program;
    std::string m_searchData;
};

TEST_F(CompareGameTree, MatchesVersionsByWeightedProperties)
{
    Compare compare(Drives());
    compare.SetProcessInline(true);
    const std::string result = compare.Start(m_searchData, AppData(), "<kst_gamedata/>", kGames);

    EXPECT_EQ(Candidates(result), (std::vector<std::string>{
                                      "C:\\games\\foo\\ 10 100 6 6 3 2 1:4/4/1 2:4/4/1 3:0/0/0",
                                      "C:\\games\\foo\\ 10 101 6 0 2 2 1:2/0/1 2:4/0/1",
                                  }));
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(result));
    const auto a = doc.SelectSingleNode("//a");
    EXPECT_EQ(a.Xml().substr(0, a.Xml().find('>') + 1),
              "<a a_id=\"10\" a_name=\"Foo\" a_cat=\"Action\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">");
    EXPECT_EQ(doc.SelectSingleNode("//v").Xml().substr(0, doc.SelectSingleNode("//v").Xml().find('>') + 1),
              "<v v_id=\"100\" v_name=\"1.0\" v_seq=\"1\" v_max=\"6\" v_act=\"6\" f_max=\"3\" f_act=\"2\" "
              "v_cid=\"7\" v_status=\"current\">");
    EXPECT_EQ(doc.SelectSingleNode("//d").GetAttribute("d_name"), "|games|foo|");
    EXPECT_EQ(compare.Status(), JobStatus::Complete);
    EXPECT_EQ(compare.AppCount(), 1); // the driver's type is not selected
    EXPECT_EQ(compare.MatchCount(), 0); // counted only with feedback
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CompareGameTree, RaisesEventsOnTheTimerRoad)
{
    fixture::FakeClockLoop loop;
    CompareRecorder events;
    Compare compare(Drives(), &events);
    EXPECT_EQ(compare.Start(m_searchData, AppData(), "<kst_gamedata/>", kGames), "");
    EXPECT_EQ(compare.Status(), JobStatus::Timer);
    EXPECT_EQ(compare.Start(m_searchData, AppData(), "<kst_gamedata/>", kGames), ""); // refused
    JobStatus seen = JobStatus::Idle;
    events.onStatus = [&](JobStatus) { seen = compare.Status(); };
    loop.Loop().RunUntilIdle();

    EXPECT_EQ(events.lines, (std::vector<std::string>{"StatusUpdate 2 2 0 0", "MatchUpdate Foo 2 1 0 looking",
                                                      "MatchUpdate Foo 2 1 1 found", "StatusUpdate 3 2 1 1"}));
    EXPECT_EQ(seen, JobStatus::Complete);
    EXPECT_EQ(Candidates(events.documents.back()).size(), 2u);
    EXPECT_EQ(compare.MatchCount(), 1);
}

// Application data handed in shared is the job's until it ends, whatever its holder loads meanwhile.
TEST_F(CompareGameTree, KeepsTheSharedDataItWasGivenUntilTheJobEnds)
{
    fixture::FakeClockLoop loop;
    CompareRecorder events;
    Compare compare(Drives(), &events);
    xml::Document held;
    ASSERT_TRUE(held.LoadKeepingText(AppData()));
    EXPECT_EQ(compare.Start(m_searchData, held.LoadedText(), "<kst_gamedata/>", kGames), "");
    ASSERT_TRUE(held.LoadKeepingText("<kst_applicationdata/>"));
    loop.Loop().RunUntilIdle();

    EXPECT_EQ(compare.Status(), JobStatus::Complete);
    EXPECT_EQ(Candidates(events.documents.back()).size(), 2u);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CompareGameTree, CancelFromAnEventEndsAfterTheApplication)
{
    fixture::FakeClockLoop loop;
    CompareRecorder events;
    Compare compare(Drives(), &events);
    events.onMatch = [&](const std::string &, bool) { compare.Cancel(); };
    compare.Start(m_searchData, AppData(), "<kst_gamedata/>",
                  "<o><s s_a_type=\"*\" s_e_type=\"1\" s_include=\"1\"/></o>");
    loop.Loop().RunUntilIdle();

    EXPECT_EQ(events.lines.back(), "StatusUpdate 255 2 1 1");
    EXPECT_EQ(compare.Status(), JobStatus::Cancelled);
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(events.documents.back()));
    EXPECT_EQ(doc.DocumentElement().GetAttribute("cancelled"), "1");
    // Bar was never looked at; Foo was matched to its end.
    EXPECT_EQ(Candidates(events.documents.back()).size(), 2u);
    compare.SetProcessInline(true);
    EXPECT_NE(compare.Start(m_searchData, AppData(), "<kst_gamedata/>", kGames), ""); // Cancelled admits
}

TEST_F(CompareGameTree, FindsTheSameVersionInTwoFoldersAndOnAShare)
{
    Write("c/Old/Foo/Foo.exe", m_program);
    Write("share/Foo/Foo.exe", m_program);
    std::string data = SearchData({{"\\Games\\Foo\\", {"Foo.exe"}}, {"\\Old\\Foo\\", {"foo.exe"}}});
    const std::string share = "<c c_id=\"2\" c_name=\"SERVER\" c_text=\"SERVER\" c_local=\"0\">"
                              "<m m_id=\"2\" m_name=\"share\" m_text=\"share\" m_type=\"4\">"
                              "<d d_id=\"9\" d_name=\"|Foo|\" d_text=\"\\Foo\\\"><f f_name=\"foo.exe\" f_text=\"foo.exe\"/>"
                              "</d></m></c>";
    data.insert(data.find("</brc_searchdata>"), share);
    const std::string app = "<kst_applicationdata><a a_id=\"10\" a_name=\"Foo\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" "
                            "a_parent=\"0\"><v v_id=\"100\" v_name=\"1.0\" v_seq=\"1\" v_cid=\"7\">"
                            "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
                            "<p p_type=\"3\" p_weight=\"1\" p_value=\"1.2.3.4\"/></f></v></a></kst_applicationdata>";
    Compare compare(Drives());
    compare.SetProcessInline(true);
    EXPECT_EQ(Candidates(compare.Start(data, app, "<installed_apps/>", kGames)),
              (std::vector<std::string>{"C:\\games\\foo\\ 10 100 1 1 1 1 1:1/1/1", "C:\\old\\foo\\ 10 100 1 1 1 1 1:1/1/1",
                                        "share\\foo\\ 10 100 1 1 1 1 1:1/1/1"}));
}

// Fault: a share of this computer (\\HOST\pub) is marked local, and a local file was looked for at
// drive + folder + name, "pub\foo\foo.exe", which is no path at all: such games were never found.
TEST_F(CompareGameTree, FindsFilesOnAShareOfThisComputer)
{
    Write("pub/Foo/Foo.exe", m_program);
    const std::string host = files::FoldCase(GetLocalName());
    const std::string data = "<brc_searchdata refresh=\"0\"><c c_id=\"1\" c_name=\"" + host + "\" c_text=\"" + host +
                             "\" c_local=\"1\"><m m_id=\"1\" m_name=\"pub\" m_text=\"pub\" m_type=\"4\">"
                             "<d d_id=\"1\" d_name=\"|Foo|\" d_text=\"\\Foo\\\"><f f_name=\"foo.exe\" f_text=\"foo.exe\"/>"
                             "</d></m></c></brc_searchdata>";
    const std::string app = "<kst_applicationdata><a a_id=\"10\" a_name=\"Foo\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" "
                            "a_parent=\"0\"><v v_id=\"100\" v_name=\"1.0\" v_seq=\"1\" v_cid=\"7\">"
                            "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
                            "<p p_type=\"3\" p_weight=\"1\" p_value=\"1.2.3.4\"/></f></v></a></kst_applicationdata>";
    Compare compare(Environment({{'c', "c"}}));
    compare.SetProcessInline(true);
    EXPECT_EQ(Candidates(compare.Start(data, app, "<installed_apps/>", kGames)),
              std::vector<std::string>{"pub\\foo\\ 10 100 1 1 1 1 1:1/1/1"});

    xml::Document search;
    ASSERT_TRUE(search.LoadXml(data));
    FoundFiles table;
    FillRecordset(search, table);
    ASSERT_EQ(table.RecordCount(), 1u);
    EXPECT_EQ(table.Filter("foo.exe").front()->FullPath(), "\\\\" + host + "\\pub\\foo\\foo.exe");
}

// Fault: the size test compared 32-bit numbers, so files of 2 GiB or more failed (or wrapped).
TEST_F(CompareGameTree, ComparesSizesOfTwoGibibytesAndMore)
{
    const uint64_t big = (uint64_t{1} << 32) + 1;
    std::filesystem::resize_file(Write("c/Big/huge.pak"), big); // sparse
    const auto app = [](const std::string &size) {
        return "<kst_applicationdata><a a_id=\"1\" a_name=\"Big\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
               "<v v_id=\"1\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
               "<f f_id=\"1\" f_name=\"huge.pak\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
               "<p p_type=\"2\" p_weight=\"1\" p_value=\"" + size + "\"/></f></v></a></kst_applicationdata>";
    };
    const std::string data = SearchData({{"\\Big\\", {"huge.pak"}}});
    struct Case {
        std::string value;
        const char *candidate;
    } cases[] = {
        {std::to_string(big), "C:\\big\\ 1 1 1 1 1 1 1:1/1/1"},
        {"1", "C:\\big\\ 1 1 1 0 1 1 1:1/0/1"}, // the size modulo 2^32
        {"4294967296", "C:\\big\\ 1 1 1 0 1 1 1:1/0/1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Compare compare(Drives());
        compare.SetProcessInline(true);
        EXPECT_EQ(Candidates(compare.Start(data, app(c.value), "<installed_apps/>", kGames)),
                  std::vector<std::string>{c.candidate});
    }
}

// Fault: the version test was made case-sensitive, so a driver whose module says "3.2.6-k" was not
// identified by data that write "3.2.6-K". The checksum and version tests ignore letter case on
// both sides; other letters still differ.
TEST_F(CompareGameTree, TextTestsIgnoreLetterCaseOnBothSides)
{
    using namespace std::string_literals;
    const auto module = [](const std::string &version) {
        const auto bytes = testsupport::BuildModule("license=GPL\0version="s + version + "\0vermagic=6.1.0 SMP\0"s);
        return std::string(bytes.begin(), bytes.end());
    };
    const auto app = [](int type, const std::string &value) {
        return "<kst_applicationdata><a a_id=\"1\" a_name=\"Net\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" "
               "a_parent=\"0\"><v v_id=\"1\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
               "<f f_id=\"1\" f_name=\"e1000e.ko\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
               "<p p_type=\"" + std::to_string(type) + "\" p_weight=\"1\" p_value=\"" + value +
               "\"/></f></v></a></kst_applicationdata>";
    };
    constexpr const char *kFound = "C:\\drivers\\ 1 1 1 1 1 1 1:1/1/1";
    constexpr const char *kNotFound = "C:\\drivers\\ 1 1 1 0 1 1 1:1/0/1";
    struct Case {
        const char *what;
        std::string file; // the module's version
        int type;
        std::string value; // what the data say
        const char *candidate;
    };
    const std::string checksumOfK = Checksum(module("3.2.6-k"));
    std::string upperChecksum = checksumOfK;
    for (char &c : upperChecksum)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"version, data in upper case", "3.2.6-k", 3, "3.2.6-K", kFound},
        {"version, file in upper case", "3.2.6-K", 3, "3.2.6-k", kFound},
        {"version, another letter", "3.2.6-k", 3, "3.2.6-J", kNotFound},
        {"checksum, data in upper case", "3.2.6-k", 1, upperChecksum, kFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Write("c/Drivers/e1000e.ko", module(c.file));
        Compare compare(Drives());
        compare.SetProcessInline(true);
        EXPECT_EQ(Candidates(compare.Start(SearchData({{"\\Drivers\\", {"e1000e.ko"}}}), app(c.type, c.value),
                                           "<installed_apps/>", kGames)),
                  std::vector<std::string>{c.candidate});
    }
}

// Fault: ids from the data were put into query literals, so an apostrophe could change what a
// look-up selects.
TEST_F(CompareGameTree, IdsWithApostrophesSelectOnlyThemselves)
{
    Write("c/Games/It's/It's.exe", "x");
    const std::string app =
        "<kst_applicationdata>"
        "<a a_id=\"7' or '1'='1\" a_name=\"Bad\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
        "<v v_id=\"1\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
        "<f f_id=\"1\" f_name=\"it's.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\"/></v></a>"
        "<a a_id=\"8\" a_name=\"Good\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
        "<v v_id=\"1' or @v_id!='x\" v_name=\"odd\" v_seq=\"1\" v_cid=\"1\">"
        "<f f_id=\"1\" f_name=\"It's.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\"/></v>"
        "<v v_id=\"x\" v_name=\"plain\" v_seq=\"2\" v_cid=\"1\">"
        "<f f_id=\"1\" f_name=\"it's.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"2\"/></v></a>"
        "</kst_applicationdata>";
    Compare compare(Drives());
    compare.SetProcessInline(true);
    EXPECT_EQ(Candidates(compare.Start(SearchData({{"\\Games\\It's\\", {"It's.exe"}}}), app, "<installed_apps/>", kGames)),
              (std::vector<std::string>{"C:\\games\\it's\\ 8 1' or @v_id!='x 1 0 1 1 1:0/0/1",
                                        "C:\\games\\it's\\ 8 x 2 0 1 1 1:0/0/1"}));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u); // the application whose id is no number is left out
    EXPECT_EQ(reports[0].procedure, "MatchApplication");
}

TEST_F(CompareGameTree, LogsAnUnknownPropertyTypeAndCountsItsWeight)
{
    const std::string app = "<kst_applicationdata><a a_id=\"1\" a_name=\"Foo\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" "
                            "a_parent=\"0\"><v v_id=\"1\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
                            "<f f_id=\"1\" f_name=\"foo.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
                            "<p p_type=\"9\" p_weight=\"2\" p_value=\"x\"/>"
                            "<p p_type=\"3\" p_weight=\"1\" p_value=\"1.2.3.4\"/></f></v></a></kst_applicationdata>";
    Compare compare(Drives());
    compare.SetProcessInline(true);
    EXPECT_EQ(Candidates(compare.Start(m_searchData, app, "<installed_apps/>", kGames)),
              std::vector<std::string>{"C:\\games\\foo\\ 1 1 1 0 1 1 1:3/1/1"});
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, "0x80040838");
    EXPECT_EQ(reports[0].description, "Unknown property type: 9");
    EXPECT_EQ(reports[0].source, "brcLocator.Compare.MatchFile");
}

TEST_F(CompareTest, ReadersGiveTheFormsTheDataUse)
{
    Write("c/empty.bin");
    Write("c/a.txt", "a");
    Write("c/k25.txt", "k25");
    Write("c/game.exe", testsupport::ProgramWithVersion(1, 2, 40000, 65535));
    Write("c/truncated.exe", testsupport::ProgramWithVersion(1, 2, 3, 4).substr(0, 300));
    files::FileSystem fileSystem(Drives());
    files::PathResolver resolver(fileSystem);
    CRC crc;
    const auto read = [&](const char *path) { return FileReadings(resolver, path); };
    const std::pair<const char *, const char *> checksums[] = {
        {"C:\\empty.bin", "0"}, {"C:\\A.TXT", "E8B7BE43"}, {"C:\\k25.txt", "6D81"}, // no leading zeros
    };
    for (const auto &[path, checksum] : checksums)
        EXPECT_EQ(read(path).Checksum(crc), checksum) << path;
    EXPECT_EQ(read("C:\\game.exe").Version(), "1.2.40000.65535");
    EXPECT_EQ(read("C:\\truncated.exe").Version(), "");
    EXPECT_EQ(read("C:\\a.txt").Version(), "");
    EXPECT_EQ(read("C:\\a.txt").Size(), 1u);
    EXPECT_EQ(read("C:\\a.txt").Date(), CreationDate("C:\\a.txt"));
    EXPECT_TRUE(Reports().empty());

    // Fault: a file that could not be read had the checksum "0", so it passed for an empty file.
    Folder("c/sub.dat");
    EXPECT_EQ(read("C:\\missing").Checksum(crc), std::nullopt);
    EXPECT_EQ(read("C:\\sub.dat").Checksum(crc), std::nullopt);
    EXPECT_EQ(read("C:\\missing").Size(), std::nullopt);
    EXPECT_EQ(read("C:\\missing").Date(), "1899-12-30 00:00:00");
    EXPECT_EQ(Reports().size(), 4u);
}

// A file is read once for the whole job, but every test that reads it reports what went wrong, as
// each reading made anew did.
TEST_F(CompareTest, ReadingsAreTakenOnceAndTheirFailuresReportedAtEachUse)
{
    files::FileSystem fileSystem(Drives());
    files::PathResolver resolver(fileSystem);
    CRC crc;
    FileReadings missing(resolver, "C:\\gone.txt");
    EXPECT_FALSE(missing.Exists());
    for (int use = 0; use < 2; ++use) {
        EXPECT_EQ(missing.Checksum(crc), std::nullopt);
        EXPECT_EQ(missing.Date(), "1899-12-30 00:00:00");
    }
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[2 * i].procedure, "CalculateFile");
        EXPECT_EQ(reports[2 * i].description, reports[0].description);
        EXPECT_EQ(reports[2 * i + 1].procedure, "GetFileDate");
        EXPECT_EQ(reports[2 * i + 1].description, reports[1].description);
    }
}

// A shared file in two folders, C:\X\readme.txt and C:\Y\readme.txt, and a game's C:\Y\y.exe.
class CompareOverXAndY : public CompareTest {
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        Write("c/X/readme.txt", "r");
        Write("c/Y/readme.txt", "r");
        Write("c/Y/y.exe", "yy");
    }

    // The inline comparison's result.
    xml::Document Compared(Compare &compare, const std::string &data)
    {
        compare.SetProcessInline(true);
        xml::Document result;
        EXPECT_TRUE(result.LoadXml(compare.Start(
            SearchData({{"\\X\\", {"readme.txt"}}, {"\\Y\\", {"readme.txt", "y.exe"}}}), data, "<kst_gamedata/>",
            kGames)));
        return result;
    }
};

// Candidates that leave again still took the numbers of the places they made: an application that
// is not installed, whose shared file lies in two folders, numbers its computer, drive and folders
// (1, 1, 1 and 2) and takes them along when it leaves; the installed application's departing
// version makes them anew (2, 2, 3 and 4), and the version that stays keeps folder 4.
TEST_F(CompareOverXAndY, PlacesOfCandidatesThatLeaveKeepTheirNumbers)
{
    const auto file = [](const char *id, const char *name, const char *weight) {
        return std::string("<f f_id=\"") + id + "\" f_name=\"" + name + "\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"" +
               weight + "\"><p p_type=\"2\" p_weight=\"1\" p_value=\"1\"/></f>";
    };
    const auto app = [](const char *id, const std::string &versions) {
        return std::string("<a a_id=\"") + id + "\" a_name=\"App" + id + "\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" "
               "a_parent=\"0\">" + versions + "</a>";
    };
    const std::string data =
        "<kst_applicationdata>" +
        app("1", "<v v_id=\"11\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">" + file("1", "readme.txt", "1") +
                     file("2", "missing.exe", "3") + "</v>") +
        app("2", "<v v_id=\"21\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">" + file("1", "readme.txt", "1") +
                     file("2", "gone.exe", "3") + "</v><v v_id=\"22\" v_name=\"2\" v_seq=\"2\" v_cid=\"0\">" +
                     file("1", "y.exe", "2") + "</v>") +
        "</kst_applicationdata>";
    Compare compare(Drives());
    const xml::Document result = Compared(compare, data);
    const auto folders = result.SelectNodes("//d");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].GetAttribute("d_text"), "\\y\\");
    EXPECT_EQ(folders[0].GetAttribute("d_id"), "4");
    EXPECT_EQ(result.SelectSingleNode("//c").GetAttribute("c_id"), "2");
    EXPECT_EQ(Candidates(result.DocumentElement().Xml()), std::vector<std::string>{"C:\\y\\ 2 22 2 0 1 1 1:1/0/1"});

    // A folder first reached by a departing version and needed later stands where it was made:
    // before a folder made in between.
    Write("c/Z/z.exe", "z");
    Write("c/X/x.exe", "x");
    const std::string later =
        "<kst_applicationdata>" +
        app("5", "<v v_id=\"51\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">" + file("1", "readme.txt", "1") +
                     file("2", "gone.exe", "3") + "</v><v v_id=\"52\" v_name=\"2\" v_seq=\"2\" v_cid=\"0\">" +
                     file("3", "z.exe", "1") + "</v><v v_id=\"53\" v_name=\"3\" v_seq=\"3\" v_cid=\"0\">" +
                     file("4", "x.exe", "1") + "</v>") +
        "</kst_applicationdata>";
    xml::Document laterResult;
    ASSERT_TRUE(laterResult.LoadXml(compare.Start(SearchData({{"\\X\\", {"readme.txt", "x.exe"}}, {"\\Z\\", {"z.exe"}}}),
                                                  later, "<kst_gamedata/>", kGames)));
    std::vector<std::string> order;
    for (const auto &d : laterResult.SelectNodes("//d"))
        order.push_back(d.GetAttribute("d_text").value_or("?") + " " + d.GetAttribute("d_id").value_or("?"));
    EXPECT_EQ(order, (std::vector<std::string>{"\\x\\ 1", "\\z\\ 2"}));
}

// An application that is not installed is not tested found file by found file, but what such tests
// would have reported still is: here a test of a type the data do not know, once per found file.
TEST_F(CompareOverXAndY, AnApplicationNotInstalledStillReportsWhatItsTestsWould)
{
    const std::string data =
        "<kst_applicationdata>"
        "<a a_id=\"1\" a_name=\"Gone\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
        "<v v_id=\"11\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">"
        "<f f_id=\"1\" f_name=\"readme.txt\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
        "<p p_type=\"9\" p_weight=\"1\" p_value=\"x\"/></f>"
        "<f f_id=\"2\" f_name=\"gone.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"3\"/></v></a>"
        "<a a_id=\"2\" a_name=\"Why\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
        "<v v_id=\"21\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">"
        "<f f_id=\"1\" f_name=\"y.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\"/></v></a>"
        "</kst_applicationdata>";
    Compare compare(Drives());
    const xml::Document result = Compared(compare, data);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto &report : reports)
        EXPECT_EQ(report.description, "Unknown property type: 9");
    // The departed application's places took computer, drive and folders 1, 1, 1 and 2.
    EXPECT_EQ(result.SelectSingleNode("//c").GetAttribute("c_id"), "2");
    EXPECT_EQ(result.SelectSingleNode("//d").GetAttribute("d_id"), "3");
}

// Two drives: C: with \X\ and \Y\ (both holding readme.txt, \Y\ also y.exe) and \Z\ (z.exe); D: with
// \P\ and \Q\ (both holding notes.txt, \Q\ also q.exe).
class CompareNumbersPlaces : public CompareTest {
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        for (const char *path : {"c/X/readme.txt", "c/Y/readme.txt", "c/Y/y.exe", "c/Z/z.exe", "d/P/notes.txt",
                                 "d/Q/notes.txt", "d/Q/q.exe"})
            Write(path, "1");
    }

    static std::string SearchData()
    {
        const std::string host = GetLocalName();
        const auto folder = [](const char *text, std::initializer_list<const char *> names) {
            std::string xml =
                std::string("<d d_name=\"") + EncodeAttribute(text) + "\" d_text=\"" + Escaped(text) + "\">";
            for (const char *name : names)
                xml += std::string("<f f_name=\"") + name + "\" f_text=\"" + name + "\"/>";
            return xml + "</d>";
        };
        return "<brc_searchdata refresh=\"0\"><c c_id=\"1\" c_name=\"" + host + "\" c_text=\"" + host +
               "\" c_local=\"1\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">" +
               folder("\\X\\", {"readme.txt"}) + folder("\\Y\\", {"readme.txt", "y.exe"}) +
               folder("\\Z\\", {"z.exe"}) + "</m><m m_id=\"2\" m_name=\"D:\" m_text=\"D:\" m_type=\"3\">" +
               folder("\\P\\", {"notes.txt"}) + folder("\\Q\\", {"notes.txt", "q.exe"}) + "</m></c></brc_searchdata>";
    }
};

// A file element whose size test the fixture's one-byte files pass.
std::string PlacedFile(const char *id, const char *name, const char *weight)
{
    return std::string("<f f_id=\"") + id + "\" f_name=\"" + name +
           "\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"" + weight +
           "\"><p p_type=\"2\" p_weight=\"1\" p_value=\"1\"/></f>";
}

// An application of the games' type with versions given as {v_id, files}.
std::string PlacedApp(const char *id, std::initializer_list<std::pair<const char *, std::string>> versions)
{
    std::string xml = std::string("<a a_id=\"") + id + "\" a_name=\"App" + id +
                      "\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">";
    for (const auto &[version, files] : versions)
        xml += std::string("<v v_id=\"") + version + "\" v_name=\"1\" v_seq=\"1\" v_cid=\"0\">" + files + "</v>";
    return xml + "</a>";
}

// Every computer, drive and folder takes the next number of its kind when it is made, and only
// then; an element that is made and removed again keeps its number used. The places a departing
// candidate (or an application that is not installed) would have made count once each, and one
// that the removal of incomplete candidates took out counts again when it is made anew. The
// numbers of the places that stay show every count before them.
TEST_F(CompareNumbersPlaces, EachPlaceTakesANumberOnlyWhenItIsMade)
{
    const std::string readme = PlacedFile("1", "readme.txt", "1");
    const std::string notes = PlacedFile("1", "notes.txt", "1");
    const std::string gone = PlacedFile("2", "gone.exe", "3");
    const auto only = [](const char *name) { return PlacedFile("3", name, "1"); };
    struct Case {
        const char *name;
        std::vector<std::string> apps;
        std::vector<std::string> folders; // "drive folder c_id m_id d_id" in document order
    };
    const Case cases[] = {
        {"a drive not made yet, left by two folders of an application that is not installed",
         {PlacedApp("1", {{"11", readme + gone}}), PlacedApp("2", {{"21", only("y.exe")}})},
         {"C: \\y\\ 2 2 3"}},
        {"a new drive of a computer made before, left by two folders of an application that is not installed",
         {PlacedApp("1", {{"11", only("z.exe")}}), PlacedApp("2", {{"21", notes + gone}}),
          PlacedApp("3", {{"31", only("q.exe")}})},
         {"C: \\z\\ 1 1 1", "D: \\q\\ 1 3 4"}},
        {"a drive not made yet, left by two folders of a departing version",
         {PlacedApp("2", {{"21", readme + gone}, {"22", only("y.exe")}}), PlacedApp("3", {{"31", only("z.exe")}}),
          PlacedApp("4", {{"41", only("q.exe")}})},
         {"C: \\y\\ 1 1 2", "C: \\z\\ 1 1 3", "D: \\q\\ 1 2 4"}},
        {"a new drive of a computer made before, left by two folders of a departing version",
         {PlacedApp("1", {{"11", only("z.exe")}}), PlacedApp("2", {{"21", notes + gone}, {"22", only("q.exe")}}),
          PlacedApp("3", {{"31", only("y.exe")}})},
         {"C: \\z\\ 1 1 1", "C: \\y\\ 1 1 4", "D: \\q\\ 1 2 3"}},
        // Application 1 makes \X\ and \Y\; the removal takes \X\ out, which application 2, not
        // installed, would make again.
        {"a folder the removal took out, on the way of an application that is not installed",
         {PlacedApp("0", {{"01", readme + gone}}), PlacedApp("1", {{"11", readme + only("y.exe")}}),
          PlacedApp("2", {{"21", readme + gone}}), PlacedApp("3", {{"31", only("z.exe")}})},
         {"C: \\y\\ 2 2 4", "C: \\z\\ 2 2 6"}},
        // Application 2 makes D: with \P\ and \Q\; the removal takes the whole drive out.
        {"a drive the removal took out, on the way of an application that is not installed",
         {PlacedApp("0", {{"01", notes + gone}}), PlacedApp("1", {{"11", only("z.exe")}}),
          PlacedApp("2", {{"21", notes + only("z.exe")}}), PlacedApp("3", {{"31", notes + gone}}),
          PlacedApp("4", {{"41", only("q.exe")}})},
         {"C: \\z\\ 2 2 3", "D: \\q\\ 2 5 8"}},
        {"a folder the removal took out, on the way of a departing version",
         {PlacedApp("1", {{"11", readme + only("y.exe")}}),
          PlacedApp("2", {{"21", readme + gone}, {"22", only("z.exe")}})},
         {"C: \\y\\ 1 1 2", "C: \\z\\ 1 1 4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "<kst_applicationdata>";
        for (const std::string &app : c.apps)
            data += app;
        data += "</kst_applicationdata>";
        Compare compare(Environment({{'c', "c"}, {'d', "d"}}));
        compare.SetProcessInline(true);
        xml::Document result;
        ASSERT_TRUE(result.LoadXml(compare.Start(SearchData(), data, "<kst_gamedata/>", kGames)));
        std::vector<std::string> folders;
        for (const auto &d : result.SelectNodes("//d")) {
            const xml::Node m = d.ParentNode();
            folders.push_back(m.GetAttribute("m_text").value_or("?") + " " + d.GetAttribute("d_text").value_or("?") +
                              " " + m.ParentNode().GetAttribute("c_id").value_or("?") + " " +
                              m.GetAttribute("m_id").value_or("?") + " " + d.GetAttribute("d_id").value_or("?"));
        }
        EXPECT_EQ(folders, c.folders);
    }
}

// The thread's loop, counting its turns.
class CountingLoop : public loop::PlainLoop {
public:
    CountingLoop() { loop::Install(this); }
    ~CountingLoop() override { loop::Install(nullptr); }
    void ProcessPending() override
    {
        ++turns;
        PlainLoop::ProcessPending();
    }
    long turns = 0;
};

// With feedback on, the window's messages are served before every found file of a file of the data
// and after its test, however the application's candidates end. Fault: an application none of
// whose candidates could stay (not installed, most of the data) had all its same-named found files
// tested, their checksums read, in one stretch without a turn of the loop.
TEST_F(CompareTest, ServesTheLoopAroundEveryFoundFileOfEveryApplication)
{
    struct Case {
        const char *label;
        const char *test;  // the p of readme.txt
        bool installed;    // else each version lacks a file of weight: no candidate stays
    };
    const std::string checksum = "<p p_type=\"1\" p_weight=\"1\" p_value=\"" + Checksum("r") + "\"/>";
    const Case cases[] = {
        {"checksum, not installed", checksum.c_str(), false},
        {"size, not installed", "<p p_type=\"2\" p_weight=\"1\" p_value=\"1\"/>", false},
        {"date, not installed", "<p p_type=\"4\" p_weight=\"1\" p_value=\"2004-05-24\"/>", false},
        {"no test, not installed", "", false},
        {"unknown test, not installed", "<p p_type=\"9\" p_weight=\"1\" p_value=\"x\"/>", false},
        {"checksum, installed", checksum.c_str(), true},
    };
    constexpr int Few = 2, Many = 6;
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    for (int i = 0; i < Many; ++i) {
        Write("c/G" + std::to_string(i) + "/readme.txt", "r");
        folders.push_back({"\\G" + std::to_string(i) + "\\", {"readme.txt"}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Two versions name readme.txt: the second finds what the first learnt of its found files.
        std::string versions;
        for (const char *id : {"11", "12"})
            versions += std::string("<v v_id=\"") + id + "\" v_name=\"" + id + "\" v_seq=\"1\" v_cid=\"0\">"
                        "<f f_id=\"1\" f_name=\"readme.txt\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">" +
                        c.test + "</f>" +
                        (c.installed ? "" : "<f f_id=\"2\" f_name=\"gone.exe\" f_relpath=\"\" f_fullpath=\"False\" "
                                            "f_weight=\"3\"/>") +
                        "</v>";
        const std::string data = "<kst_applicationdata>"
                                 "<a a_id=\"1\" a_name=\"Tested\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">" +
                                 versions + "</a>"
                                 "<a a_id=\"2\" a_name=\"Next\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\"/>"
                                 "</kst_applicationdata>";
        // The turns from the application's first event to the next application's.
        const auto turns = [&](int found) {
            CountingLoop counting;
            CompareRecorder recorder;
            long first = 0, next = 0;
            recorder.onMatch = [&](const std::string &name, bool matched) {
                if (!matched)
                    (name == "Tested" ? first : next) = counting.turns;
            };
            Compare compare(Drives(), &recorder);
            compare.SetProcessInline(true);
            compare.SetEnableFeedback(true);
            compare.Start(SearchData({folders.begin(), folders.begin() + found}), data, "<kst_gamedata/>", kGames);
            return next - first;
        };
        // Two turns for every found file of each of the two files that name it.
        EXPECT_EQ(turns(Many) - turns(Few), 2 * 2 * (Many - Few));
    }
}

TEST_F(CompareTest, WritesTheRootAttributes)
{
    struct Case {
        const char *installed;
        const char *refresh;
        const char *root;
    } cases[] = {
        // The fixture's logger exists, so an (empty) events element follows the tree.
        {"<installed_apps/>", "0",
         "<installed_apps update_q_all=\"1\" search_start=\"S1\" search_end=\"S2\" refresh_start=\"\" refresh_end=\"\" "
         "refresh=\"0\" compare_start=\"T\" compare_end=\"T\"><events/></installed_apps>"},
        {"<kst_gamedata update_q_all=\"\" search_start=\"P1\" search_end=\"P2\" refresh_start=\"R1\" refresh_end=\"R2\"/>",
         "0",
         "<kst_gamedata update_q_all=\"1\" search_start=\"S1\" search_end=\"S2\" refresh_start=\"R1\" "
         "refresh_end=\"R2\" refresh=\"0\" compare_start=\"T\" compare_end=\"T\"><events/></kst_gamedata>"},
        {"<kst_driverdata update_q_all=\"0\" search_start=\"P1\" search_end=\"P2\" refresh_start=\"R1\"/>", "1",
         "<kst_driverdata update_q_all=\"0\" search_start=\"P1\" search_end=\"P2\" refresh_start=\"S1\" "
         "refresh_end=\"S2\" refresh=\"1\" compare_start=\"T\" compare_end=\"T\"><events/></kst_driverdata>"},
    };
    static const std::regex stamp("compare_(start|end)=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.installed);
        Compare compare(Drives());
        compare.SetProcessInline(true);
        const std::string data = std::string("<brc_searchdata search_start=\"S1\" search_end=\"S2\" refresh=\"") +
                                 c.refresh + "\"/>";
        EXPECT_EQ(std::regex_replace(compare.Start(data, "<kst_applicationdata/>", c.installed, kGames), stamp,
                                     "compare_$1=\"T\""),
                  c.root);
        EXPECT_EQ(compare.AppCount(), 0);
    }
}

TEST_F(CompareTest, WithoutFilesRaisesOnlyTheFinalStatus)
{
    fixture::FakeClockLoop loop;
    CompareRecorder events;
    Compare compare(Drives(), &events);
    compare.Start("<brc_searchdata refresh=\"0\"><c><m><d/></m></c></brc_searchdata>",
                  "<kst_applicationdata><a a_id=\"1\" a_type=\"2\" a_e_type=\"1\"/></kst_applicationdata>",
                  "<installed_apps/>", kGames);
    loop.Loop().RunUntilIdle();
    EXPECT_EQ(events.lines, std::vector<std::string>{"StatusUpdate 3 1 0 0"});
}

TEST_F(CompareTest, ReportsDocumentsThatDoNotLoad)
{
    Compare compare(Drives());
    compare.SetProcessInline(true);
    const std::string result = compare.Start("<brc_searchdata", "<kst_applicationdata/>", "<installed_apps/>", kGames);
    EXPECT_NE(result.find("<installed_apps update_q_all=\"1\""), std::string::npos) << result;
    EXPECT_NE(result.find("The search data could not be read"), std::string::npos) << result;
    EXPECT_EQ(compare.Status(), JobStatus::Complete);
}

} // namespace
} // namespace brcLocator
