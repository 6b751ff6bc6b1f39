/*
 * Tests Filter, which takes a comparison result and a previous result. For each installation it
 * carries over the user's flags and previous version, relabels candidates and writes version
 * weights. With inline processing, Start returns the result directly. Otherwise Start returns an
 * empty string and the job runs on the event loop, raising StatusUpdate and FilterUpdate on a
 * FilterEvents sink. CarriedOver reduces a result to a one-line summary so that the cases can be
 * compared as text.
 */
#include "searchfixture.h"

#include "brcLocator/filter.h"
#include "filter_p.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <locale>

namespace brcLocator {
namespace {

// One installation (a_id 10 in C:\games\foo\) with the candidates given, on a root that asks
// update_q_all="0".
std::string Matches(const std::string &candidates, const std::string &more = "")
{
    // `more` goes inside the d element after the a element. It can add sibling installations, or
    // close this folder and open another one, as the place test does.
    return "<kst_gamedata update_q_all=\"0\"><c c_name=\"PC\" c_text=\"PC\"><m m_name=\"C:\" m_text=\"C:\">"
           "<d d_name=\"|games|foo|\" d_text=\"\\games\\foo\\\">"
           "<a a_id=\"10\" a_name=\"Foo\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">" +
           candidates + "</a>" + more + "</d></m></c><events/></kst_gamedata>";
}

// A candidate with v_act below v_max, such as 3 of 4, comes out of the filter with v_id -1.
std::string Candidate(const std::string &id, int vAct, int vMax = 4)
{
    return "<v v_id=\"" + id + "\" v_name=\"V" + id + "\" v_seq=\"s" + id + "\" v_max=\"" + std::to_string(vMax) +
           "\" v_act=\"" + std::to_string(vAct) + "\" f_max=\"1\" f_act=\"1\" v_cid=\"c" + id +
           "\" v_status=\"current\"/>";
}

// The previous result uses the same place path as Matches. Flags are written as raw attribute
// text, so a case can put any value into it, including quotes.
std::string Previous(const std::string &flags, const std::string &candidates = "")
{
    return "<kst_gamedata update_q_all=\"1\"><c c_name=\"PC\"><m m_name=\"C:\"><d d_name=\"|games|foo|\">"
           "<a a_id=\"10\" " + flags + ">" + candidates + "</a></d></m></c></kst_gamedata>";
}

// "a_manage a_update_q a_dupes_q a_previous_v_id a_previous_v_name a_previous_v_seq | v_id:v_status ..."
std::string CarriedOver(const std::string &result)
{
    // "?" marks a missing attribute, which keeps it apart from an empty one shown as "[]".
    xml::Document doc;
    EXPECT_TRUE(doc.LoadXml(result)) << result;
    const auto a = doc.SelectSingleNode("//a[@a_id='10']");
    std::string text;
    for (const char *name : {"a_manage", "a_update_q", "a_dupes_q", "a_previous_v_id", "a_previous_v_name",
                             "a_previous_v_seq"})
        text += "[" + a.GetAttribute(name).value_or("?") + "]";
    text += " v_id=" + a.GetAttribute("v_id").value_or("?") + " |";
    for (const auto &v : a.SelectNodes("v"))
        text += " " + v.GetAttribute("v_id").value_or("?") + ":" + v.GetAttribute("v_status").value_or("?");
    return text;
}

// One carry-over case: a label, the candidates of installation 10, the previous result text, and
// the expected CarriedOver summary.
struct CarryCase {
    const char *name;
    std::string candidates;
    std::string previous;
    const char *expected;
};

class FilterCarryOver : public fixture::ReportsTest {};

// With an empty previous result, an installation counts as new: a_manage and a_dupes_q are 1, and
// a_update_q is 1 only for an unknown version. A matched previous installation copies its flags
// and previous v_id, v_name and v_seq. A changed version appends the old candidate as status
// "previous", unless it already held that status. A previous text that fails to load is treated
// like an empty one.
TEST_F(FilterCarryOver, KeepsTheUsersFlagsAndThePreviousVersion)
{
    const std::string known = Candidate("5678", 4);
    const std::string unknown = Candidate("5678", 3); // becomes -1, guess 5678
    const std::string flags = "a_manage=\"0\" a_update_q=\"0\" a_dupes_q=\"0\" ";
    const CarryCase cases[] = {
        {"new, known version", known, "<kst_gamedata/>", "[1][0][1][][][] v_id=5678 | 5678:current"},
        {"new, unknown version", unknown, "<kst_gamedata/>", "[1][1][1][][][] v_id=-1 | -1:current"},
        {"same version", known, Previous(flags + "v_id=\"5678\" v_name=\"V5678\" v_seq=\"s5678\"", Candidate("5678", 4)),
         "[0][0][0][5678][V5678][s5678] v_id=5678 | 5678:current"},
        {"version changed", known, Previous(flags + "v_id=\"1234\" v_name=\"V1234\" v_seq=\"s1234\"", Candidate("1234", 4)),
         "[0][0][0][1234][V1234][s1234] v_id=5678 | 5678:current 1234:previous"},
        {"nothing was found before", known, Previous(flags + "v_id=\"0\" v_name=\"N/A\" v_seq=\"0\""),
         "[0][0][0][0][N/A][0] v_id=5678 | 5678:current"},
        {"unknown before, relabelled candidate", known,
         Previous(flags + "v_id=\"-1\" v_name=\"Unknown Version\" v_seq=\"-1\"",
                  "<v v_id=\"-1\" v_name=\"Unknown Version\" v_seq=\"-1\" v_guess=\"1234\" v_status=\"current\"/>"),
         "[0][0][0][-1][Unknown Version][-1] v_id=5678 | 5678:current -1:previous"},
        {"known before, unknown now: ask again", unknown,
         Previous(flags + "v_id=\"1234\" v_name=\"V1234\" v_seq=\"s1234\"", Candidate("1234", 4)),
         "[0][1][0][1234][V1234][s1234] v_id=-1 | -1:current 1234:previous"},
        {"unknown before and now: keep the answer", unknown,
         Previous(flags + "v_id=\"-1\" v_name=\"Unknown Version\" v_seq=\"-1\""),
         "[0][0][0][-1][Unknown Version][-1] v_id=-1 | -1:current"},
        {"a candidate moved once is not moved again", known,
         Previous(flags + "v_id=\"1234\" v_name=\"V1234\" v_seq=\"s1234\"",
                  "<v v_id=\"1234\" v_status=\"previous\"/>"),
         "[0][0][0][1234][V1234][s1234] v_id=5678 | 5678:current"},
        // Fault: the previous identifier went into a query literal, so an apostrophe in it could
        // select (and move) a candidate of another version.
        {"an apostrophe in the previous id", known,
         Previous(flags + "v_id=\"x' or @v_status='current\" v_name=\"X\" v_seq=\"1\"", Candidate("1234", 4)),
         "[0][0][0][x' or @v_status='current][X][1] v_id=5678 | 5678:current"},
        {"a previous text that does not load", known, "<kst_gamedata", "[1][0][1][][][] v_id=5678 | 5678:current"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Filter filter;
        // Inline processing makes Start return the result and finish the job before it returns.
        filter.SetProcessInline(true);
        EXPECT_EQ(CarriedOver(filter.Start(Matches(c.candidates), c.previous)), c.expected);
        EXPECT_EQ(filter.Status(), JobStatus::Complete);
    }
}

// The second folder holds the same a_id 10. Its place differs, so the lookup finds no previous
// entry for it: it is treated as new and gets a_dupes_q 1, while the first keeps 0.
TEST_F(FilterCarryOver, LooksUpEachInstallationByItsOwnPlace)
{
    // The same application in a second folder: new there, while the first keeps its flags.
    const std::string second = "</d><d d_name=\"|old|foo|\" d_text=\"\\old\\foo\\\"><a a_id=\"10\" a_name=\"Foo\">" +
                               Candidate("5678", 4) + "</a>";
    Filter filter;
    filter.SetProcessInline(true);
    const std::string result = filter.Start(
        Matches(Candidate("5678", 4), second),
        Previous("a_manage=\"0\" a_update_q=\"0\" a_dupes_q=\"0\" v_id=\"5678\" v_name=\"V5678\" v_seq=\"s5678\""));
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(result));
    const auto apps = doc.SelectNodes("//a");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].GetAttribute("a_dupes_q"), "0");
    EXPECT_EQ(apps[1].GetAttribute("a_dupes_q"), "1");
    EXPECT_NE(result.find("<events/>"), std::string::npos); // the comparison's events pass through
}

// Records each event as one line of text, with the status as its integer value. It keeps every
// StatusUpdate document. onUpdate lets a test act, for example cancel, from inside a FilterUpdate.
class FilterRecorder : public FilterEvents {
public:
    void StatusUpdate(JobStatus status, int32_t total, int32_t count, const std::string &matchXml) override
    {
        lines.push_back("StatusUpdate " + std::to_string(static_cast<int>(status)) + " " + std::to_string(total) + " " +
                        std::to_string(count));
        documents.push_back(matchXml);
    }
    void FilterUpdate(const std::string &appName, int32_t total, int32_t count) override
    {
        lines.push_back("FilterUpdate " + appName + " " + std::to_string(total) + " " + std::to_string(count));
        if (onUpdate)
            onUpdate();
    }
    std::vector<std::string> lines;
    std::vector<std::string> documents;
    std::function<void()> onUpdate;
};

class FilterJob : public fixture::ReportsTest {
protected:
    // Foo with two equal candidates, Bar with one, and an installation without candidates.
    std::string TwoApps() const
    {
        // Three installations, so total is 3. Only Foo and Bar have candidates, so at most two
        // FilterUpdate events are raised and count reaches 2.
        return Matches(Candidate("1", 4) + Candidate("2", 4),
                       "<a a_id=\"20\" a_name=\"Bar\">" + Candidate("3", 1) + "</a><a a_id=\"30\" a_name=\"Gone\"/>");
    }
};

TEST_F(FilterJob, RaisesItsEventsOnTheTimerRoad)
{
    fixture::FakeClockLoop loop;
    FilterRecorder events;
    Filter filter(&events);
    // Without inline processing, Start only queues the job and returns an empty string. A second
    // Start is refused while the first job waits.
    EXPECT_EQ(filter.Start(TwoApps(), "<kst_gamedata/>"), "");
    EXPECT_EQ(filter.Start(TwoApps(), "<kst_gamedata/>"), ""); // refused while waiting
    filter.SetFilterOptions(0); // read when the job runs
    loop.Loop().RunUntilIdle();
    EXPECT_EQ(events.lines, (std::vector<std::string>{"StatusUpdate 2 3 0", "FilterUpdate Foo 3 1",
                                                      "FilterUpdate Bar 3 2", "StatusUpdate 3 3 2"}));
    EXPECT_EQ(filter.Status(), JobStatus::Complete);
    // Two equal candidates leave the version unknown (v_id -1). The installation is also new, so
    // all three flags ask the user. The first document has no weights because it is passed on as
    // it was loaded.
    EXPECT_EQ(CarriedOver(events.documents.back()), "[1][1][1][][][] v_id=-1 | 1:current 2:current"); // new and unknown: ask
    EXPECT_EQ(events.documents.front().find("v_weight"), std::string::npos); // as loaded
}

TEST_F(FilterJob, CancelFromFilterUpdateStopsAfterThatInstallation)
{
    fixture::FakeClockLoop loop;
    FilterRecorder events;
    Filter filter(&events);
    // Cancelling inside Foo's update stops the job before Bar. The final StatusUpdate has count 1,
    // and its document holds Foo carried over but Bar untouched, without a_manage or v_weight.
    events.onUpdate = [&] { filter.Cancel(); };
    filter.Start(TwoApps(), "<kst_gamedata/>");
    loop.Loop().RunUntilIdle();
    EXPECT_EQ(events.lines.back(), "StatusUpdate 255 3 1");
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(events.documents.back()));
    EXPECT_FALSE(doc.DocumentElement().GetAttribute("cancelled"));
    EXPECT_EQ(doc.SelectSingleNode("//a[@a_id='10']").GetAttribute("a_manage"), "1"); // carried over
    EXPECT_FALSE(doc.SelectSingleNode("//a[@a_id='20']").GetAttribute("a_manage"));
    EXPECT_FALSE(doc.SelectSingleNode("//a[@a_id='20']/v").GetAttribute("v_weight"));
    filter.SetProcessInline(true);
    // After a cancelled job, the next Start is accepted.
    EXPECT_NE(filter.Start(TwoApps(), "<kst_gamedata/>"), ""); // a cancelled job admits the next
}

TEST_F(FilterJob, InlineRaisesNothing)
{
    FilterRecorder events;
    Filter filter(&events);
    filter.SetProcessInline(true);
    // Inline processing turns feedback off, so no events are raised. The result begins with the
    // comparison's root, even though the previous text has a different root.
    EXPECT_FALSE(filter.EnableFeedback());
    const std::string result = filter.Start(TwoApps(), "<installed_apps/>");
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(result.rfind("<kst_gamedata update_q_all=\"0\">", 0), 0u);
}

// A numpunct facet with a comma as the decimal point, so that locale-dependent number formatting
// would show in the output.
class CommaDecimals : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
};

// Fault: the weight was written with the user's decimal separator, so stored data depended on the
// locale. Fault: a v_max of 0 divided by zero.
TEST_F(FilterJob, WritesWeightsWithAPointWhateverTheLocale)
{
    // locale::global returns the previous global locale. It is restored before the result is
    // checked, so the tests that follow run under the locale they started with.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    struct Case {
        int achieved, possible;
        const char *weight;
    } cases[] = {{3, 4, "0.75"}, {4, 4, "1"}, {0, 4, "0"}, {1, 3, "0.333333333333333"}, {0, 0, "0"}, {5, 0, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(VersionWeight(c.achieved, c.possible), c.weight) << c.achieved << "/" << c.possible;
    Filter filter;
    filter.SetProcessInline(true);
    filter.SetFilterOptions(0);
    // Candidate 1 reaches 3 of 4 and weighs 0.75. Candidate 2 has v_act 0 and v_max 0 and weighs
    // 0, with no report filed.
    const std::string result = filter.Start(Matches(Candidate("1", 3) + Candidate("2", 0, 0)), "<kst_gamedata/>");
    std::locale::global(saved);
    EXPECT_NE(result.find("v_weight=\"0.75\""), std::string::npos) << result;
    EXPECT_NE(result.find("v_weight=\"0\""), std::string::npos) << result;
    EXPECT_TRUE(Reports().empty());
}

} // namespace
} // namespace brcLocator
