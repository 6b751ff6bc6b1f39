/*
 * Tests EventLogger through its public calls: the answers in each mode, the events element parsed
 * back with the xml library, and the log file written into a fresh temporary folder. LogOne sends
 * one report with fixed identity fields and both display flags off, so in ModeAsk it is only
 * logged, while in the other modes its type decides the answer. The tests of what stands at the
 * log file's name run each report in a child process with a deadline, so an open that blocks fails
 * the test instead of hanging it.
 */
#include "logger/eventlogger.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

int32_t LogOne(logger::EventLogger &log, std::string_view description, int32_t type = logger::EventError)
{
    // Casting the unsigned literal keeps its 32-bit pattern in a negative int32_t.
    return log.Log(static_cast<int32_t>(0x80040836u), description, type, "brcLocator", "Search", "AppSearch", false,
                   false, "brcLocator.Search.AppSearch", 0);
}

using testsupport::TempDir;

} // namespace

TEST(EventLogger, ErrorsLeaveOtherReportsGoOnNothingRetries)
{
    logger::EventLogger log;
    // The same logger runs in ModeCollect and in mode 1, which neither collects nor asks; both
    // must answer leave for an error and go on otherwise, never retry.
    for (int32_t mode : {logger::ModeCollect, 1}) {
        log.SetMode(mode);
        EXPECT_EQ(LogOne(log, "x", logger::EventError), logger::ActionLeave);
        EXPECT_EQ(LogOne(log, "x", logger::EventWarning), logger::ActionGoOn);
        EXPECT_EQ(LogOne(log, "x", logger::EventInformation), logger::ActionGoOn);
    }
}

TEST(EventLogger, AskModeShowsFlaggedReportsAndAnswersTheUsersChoice)
{
    // choice is what the scripted window returns, answer is what Log must return, and shown says
    // whether the window must have been called.
    struct Case {
        bool display;
        std::optional<int32_t> choice; // nullopt: no window plugged in
        int32_t type;
        int32_t answer;
        bool shown;
    };
    // A flagged report gets the window's choice whatever its type; an unflagged one goes on (5),
    // even as an error, and is never shown; a flagged one with no window falls back to 3 for an
    // error and 5 for a warning.
    const Case cases[] = {
        {true, 3, logger::EventError, 3, true},
        {true, 4, logger::EventError, 4, true},
        {true, 5, logger::EventError, 5, true},
        {true, 4, logger::EventWarning, 4, true},
        {false, 3, logger::EventError, 5, false},
        {false, 4, logger::EventWarning, 5, false},
        {false, std::nullopt, logger::EventError, 5, false},
        {true, std::nullopt, logger::EventError, 3, false},
        {true, std::nullopt, logger::EventWarning, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "display " << c.display << " choice " << c.choice.value_or(0) << " type "
                                          << c.type);
        // A fresh logger per case, so a window plugged in for one case cannot answer in another.
        logger::EventLogger log;
        log.SetMode(logger::ModeAsk);
        std::vector<std::string> shown;
        if (c.choice) {
            log.SetAnswerWindow([&](const logger::Report &report) {
                // Joining every field checks that each one reaches the Report unchanged.
                shown.push_back(std::string(report.project) + "|" + std::string(report.module) + "|" +
                                std::string(report.procedure) + "|" + std::string(report.source) + "|" +
                                std::string(report.description) + "|" + std::to_string(report.number));
                return *c.choice;
            });
        }
        // Both display flags take c.display, so the cases cover both on or both off.
        EXPECT_EQ(log.Log(513, "went wrong", c.type, "Kestrune Client", "frmMain", "Form_Load", c.display, c.display,
                          "Kestrune Client.frmMain.Form_Load", 0),
                  c.answer);
        if (c.shown)
            EXPECT_EQ(shown, std::vector<std::string>{
                                 "Kestrune Client|frmMain|Form_Load|Kestrune Client.frmMain.Form_Load|went wrong|513"});
        else
            EXPECT_TRUE(shown.empty());
    }
}

TEST(EventLogger, EventsTextLoadsAndGivesEveryDescriptionBackThroughTheMarkers)
{
    const std::string descriptions[] = {
        "Path 'c:\\games\\x' could not be found",
        "",
        "a ]]> b",                        // would end a real CDATA section early
        "<![CDATA[inner]]>",              // a marker inside the text
        "<b>bold</b> & \"quoted\" 'single'",
        "line one\r\nline two\ttab",      // a raw CR would come back as LF
        "Ünïcödé ✓ 𝄞",
    };
    logger::EventLogger log;
    int32_t type = logger::EventError;
    for (const auto &d : descriptions) {
        LogOne(log, d, type);
        // Types alternate between error and warning, so the check below also proves that the
        // events keep their order and their types.
        type = type == logger::EventError ? logger::EventWarning : logger::EventError;
    }

    xml::Document doc;
    // Loading with a real parser proves the element is well formed; ParseError explains a failure.
    ASSERT_TRUE(doc.LoadXml(log.Events())) << doc.ParseError();
    EXPECT_EQ(doc.DocumentElement().NodeName(), "events");
    const auto events = doc.SelectNodes("//event");
    ASSERT_EQ(events.size(), std::size(descriptions));
    type = logger::EventError;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(descriptions[i]);
        EXPECT_EQ(events[i].GetAttribute("type"), std::to_string(type));
        const std::string text = events[i].SelectSingleNode("description").Text();
        // The parser turns the escaped markers back into literal "<![CDATA[" and "]]>", which
        // UnwrapDescription then strips.
        EXPECT_TRUE(text.starts_with(logger::DescriptionOpen) && text.ends_with(logger::DescriptionClose));
        EXPECT_EQ(logger::UnwrapDescription(text), descriptions[i]);
        type = type == logger::EventError ? logger::EventWarning : logger::EventError;
    }
}

TEST(EventLogger, TextThatXmlCannotCarryIsReplacedSoTheOtherEventsStillLoad)
{
    // A file name in a legacy code page must not make the whole events element unloadable.
    logger::EventLogger log;
    LogOne(log, "caf\xE9.exe");
    // The NUL is appended as a char because a string literal would stop at it; the expected text
    // has one U+FFFD for the bell and one for the NUL.
    LogOne(log, std::string("bell\x07 nul") + '\0' + "end");
    LogOne(log, "fine");

    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(log.Events())) << doc.ParseError();
    const auto events = doc.SelectNodes("//event/description");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(logger::UnwrapDescription(events[0].Text()), "caf\xEF\xBF\xBD.exe");
    // The literal is split before "end" because e and d are hex digits and would otherwise extend
    // the \xBD escape.
    EXPECT_EQ(logger::UnwrapDescription(events[1].Text()), "bell\xEF\xBF\xBD nul\xEF\xBF\xBD" "end");
    EXPECT_EQ(logger::UnwrapDescription(events[2].Text()), "fine");
}

TEST(EventLogger, OnlyTheCollectingModeKeepsEvents)
{
    logger::EventLogger log;
    // Mode 3 is ModeAsk; a mode that keeps nothing still returns a well-formed empty element.
    log.SetMode(3);
    LogOne(log, "not kept");
    EXPECT_EQ(log.Events(), "<events></events>");
}

TEST(EventLogger, ClearingDropsOnlyTheEventsHandedOut)
{
    // Regression: a report made between taking the events and clearing them was lost.
    logger::EventLogger log;
    LogOne(log, "first");
    (void)log.Events();
    LogOne(log, "late");
    log.ClearEvents();
    log.CloseLogFile();

    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(log.Events()));
    const auto events = doc.SelectNodes("//event/description");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(logger::UnwrapDescription(events[0].Text()), "late");
    // The second Events covered "late", so this clear leaves nothing.
    log.ClearEvents();
    EXPECT_EQ(log.Events(), "<events></events>");
}

// A fresh folder per test for the log files.
class EventLoggerFile : public ::testing::Test {
protected:
    // Declared before m_dir, which is initialised from it; members initialise in declaration
    // order.
    TempDir m_temp{"logger"};
    std::filesystem::path m_dir = m_temp.Path();
};

TEST_F(EventLoggerFile, AppendsOneLinePerReportWithItsFields)
{
    const auto path = m_dir / "error.log";
    {
        // A line from an earlier run checks that the logger appends rather than truncates.
        std::ofstream(path) << "earlier run\n";
    }
    // A fixed clock one 365-day year after the epoch gives a known stamp; the expected stamp below
    // uses the same local-time formatting, so the test holds in any time zone.
    logger::EventLogger log([] { return std::chrono::system_clock::from_time_t(86400 * 365); });
    log.SetMode(3);
    log.SetLogFile(path.string());
    // Mode 3 with both flags set but no window falls back to the default rule; the newline and tab
    // in the description must come out as spaces.
    log.Log(static_cast<int32_t>(0x80040835u), "two\nlines\tand tab", logger::EventError, "Kestrune Client",
            "frmMain", "Form_Load", true, true, "kstSOAP.SOAP.Connect", 0);
    // An empty source still gets its column, hence the two adjacent tabs before "warned".
    log.Log(7, "warned", logger::EventWarning, "brcLocator", "Search", "AppRefresh", true, true, "", 0);
    log.CloseLogFile();

    std::time_t t = 86400 * 365;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_EQ(TempDir::ReadFile(path), std::string("earlier run\n") + stamp +
                                  "\tError\t0x80040835\tKestrune Client\tfrmMain\tForm_Load\tkstSOAP.SOAP.Connect\ttwo "
                                  "lines and tab\n" +
                                  stamp + "\tWarning\t0x00000007\tbrcLocator\tSearch\tAppRefresh\t\twarned\n");
}

TEST_F(EventLoggerFile, NewFileIsPrivateAndNoFileWritesNothing)
{
    logger::EventLogger quiet;
    LogOne(quiet, "nowhere");
    // With no log file set, nothing may be created in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));

    const auto path = m_dir / "error.log";
    logger::EventLogger log;
    log.SetLogFile(path.string());
    LogOne(log, "somewhere");
    // Only owner read and write may remain; a umask can only clear bits, so 0600 survives it.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(log.LogFileError());
}

TEST_F(EventLoggerFile, UnwritableFileKeepsTheAnswerAndTheEventAndSaysWhy)
{
    logger::EventLogger log;
    // The parent folder does not exist, so the open fails; the warning must still be answered with
    // go on and kept as an event in the default collecting mode.
    log.SetLogFile((m_dir / "missing" / "error.log").string());
    EXPECT_EQ(LogOne(log, "still kept", logger::EventWarning), logger::ActionGoOn);
    ASSERT_TRUE(log.LogFileError());
    EXPECT_NE(log.LogFileError()->find("missing/error.log"), std::string::npos);
    EXPECT_NE(log.Events().find("still kept"), std::string::npos);

    // A successful write to the new path clears the earlier error.
    log.SetLogFile((m_dir / "error.log").string());
    LogOne(log, "written");
    EXPECT_FALSE(log.LogFileError());
}

namespace {

// What another program or the user put at the log file's name is neither written through nor waited
// on (a named pipe's open waits for a reader): the report keeps its answer and its event, and the
// logger says why it wrote nothing. Each report runs in a child with a deadline.
class NotPlainAtTheLogFile : public EventLoggerFile, public ::testing::WithParamInterface<testsupport::NotPlain> {};

TEST_P(NotPlainAtTheLogFile, IsNeitherWrittenNorWaitedOn)
{
    const std::string path = (m_dir / "error.log").string();
    // Where this machine cannot make the object, the test is skipped rather than failed.
    if (!testsupport::PlantNotPlain(GetParam(), path, "kept\n"))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(GetParam());
    // The child joins the answer, the error text and whether the event was kept with "|", so one
    // comparison checks all three.
    const auto said = testsupport::InChildWithin([&] {
        logger::EventLogger log;
        log.SetLogFile(path);
        const int32_t answer = LogOne(log, "still kept", logger::EventWarning);
        return std::to_string(answer) + "|" + log.LogFileError().value_or("written") + "|" +
               (log.Events().find("still kept") != std::string::npos ? "kept" : "lost");
    });
    const std::string why = GetParam() == testsupport::NotPlain::Link
                                ? "It is a link, and a link is not followed."
                                : "It is not a plain file, but a folder, a named pipe or a device.";
    EXPECT_EQ(said, std::to_string(logger::ActionGoOn) + "|Cannot open the log file '" + path + "': " + why + "|kept");
    // For a link, the file it points to must still hold its planted content, which shows nothing
    // was written through the link.
    if (GetParam() == testsupport::NotPlain::Link) {
        EXPECT_EQ(TempDir::ReadFile(path + ".target"), "kept\n");
    }
}

// One instance for each kind in kNotPlain, named by NotPlainName so that a failure shows which
// kind it was.
INSTANTIATE_TEST_SUITE_P(EventLoggerFile, NotPlainAtTheLogFile, ::testing::ValuesIn(testsupport::kNotPlain),
                         [](const auto &info) { return std::string(NotPlainName(info.param)); });

} // namespace
