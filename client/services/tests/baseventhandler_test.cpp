#include "services/baseventhandler.h"

#include "services/testsupport/fakes.h"
#include "kstConfig/settings.h"
#include "logger/eventlogger.h"
#include "logger/procedure.h"
#include "registry/registry.h"
#include "services/clientkithost.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Kestrune {
namespace {

using test::ClientFixture;
using testsupport::TempDir;

std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::string text = TempDir::ReadFile(path);
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// What each kind of procedure does with the logger's answer: a statement that fails once (and
// would work when run again), then the next statement.
struct KindCase {
    ProcedureKind kind;
    int32_t answer;      // the error window's answer
    bool asked;          // the error window was shown
    int runs;            // runs of the failing statement
    bool nextRan;
    int32_t loggedAnswer; // what HandleError returned
};

class ErrorEntryKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ErrorEntryKinds, FollowTheAnswerOrGoOnAsTheKindSays)
{
    const KindCase c = GetParam();
    ClientFixture fixture;
    fixture.desktop.answers = {c.answer};
    int runs = 0;
    bool nextRan = false;
    ClientProcedure proc(*fixture.client, "frmMain", "butSearch_Click", c.kind);
    proc.Run(
        [&] {
            if (++runs == 1)
                throw com::Error(com::ObjectError(2005), "kstSOAP.SOAP.Connect", "server said no");
        },
        [&] { nextRan = true; });
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(nextRan, c.nextRan);
    EXPECT_EQ(fixture.desktop.asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(fixture.desktop.asked[0], "frmMain.butSearch_Click: server said no");
    }
    EXPECT_EQ(fixture.desktop.cursorRestores, 1);

    // The same answer straight from the entry, with the kind's flags.
    ClientFixture again;
    again.desktop.answers = {c.answer};
    const bool display = c.kind == ProcedureKind::EventHandler;
    const bool goOn = c.kind == ProcedureKind::Routine;
    EXPECT_EQ(HandleError(*again.client, 1, "x", 1, ProjectTitle, "m", "p", display, display, "s", 0, goOn),
              c.loggedAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    KindTable, ErrorEntryKinds,
    ::testing::Values(
        // Event handlers follow the user's choice; anything but 3, 4, 5 leaves.
        KindCase{ProcedureKind::EventHandler, 3, true, 1, false, 3},
        KindCase{ProcedureKind::EventHandler, 4, true, 2, true, 4},
        KindCase{ProcedureKind::EventHandler, 5, true, 1, true, 5},
        KindCase{ProcedureKind::EventHandler, 2, true, 1, false, 2},
        // Every other procedure goes on, whatever the logger says.
        KindCase{ProcedureKind::Routine, 3, false, 1, true, 5},
        KindCase{ProcedureKind::Routine, 4, false, 1, true, 5},
        KindCase{ProcedureKind::Routine, 5, false, 1, true, 5},
        KindCase{ProcedureKind::Routine, 2, false, 1, true, 5},
        // The tray class follows the answer with the display off: nothing is shown, it goes on.
        KindCase{ProcedureKind::Quiet, 3, false, 1, true, 5},
        KindCase{ProcedureKind::Quiet, 4, false, 1, true, 5},
        KindCase{ProcedureKind::Quiet, 2, false, 1, true, 5}));

// The kit's tray class reports through the client's kit host with both display flags off: the
// error is logged, no error window asks, and the procedure goes on.
TEST(ErrorEntry, TheKitsTrayFailuresShowNoErrorWindow)
{
    ClientFixture fixture;
    ClientKitHost host(*fixture.client);
    fixture.desktop.answers = {3};
    logger::Procedure proc(host.QuietErrorEntry(), "SysTray", "TrayTip (Let)", logger::Procedure::OnError::FollowAnswer);
    bool nextRan = false;
    proc.Run([] { throw com::Error(com::ObjectError(513), "SysTray", "tip refused"); }, [&] { nextRan = true; });
    EXPECT_TRUE(fixture.desktop.asked.empty());
    EXPECT_TRUE(nextRan);
}

// A setting that cannot be written, whichever kind of procedure it fails in (an event handler, a
// routine, a quiet one, the kit's procedures through its host): told once a run, in a message that
// names the folder, each logged, and the procedure goes on with its next statement; no error window
// asks to retry, ignore or abort. Any other failure is answered as before.
TEST(ErrorEntry, ASettingThatCannotBeWrittenIsSaidOnceAndTheProcedureGoesOn)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.MakeObjects());
    const std::string dataPath = fixture.client->Settings().DataPath();
    std::filesystem::create_directories(dataPath);
    const std::string cannot = "Cannot create a temporary file in /home/a/dotfiles for the registry hive "
                               "/home/a/.config/kestrune/HKEY_LOCAL_MACHINE.reg: Read-only file system";
    auto unwritable = [&] {
        throw com::Error(registry::CannotWriteError, "kstConfig.Settings.ConnectionLoginServer (Let)", cannot);
    };
    fixture.desktop.answers = {logger::ActionLeave, logger::ActionLeave, logger::ActionLeave};
    int nextRan = 0;
    for (const ProcedureKind kind : {ProcedureKind::EventHandler, ProcedureKind::Routine, ProcedureKind::Quiet}) {
        ClientProcedure proc(*fixture.client, "basConnect", "SetLoginServer", kind);
        proc.Run(unwritable, [&] { ++nextRan; });
        EXPECT_FALSE(proc.Left());
    }
    ClientKitHost host(*fixture.client);
    logger::Procedure kit(host.ErrorEntry(), "frmLogin", "butLogin_Click", logger::Procedure::OnError::FollowAnswer);
    kit.Run(unwritable, [&] { ++nextRan; });
    EXPECT_EQ(nextRan, 4);
    EXPECT_EQ(fixture.desktop.messageBoxes,
              std::vector<std::string>{"Kestrune Client: The settings cannot be written: they stay as they were.\r\n\r\n" +
                                       cannot});
    EXPECT_TRUE(fixture.desktop.asked.empty()) << fixture.desktop.asked[0];
    const auto lines = Lines(dataPath + "/error.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find("0x800703F5\tKestrune Client\tfrmLogin\tbutLogin_Click\t"
                            "kstConfig.Settings.ConnectionLoginServer (Let)\t" + cannot),
              std::string::npos)
        << lines[3];

    // Another failure of an event handler still asks.
    ClientProcedure(*fixture.client, "frmMain", "butSearch_Click", ProcedureKind::EventHandler).Run([] {
        throw com::Error(com::ObjectError(2005), "kstSOAP.SOAP.Connect", "server said no");
    });
    EXPECT_EQ(fixture.desktop.asked, std::vector<std::string>{"frmMain.butSearch_Click: server said no"});
    EXPECT_EQ(fixture.desktop.messageBoxes.size(), 1u);
}

TEST(ErrorEntry, BeforeTheSettingsExistTheLogStaysInTheProgramFolderForTheRun)
{
    ClientFixture fixture;
    HandleError(*fixture.client, com::ObjectError(513), "first", 1, ProjectTitle, "basGeneral", "Main", false, false,
                "Kestrune Client.basGeneral.Main", 0, true);
    ASSERT_TRUE(fixture.MakeObjects());
    const std::string dataPath = fixture.client->Settings().DataPath();
    HandleError(*fixture.client, 91, "second", 1, ProjectTitle, "frmMain", "Form_Load", false, false, "", 0, true);

    const auto lines = Lines(fixture.tmp / "program/error.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("0x80040201\tKestrune Client\tbasGeneral\tMain\tKestrune Client.basGeneral.Main\tfirst"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("frmMain\tForm_Load"), std::string::npos) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(dataPath + "/error.log"));
}

TEST(ErrorEntry, AfterStartUpTheLogIsInTheDataFolderAndOneLoggerServesTheRun)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.MakeObjects());
    const std::string dataPath = fixture.client->Settings().DataPath();
    std::filesystem::create_directories(dataPath);

    HandleError(*fixture.client, 1, "one", 1, ProjectTitle, "basData", "UpdatePatches", false, false, "", 0, true);
    const logger::EventLogger *first = fixture.client->Program().ErrorLog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Mode(), logger::ModeAsk);
    HandleError(*fixture.client, 2, "two", 1, ProjectTitle, "basData", "UpdatePatches", false, false, "", 0, true);
    EXPECT_EQ(fixture.client->Program().ErrorLog(), first);

    EXPECT_EQ(Lines(dataPath + "/error.log").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fixture.tmp / "program/error.log"));
}

TEST(ErrorEntry, ARunWithoutErrorsMakesNoLogger)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.MakeObjects());
    ClientProcedure(*fixture.client, "basGeneral", "Main", ProcedureKind::EventHandler).Run([] {});
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);
}

} // namespace
} // namespace Kestrune
