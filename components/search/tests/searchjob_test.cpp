// The job frame as Search runs it: inline and on the timer road, Cancel, refused Starts.
#include "searchfixture.h"

#include "brcLocator/search.h"
#include "loop/loop.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

namespace brcLocator {
namespace {

using namespace std::chrono_literals;
using fixture::EventRecorder;
using fixture::FakeClockLoop;

class SearchJob : public fixture::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        Write("c/Games/a.exe");
        Write("c/Games/b.exe");
        Write("c/Games/Sub/c.exe");
        // The search raises its events into m_events. Without SetProcessInline it runs by timer on
        // the installed fake-clock loop.
        m_search = std::make_unique<Search>(Environment({{'c', "c"}}), &m_events);
    }
    void TearDown() override
    {
        // The search is destroyed before the base tear-down and before the members behind it go.
        m_search.reset();
        SearchTest::TearDown();
    }

    FakeClockLoop m_loop; // before the search: its timer must not outlive the loop
    EventRecorder m_events;
    std::unique_ptr<Search> m_search;
};

TEST_F(SearchJob, TimerRoadRunsFiftyMillisecondsLaterWithItsEventsInOrder)
{
    std::vector<JobStatus> statusInHandler;
    m_events.onStatus = [&](JobStatus) { statusInHandler.push_back(m_search->Status()); };

    // Off-line, Start returns an empty string, and the document arrives through StatusUpdate.
    EXPECT_EQ(m_search->Start("C:\\Games", ""), "");
    EXPECT_EQ(m_search->Status(), JobStatus::Timer);
    EXPECT_EQ(m_search->Start("C:\\Other", ""), ""); // refused while the timer is armed
    // At 49 ms nothing has run; the 1 ms advance after it reaches the 50 ms timer.
    m_loop.Advance(49ms);
    EXPECT_TRUE(m_events.lines.empty());
    EXPECT_EQ(m_search->Status(), JobStatus::Timer);

    m_loop.Advance(1ms);
    // The counter is off, so totals are -1. Sub is entered after one folder and two files, and the
    // job ends with 2 folders and 3 files.
    EXPECT_EQ(m_events.lines, (std::vector<std::string>{
                                  "StatusUpdate 2 -1 0 -1 0",
                                  "SearchUpdate C:\\Games\\ -1 0 -1 0",
                                  "SearchUpdate C:\\Games\\Sub\\ -1 1 -1 2",
                                  "StatusUpdate 3 -1 2 -1 3",
                              }));
    // The Processing update carries an empty document root.
    EXPECT_EQ(m_events.documents.front(), "<brc_searchdata/>");
    // Inside each handler, Status already reports the status being raised.
    EXPECT_EQ(statusInHandler, (std::vector<JobStatus>{JobStatus::Processing, JobStatus::Complete}));
    EXPECT_EQ(m_search->Status(), JobStatus::Complete);
    EXPECT_TRUE(m_loop.Loop().Idle()) << "the timer fires once";

    // The same run inline gives the same document.
    m_search->SetProcessInline(true);
    EXPECT_EQ(Normalised(m_search->Start("C:\\Games", "")), Normalised(m_events.documents.back()));
}

TEST_F(SearchJob, CancelFromSearchUpdateEndsWithThePartialDocument)
{
    struct Case {
        bool processInline;
        JobStatus statusAfter;
    };
    // Inline, Start reports Complete whatever the job left; the document still says cancelled.
    const Case cases[] = {{false, JobStatus::Cancelled}, {true, JobStatus::Complete}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.processInline ? "inline" : "timer road");
        // Resetting the recorder also clears the handlers of the previous case.
        m_events = {};
        m_search->SetProcessInline(c.processInline);
        m_search->SetEnableFeedback(true);
        std::vector<JobStatus> finalStatus;
        m_events.onSearch = [&](const std::string &folder) {
            if (folder.ends_with("Sub\\"))
                m_search->Cancel();
        };
        m_events.onStatus = [&](JobStatus status) {
            if (status != JobStatus::Processing)
                finalStatus.push_back(m_search->Status());
        };
        // The second entry repeats the first; the cancel on Sub stops the job before it is taken.
        std::string document = m_search->Start("C:\\Games|C:\\Games", "");
        m_loop.Loop().RunUntilIdle();
        if (!c.processInline) {
            // 255 is the cancelled status; Sub was entered but not listed, so the counts stay at 1
            // folder and 2 files.
            ASSERT_EQ(m_events.lines.back(), "StatusUpdate 255 -1 1 -1 2");
            EXPECT_EQ(finalStatus, std::vector<JobStatus>{JobStatus::Cancelled});
            document = m_events.documents.back();
        }
        EXPECT_EQ(m_search->Status(), c.statusAfter);
        xml::Document doc;
        ASSERT_TRUE(doc.LoadXml(document));
        EXPECT_EQ(doc.DocumentElement().GetAttribute("cancelled"), "1");
        EXPECT_EQ(doc.SelectNodes("//c").size(), 1u) << "the second entry is not taken";
        EXPECT_EQ(doc.SelectNodes("//d").size(), 1u) << "a folder cancelled on entry gets no d";
        EXPECT_EQ(m_search->FolderCount(), 1);
        EXPECT_EQ(m_search->FileCount(), 2);
    }
}

TEST_F(SearchJob, CancelDuringAListingKeepsTheFilesSoFar)
{
    m_search->SetProcessInline(true);
    m_search->SetEnableFeedback(true);
    // Runs in the yield after the first file of C:\Games\ (the pass after the event runs the
    // outer task).
    m_events.onSearch = [&](const std::string &) {
        loop::Current().Post([&] { loop::Current().Post([&] { m_search->Cancel(); }); });
    };
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(m_search->Start("C:\\Games", "")));
    EXPECT_EQ(doc.DocumentElement().GetAttribute("cancelled"), "1");
    EXPECT_EQ(doc.SelectNodes("//d").size(), 1u);
    EXPECT_EQ(doc.SelectNodes("//f").size(), 1u);
    // The file count keeps what the listing found before the cancel, while the folder count stays
    // at zero.
    EXPECT_EQ(m_search->FolderCount(), 0) << "the folder being listed is not counted";
    EXPECT_EQ(m_search->FileCount(), 1);
}

TEST_F(SearchJob, StartAfterACancelledJobAcknowledgesIt)
{
    m_events.onStatus = [&](JobStatus status) {
        if (status == JobStatus::Processing)
            m_search->Cancel();
    };
    m_search->Start("C:\\Games", "");
    m_loop.Loop().RunUntilIdle();
    ASSERT_EQ(m_search->Status(), JobStatus::Cancelled);

    // An empty list is refused after the acknowledgement; the counts stay.
    EXPECT_EQ(m_search->Start("", ""), "");
    EXPECT_EQ(m_search->Status(), JobStatus::Idle);
    EXPECT_EQ(m_search->FolderCount(), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(SearchJob, CancelOutsideProcessingChangesNothing)
{
    m_search->Cancel();
    EXPECT_EQ(m_search->Status(), JobStatus::Idle);
    m_search->Start("C:\\Games", "");
    // Cancel acts only on a job in Processing, so the armed timer still runs the whole job.
    m_search->Cancel(); // armed, not yet running: the job runs all the same
    m_loop.Loop().RunUntilIdle();
    EXPECT_EQ(m_search->Status(), JobStatus::Complete);
    m_search->Cancel();
    EXPECT_EQ(m_search->Status(), JobStatus::Complete);
    EXPECT_EQ(m_events.lines.back(), "StatusUpdate 3 -1 2 -1 3");
}

TEST_F(SearchJob, ProcessInlineTurnsFeedbackOffButNotBack)
{
    m_search->SetProcessInline(true);
    EXPECT_FALSE(m_search->EnableFeedback());
    m_search->Start("C:\\Games", "");
    EXPECT_TRUE(m_events.lines.empty());

    m_search->SetEnableFeedback(true);
    m_search->SetProcessInline(false);
    // Turning inline off leaves feedback as it was set.
    EXPECT_TRUE(m_search->EnableFeedback());
    m_search->SetProcessInline(true);
    m_search->SetEnableFeedback(true);
    m_search->Start("C:\\Games", "");
    // With feedback turned back on, inline raises SearchUpdate lines, but still no StatusUpdate.
    EXPECT_EQ(m_events.lines, (std::vector<std::string>{"SearchUpdate C:\\Games\\ -1 0 -1 0",
                                                        "SearchUpdate C:\\Games\\Sub\\ -1 1 -1 2"}));
}

// Regression: the ending tick released the timer member, so a Start made from inside the final
// StatusUpdate lost its timer and left the object in Timer for good.
TEST_F(SearchJob, StartFromInsideTheFinalStatusUpdateRunsItsOwnJob)
{
    int finals = 0;
    m_events.onStatus = [&](JobStatus status) {
        // Only the first Complete starts a new job, so the second Complete ends the test.
        if (status == JobStatus::Complete && ++finals == 1) {
            EXPECT_EQ(m_search->Start("C:\\Games\\Sub", ""), "");
        }
    };
    m_search->Start("C:\\Games", "");
    m_loop.Loop().RunUntilIdle();
    EXPECT_EQ(finals, 2);
    EXPECT_EQ(m_search->Status(), JobStatus::Complete);
    // The second job searched only Sub, whose single file is c.exe.
    EXPECT_EQ(m_search->FileCount(), 1);
}

// A loop that cannot arm timers.
class BrokenLoop : public loop::MessageLoop {
public:
    void ProcessPending() override {}
    loop::TimerId StartTimer(std::chrono::milliseconds, std::function<void()>) override
    {
        // Every attempt to arm a timer fails, so Start cannot go off-line.
        throw std::runtime_error("no timers here");
    }
    void StopTimer(loop::TimerId) override {}
    void Post(std::function<void()>) override {}
};

TEST_F(SearchJob, ATimerThatCannotBeArmedIsReportedAndLeavesTheObjectUsable)
{
    BrokenLoop broken;
    loop::Install(&broken);
    // The thrown text becomes a report from Start, and the object stays Idle.
    EXPECT_EQ(m_search->Start("C:\\Games", ""), "");
    // The fake loop is installed again before the second Start, which then runs to Complete.
    loop::Install(&m_loop.Loop());
    EXPECT_EQ(m_search->Status(), JobStatus::Idle);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].procedure, "Start");
    EXPECT_EQ(reports[0].description, "no timers here");

    m_search->Start("C:\\Games", "");
    m_loop.Loop().RunUntilIdle();
    EXPECT_EQ(m_search->Status(), JobStatus::Complete);
}

} // namespace
} // namespace brcLocator
