// The whole library: Search, then Compare, then Filter, over a fixture tree with two games, inline
// and on the timer road (each stage started from the previous stage's final event, as the client
// does).
#include "comparefixture.h"
#include "testsupport/pebuilder.h"

#include "brcLocator/compare.h"
#include "brcLocator/filter.h"
#include "brcLocator/search.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brcLocator {
namespace {

// The tree holds Alpha once and Beta twice. The Alpha program carries version 1.0.0.0. The second
// Beta is under c/Old, where no installation was recorded before. Because the file types are
// exe|dat, notes.txt is never listed.
class Pipeline : public fixture::CompareTest {
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        Write("c/Games/Alpha/Alpha.exe", testsupport::ProgramWithVersion(1, 0, 0, 0));
        Write("c/Games/Alpha/alpha.dat", "A-TWO");
        // Beta's version expects a p_type 2 value of 4, the byte count of "BETA", as in both
        // copies.
        Write("c/Games/Beta/Beta.exe", "BETA");
        Write("c/Old/Beta/beta.exe", "BETA");
        Write("c/Old/Beta/notes.txt", "not searched");
    }

    // Alpha in two versions that differ by the checksum of alpha.dat; Beta in one.
    static std::string AppData()
    {
        // Builds one Alpha version. The id serves as v_id and v_seq, and with a "c" in front as
        // v_cid. alpha.dat expects Checksum(data), so version 11 wants "A-ONE" and version 12
        // wants "A-TWO", which only 12 matches.
        const auto alpha = [](const std::string &id, const std::string &name, const std::string &data) {
            return "<v v_id=\"" + id + "\" v_name=\"" + name + "\" v_seq=\"" + id + "\" v_cid=\"c" + id + "\">"
                   "<f f_id=\"1\" f_name=\"alpha.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"2\">"
                   "<p p_type=\"3\" p_weight=\"1\" p_value=\"1.0.0.0\"/></f>"
                   "<f f_id=\"2\" f_name=\"alpha.dat\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"2\">"
                   "<p p_type=\"1\" p_weight=\"1\" p_value=\"" + Checksum(data) + "\"/></f></v>";
        };
        return "<kst_applicationdata>"
               "<a a_id=\"1\" a_name=\"Alpha\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">" +
               alpha("11", "1.0", "A-ONE") + alpha("12", "2.0", "A-TWO") +
               "</a><a a_id=\"2\" a_name=\"Beta\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
               "<v v_id=\"21\" v_name=\"1.0\" v_seq=\"1\" v_cid=\"c21\">"
               "<f f_id=\"1\" f_name=\"beta.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
               "<p p_type=\"2\" p_weight=\"1\" p_value=\"4\"/></f></v></a></kst_applicationdata>";
    }

    // Alpha was version 1.0 before; Beta in \games\beta\ was known, unmanaged and not to be asked.
    static std::string PreviousData()
    {
        // Encoded the way computer keys are stored, so the previous data names this very computer.
        const std::string host = EncodeAttribute(GetLocalName());
        return "<kst_gamedata update_q_all=\"1\" search_start=\"2004-01-01 00:00:00\" search_end=\"2004-01-01 00:01:00\">"
               "<c c_name=\"" + host + "\"><m m_name=\"C:\">"
               "<d d_name=\"|games|alpha|\"><a a_id=\"1\" a_manage=\"1\" a_update_q=\"1\" a_dupes_q=\"1\" v_id=\"11\" "
               "v_name=\"1.0\" v_seq=\"11\"><v v_id=\"11\" v_name=\"1.0\" v_status=\"current\"/></a></d>"
               "<d d_name=\"|games|beta|\"><a a_id=\"2\" a_manage=\"0\" a_update_q=\"0\" a_dupes_q=\"0\" v_id=\"21\" "
               "v_name=\"1.0\" v_seq=\"1\"><v v_id=\"21\" v_status=\"current\"/></a></d>"
               "</m></c></kst_gamedata>";
    }

    // Flattens the filter's output to one line per <a>. A line holds drive and folder text, name,
    // version, v_cid, the three flags, the previous version, then each <v> as id:status:weight. An
    // absent attribute prints "?".
    static std::vector<std::string> Installations(const std::string &installed)
    {
        xml::Document doc;
        EXPECT_TRUE(doc.LoadXml(installed)) << installed;
        std::vector<std::string> out;
        for (const auto &a : doc.SelectNodes("//a")) {
            auto attr = [](const xml::Node &n, const char *name) { return n.GetAttribute(name).value_or("?"); };
            std::string line = attr(a.ParentNode().ParentNode(), "m_text") + attr(a.ParentNode(), "d_text") + " " +
                               attr(a, "a_name") + " " + attr(a, "v_id") + " " + attr(a, "v_name") + " " +
                               attr(a, "v_cid") + " [" + attr(a, "a_manage") + attr(a, "a_update_q") +
                               attr(a, "a_dupes_q") + "] was " + attr(a, "a_previous_v_id") + " |";
            for (const auto &v : a.SelectNodes("v"))
                line += " " + attr(v, "v_id") + ":" + attr(v, "v_status") + ":" + attr(v, "v_weight");
            out.push_back(line);
        }
        return out;
    }

    static inline const std::vector<std::string> kExpected = {
        "C:\\games\\alpha\\ Alpha 12 2.0 c12 [111] was 11 | 12:current:1 11:previous:?",
        "C:\\games\\beta\\ Beta 21 1.0 c21 [000] was 21 | 21:current:1",
        "C:\\old\\beta\\ Beta 21 1.0 c21 [111] was  | 21:current:1",
    };
    // Two search roots separated by "|".
    static constexpr const char *kSearchList = "C:\\Games|C:\\Old";
};

// Run inline, each Start returns its whole document, so the stages chain by passing each output
// straight into the next call.
TEST_F(Pipeline, IdentifiesTheGamesInline)
{
    Search search(Drives());
    search.SetProcessInline(true);
    search.SetFileTypes("exe|dat");
    Compare compare(Drives());
    compare.SetProcessInline(true);
    Filter filter;
    filter.SetProcessInline(true);

    const std::string matches = compare.Start(search.Start(kSearchList, AppData()), AppData(), PreviousData(), kGames);
    const std::string installed = filter.Start(matches, PreviousData(), 255);
    EXPECT_EQ(Installations(installed), kExpected);
    // rfind at 0 tests a prefix: the output's root must carry over update_q_all from the previous
    // data.
    EXPECT_EQ(installed.rfind("<kst_gamedata update_q_all=\"1\" search_start=\"", 0), 0u) << installed;
    // A clean run across all three stages leaves no report.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Pipeline, IdentifiesTheGamesOnTheTimerRoad)
{
    fixture::FakeClockLoop loop;
    // Implements all three event interfaces. The StatusUpdate overloads differ by their count of
    // int32 arguments, which tells each stage's final event apart. Each Complete event starts the
    // next stage.
    struct Chain : SearchEvents, CompareEvents, FilterEvents {
        Compare *compare = nullptr;
        Filter *filter = nullptr;
        std::string appData, previous, options, installed;
        void StatusUpdate(JobStatus status, int32_t, int32_t, int32_t, int32_t, const std::string &files) override
        {
            if (status == JobStatus::Complete)
                compare->Start(files, appData, previous, options);
        }
        void StatusUpdate(JobStatus status, int32_t, int32_t, int32_t, const std::string &matches) override
        {
            if (status == JobStatus::Complete)
                filter->Start(matches, previous, 255);
        }
        void StatusUpdate(JobStatus status, int32_t, int32_t, const std::string &matches) override
        {
            if (status == JobStatus::Complete)
                installed = matches;
        }
    } chain;
    Search search(Drives(), &chain);
    search.SetFileTypes("exe|dat");
    Compare compare(Drives(), &chain);
    Filter filter(&chain);
    // Set after construction, because Compare and Filter need &chain when they are built. The
    // callbacks read these fields, so they must be set before the search starts.
    chain.compare = &compare;
    chain.filter = &filter;
    chain.appData = AppData();
    chain.previous = PreviousData();
    chain.options = kGames;

    // Not inline, Start returns nothing at once, and the work runs on the loop.
    EXPECT_EQ(search.Start(kSearchList, chain.appData), "");
    // Draining the loop runs all three stages in turn, so Filter must be Complete and its result
    // stored in chain.installed.
    loop.Loop().RunUntilIdle();
    EXPECT_EQ(filter.Status(), JobStatus::Complete);
    EXPECT_EQ(Installations(chain.installed), kExpected);
}

// The comparison reads the file the search found. Two folders whose names differ only in case both
// hold the game (one installation under the lower-case key): each found file is tested where it was
// found, not in whichever folder the lower-cased name reaches.
TEST_F(Pipeline, TestsEachFileWhereItWasFoundWhenNamesDifferOnlyInCase)
{
    // Two folders whose names differ only in case, holding files of 5 and 10 bytes. Version 31
    // expects 5 and version 32 expects 10.
    Write("c/Twins/Gamma/GAMMA.EXE", "FIVE!");
    Write("c/Twins/gamma/gamma.exe", "NINE BYTES");
    const auto version = [](const char *id, const char *size) {
        return std::string("<v v_id=\"") + id + "\" v_name=\"" + id + "\" v_seq=\"" + id + "\" v_cid=\"0\">"
               "<f f_id=\"1\" f_name=\"gamma.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
               "<p p_type=\"2\" p_weight=\"1\" p_value=\"" + size + "\"/></f></v>";
    };
    const std::string apps = "<kst_applicationdata><a a_id=\"3\" a_name=\"Gamma\" a_cat=\"\" a_type=\"2\" "
                             "a_e_type=\"1\" a_parent=\"0\">" + version("31", "5") + version("32", "10") +
                             "</a></kst_applicationdata>";
    Search search(Drives());
    search.SetProcessInline(true);
    Compare compare(Drives());
    compare.SetProcessInline(true);
    // The walk lists Gamma before gamma; each candidate records the first file found for it.
    EXPECT_EQ(Candidates(compare.Start(search.Start("C:\\Twins", apps), apps, "<kst_gamedata/>", kGames)),
              (std::vector<std::string>{"C:\\twins\\gamma\\ 3 31 1 1 1 1 1:1/1/1",
                                        "C:\\twins\\gamma\\ 3 32 1 0 1 1 1:1/0/1"}));
}

// A file found by the search and gone before the comparison is no evidence: the version that needs
// it is not found.
TEST_F(Pipeline, AFileRemovedAfterTheSearchIsNotFound)
{
    Search search(Drives());
    search.SetProcessInline(true);
    search.SetFileTypes("exe|dat");
    const std::string found = search.Start(kSearchList, AppData());
    // Removed after the search, so the found list still names the file but the comparison cannot
    // read it.
    std::filesystem::remove(Path("c/Games/Alpha/alpha.dat"));
    Compare compare(Drives());
    compare.SetProcessInline(true);
    Filter filter;
    filter.SetProcessInline(true);
    const std::string installed = filter.Start(compare.Start(found, AppData(), PreviousData(), kGames), PreviousData(), 255);
    // Neither Alpha version is found without alpha.dat, so only the two Beta lines remain.
    EXPECT_EQ(Installations(installed), (std::vector<std::string>{kExpected[1], kExpected[2]}));
}

} // namespace
} // namespace brcLocator
