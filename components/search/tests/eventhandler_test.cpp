/*
 * Tests the error entry points. HandleError gives an answer; ReportWarning and Procedure feed a
 * per-thread logger. AddEventsXML moves the collected events into a result document as an events
 * element, and LoggerScope sets how long that logger lives. Events are handed out once, so the
 * next AddEventsXML receives only what was reported afterwards. Tests without the ReportsTest
 * fixture start with no logger at all.
 */
#include "eventhandler_p.h"
#include "general_p.h"
#include "reports.h"

#include "logger/eventlogger.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace brcLocator {
namespace {

using fixture::EventsOf;
using fixture::ReportsTest;

// A minimal result document whose root has one child. AddEventsXML is expected to append its
// events element as the root's last child.
xml::Document SearchData()
{
    xml::Document doc;
    EXPECT_TRUE(doc.LoadXml("<brc_searchdata><c c_name=\"HOST\"/></brc_searchdata>"));
    return doc;
}

using ErrorEntry = ReportsTest;

// The answer is 5 in every case except an error with goOn false, which gives 3. Afterwards the
// logger is still collecting.
TEST_F(ErrorEntry, GoOnAnswersFiveWhateverTheLoggerSays)
{
    struct Case {
        int32_t type;
        bool goOn;
        int32_t expected;
    };
    const Case cases[] = {
        {logger::EventError, true, 5},   {logger::EventWarning, true, 5},
        {logger::EventError, false, 3},  {logger::EventWarning, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " goOn " << c.goOn);
        EXPECT_EQ(HandleError(1, "d", c.type, ProjectName, "Search", "Start", false, false, "s", 0, c.goOn),
                  c.expected);
    }
    EXPECT_EQ(CurrentLogger()->Mode(), logger::ModeCollect);
}

// The texts hold an apostrophe, a backslash, angle brackets, an ampersand and "]]>". They must
// come back unchanged, which shows that the events element escapes its text and reads back whole.
TEST_F(ErrorEntry, WarningsAndAnErrorBecomeOneEventsElementInReportOrder)
{
    ReportWarning(PathNotFoundWarning, "Path 'c:\\it's gone' could not be found", "Search", "AppSearch");
    ReportWarning(NotSupportedWarning, "'<Game> & ]]> Co' is not currently supported", "Search", "AppRefresh");
    Procedure("Search", "GetPCFromMapping").Run([] {
        throw com::Error(NetworkResourceError, "brcLocator.Search.GetPCFromMapping",
                         "The network resource 'x:' could not be accessed");
    });

    xml::Document doc = SearchData();
    ASSERT_TRUE(AddEventsXML(doc));
    const xml::Node events = doc.DocumentElement().LastChild();
    EXPECT_EQ(events.NodeName(), "events");
    // Warnings come out as type "2" and the error thrown inside Procedure as type "1", in the
    // order they were reported.
    EXPECT_EQ(EventsOf(events), (std::vector<std::pair<std::string, std::string>>{
                                    {"2", "Path 'c:\\it's gone' could not be found"},
                                    {"2", "'<Game> & ]]> Co' is not currently supported"},
                                    {"1", "The network resource 'x:' could not be accessed"},
                                }));
    EXPECT_EQ(doc.SelectNodes("//event").size(), 3u);

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].number, "0x80040836");
    EXPECT_EQ(reports[0].procedure, "AppSearch");
    // A warning has an empty source, while the thrown error keeps the source it was raised with.
    EXPECT_EQ(reports[0].source, "");
    EXPECT_EQ(reports[2].number, "0x80040835");
    EXPECT_EQ(reports[2].source, "brcLocator.Search.GetPCFromMapping");

    // The events were handed out: the next result gets only what is reported after them.
    xml::Document next = SearchData();
    ASSERT_TRUE(AddEventsXML(next));
    EXPECT_TRUE(EventsOf(next.DocumentElement().LastChild()).empty());
}

// Without the fixture there is no logger. AddEventsXML then returns false, leaves the document
// byte for byte as it was, and does not create a logger as a side effect.
TEST(ErrorEntryWithoutReports, AppendsNothingAndMakesNoLogger)
{
    ASSERT_EQ(CurrentLogger(), nullptr);
    xml::Document doc = SearchData();
    const std::string before = doc.Xml();
    EXPECT_FALSE(AddEventsXML(doc));
    EXPECT_EQ(doc.Xml(), before);
    EXPECT_EQ(CurrentLogger(), nullptr);
}

TEST_F(ErrorEntry, ResultWithoutElementIsNotClaimedAndItsErrorIsKept)
{
    // Regression: the closing operations also dropped the error reported while appending.
    ReportWarning(PathNotFoundWarning, "first", "Search", "AppSearch");
    xml::Document empty;
    // A document without a root element is not claimed, and the failure to append to it is itself
    // reported.
    EXPECT_FALSE(AddEventsXML(empty));

    xml::Document doc = SearchData();
    ASSERT_TRUE(AddEventsXML(doc));
    // The next result receives exactly one event, an error, and the second report names
    // AddEventsXML. So the failure from the empty document reaches the next result.
    const auto events = EventsOf(doc.DocumentElement().LastChild());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "1");
    EXPECT_EQ(Reports().at(1).procedure, "AddEventsXML");
}

TEST_F(ErrorEntry, ProcedureGoesOnAfterAFailingStatementAndReportsIt)
{
    std::vector<int> ran;
    Procedure proc("Compare", "MatchFile");
    // Under the default mode, a throwing statement is reported and the remaining statements still
    // run. Run returns false if any statement threw, and Left() stays false, so later Run calls
    // execute.
    const bool done = proc.Run([&] { ran.push_back(1); },
                               [&] {
                                   ran.push_back(2);
                                   throw com::Error(UnknownPropertyTypeError, "brcLocator.Compare.MatchFile",
                                                    "Unknown property type: 9");
                               },
                               [&] { ran.push_back(3); });
    EXPECT_FALSE(done);
    EXPECT_TRUE(proc.Run([&] { ran.push_back(4); }));
    proc.Run([] { throw std::runtime_error("plain failure"); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(proc.Left());

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].type, "Error");
    EXPECT_EQ(reports[0].number, "0x80040838");
    EXPECT_EQ(reports[0].project, "brcLocator");
    EXPECT_EQ(reports[0].module, "Compare");
    EXPECT_EQ(reports[0].procedure, "MatchFile");
    EXPECT_EQ(reports[0].description, "Unknown property type: 9");
    // An exception that is not a com::Error gets the generic number and a source built from the
    // project, module and procedure names.
    EXPECT_EQ(reports[1].number, "0x80004005");
    EXPECT_EQ(reports[1].source, "brcLocator.Compare.MatchFile");
    EXPECT_EQ(reports[1].description, "plain failure");
}

TEST_F(ErrorEntry, ProcedureThatFollowsTheAnswerLeavesOnAnError)
{
    std::vector<int> ran;
    // FollowAnswer makes the first error stop the remaining statements and set Left(). Every later
    // Run then returns false without running anything.
    Procedure proc("Search", "Class_Initialize", Procedure::OnError::FollowAnswer);
    proc.Run([&] { ran.push_back(1); },
             [&] { throw com::Error(CreateObjectError, "brcLocator.Search.Class_Initialize", "no"); },
             [&] { ran.push_back(3); });
    EXPECT_TRUE(proc.Left());
    EXPECT_FALSE(proc.Run([&] { ran.push_back(4); }));
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(Reports().size(), 1u);
}

// LoggerScope counts its holders per thread, and a copy counts as one more. The logger lives until
// the last holder in that thread ends. A scope on another thread gets a separate logger, so its
// events never appear here.
TEST(LoggerScope, LoggerEndsWithTheLastObjectOfTheThreadNotTheFirst)
{
    // Regression: the end of any object released the logger and lost the events of another
    // object's running job.
    ASSERT_EQ(CurrentLogger(), nullptr);
    {
        LoggerScope runningJob;
        auto finished = std::make_unique<LoggerScope>();
        ReportWarning(PathNotFoundWarning, "kept", "Search", "AppSearch");
        LoggerScope copy = runningJob; // a copied object counts as one more
        finished.reset();
        ASSERT_NE(CurrentLogger(), nullptr);
        EXPECT_NE(CurrentLogger()->Events().find("kept"), std::string::npos);

        std::thread other([] {
            LoggerScope elsewhere;
            ReportWarning(PathNotFoundWarning, "other thread", "Search", "AppSearch");
        });
        other.join();
        EXPECT_EQ(CurrentLogger()->Events().find("other thread"), std::string::npos);
    }
    // Once every scope has ended, the logger and its events are gone.
    EXPECT_EQ(CurrentLogger(), nullptr);

    // The next report makes a new logger that holds only what came after.
    LoggerScope next;
    ReportWarning(PathNotFoundWarning, "fresh", "Search", "AppSearch");
    const std::string events = CurrentLogger()->Events();
    EXPECT_EQ(events.find("kept"), std::string::npos);
    EXPECT_NE(events.find("fresh"), std::string::npos);
}

} // namespace
} // namespace brcLocator
