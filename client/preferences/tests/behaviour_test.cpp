// What the user's changes do: Apply and Close, the option rules, the search-folder list and
// the actions.
#include "fixture.h"

#include "kstData/store.h"
#include "services/testsupport/readonlysettings.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace preferences;
using namespace preferences::test;
using registry::Store;

namespace {

// Seeds one search folder, so Apply passes the no-folder check.
void WithFolders(Store &s) { Text(s, RootKey, "SearchPath", "C:\\Games"); }

// Reads the raw local-machine hive file, so comparing text before and after Apply shows whether
// anything at all was written.
std::string HiveText(Fixture &f)
{
    return testsupport::TempDir::ReadFile(
        registry::Store(f.tmp.Path() + "/registry").HiveFile(registry::Hive::LocalMachine));
}

} // namespace

// ---- Apply and Close ----

TEST(Apply, RefusalsWriteNothing)
{
    // Each row is a refusal. The last row shows that with no folder and no scanner path, only the
    // scanner's message is shown (one dialog).
    struct Case {
        const char *what;
        bool emptyList;
        int16_t useTool;
        std::string toolPath; // "<folder>": an existing folder
        const char *message;
    } cases[] = {
        {"no folder", true, 0, "", "Changes not saved - No search path specified"},
        {"scanner without path", false, 1, "", "Changes not saved - Invalid AntiVirus path"},
        {"scanner path missing", false, 1, "C:\\nowhere\\FSAV.EXE", "Changes not saved - Invalid AntiVirus path"},
        {"scanner path a folder", false, 1, "<folder>", "Changes not saved - Invalid AntiVirus path"},
        {"both: the scanner's message", true, 1, "", "Changes not saved - Invalid AntiVirus path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(WithFolders);
        f.P().Form_Load();
        const std::string before = HiveText(f);
        ASSERT_NE(before.find("SearchPath"), std::string::npos);
        if (c.emptyList)
            f.C("lstSearchInclude").rows.clear();
        f.C("chkPluginsUseAVTool").value = c.useTool;
        // "<folder>" becomes a real folder under the temp dir: the path exists but is not a plain
        // file, so it must still be refused.
        f.C("txtPluginsAVToolPath").text = c.toolPath == "<folder>" ? f.tmp.Folder("tool") : c.toolPath;
        // A typed change gives Apply something to save; after the refusal it must still count as
        // unsaved.
        f.P().TextTyped("txtGeneralAccount", "changed@example.org");
        f.P().butApply_Click();
        EXPECT_EQ(f.C("lblStatus").text, c.message);
        EXPECT_EQ(f.C("lblStatus").colour, ColourDarkRed);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0], std::string("!") + c.message);
        // 42 is the window handle the fixture gives the preferences window.
        EXPECT_EQ(f.dialogs.owners[0], 42) << "owned by the preferences window";
        EXPECT_EQ(HiveText(f), before);
        EXPECT_TRUE(f.P().fUnsavedChanges);
    }
}

TEST(Apply, WritesEveryOptionAsShown)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    // The empty middle row must be dropped when the rows are joined with "|".
    f.C("lstSearchInclude").rows = {"C:\\Games", "", "D:\\Games"};
    f.P().TextTyped("txtGeneralAccount", "ann@example.org");
    f.P().TextTyped("txtGeneralPatch", "D:\\Patches");
    // `BoxClicked` toggles a box and runs its handler, as a user click would.
    f.P().BoxClicked("chkSearchDrivers"); // on by default: now off
    f.P().BoxClicked("chkStartupMinimise"); // disabled without the tray: stays off
    f.P().BoxClicked("chkStartupLatest");
    f.P().BoxClicked("chkConnectionAutoDial");
    f.C("chkPluginsUseAVTool").value = 0;
    // With the scanner unticked its path is not checked and is stored even though the file does
    // not exist.
    f.C("txtPluginsAVToolPath").text = "C:\\nowhere\\FSAV.EXE"; // unticked: stored as it is
    f.P().cboAutoUpdatePeriodUnits_Choose(0);
    f.P().butApply_Click();

    kstConfig::Settings &s = f.Settings();
    EXPECT_EQ(s.Username(), "ann@example.org");
    EXPECT_EQ(s.PatchPath(), "D:\\Patches");
    EXPECT_EQ(s.SearchPath(), "C:\\Games|D:\\Games") << "the empty row is not stored";
    const std::string options = s.SearchOptions();
    // Unticking the drivers box shows up as `s_include="0"` on the driver entries of the search
    // options, and on the DirectX one below.
    EXPECT_NE(options.find("s_a_type=\"5\" s_a_name=\"Graphics Drivers\" s_e_type=\"1\" s_e_name=\"Graphics Driver\" "
                           "s_include=\"0\""),
              std::string::npos)
        << options;
    EXPECT_NE(options.find("s_e_name=\"DirectX API\" s_include=\"0\""), std::string::npos) << options;
    EXPECT_FALSE(s.StartupMinimise());
    EXPECT_TRUE(s.StartupLatest());
    EXPECT_TRUE(s.ConnectionAutoDial());
    EXPECT_EQ(s.PluginsAVToolPath(), "C:\\nowhere\\FSAV.EXE");
    EXPECT_EQ(s.AutoUpdatePeriodUnits(), "Hour(s)");
    EXPECT_EQ(f.C("lblStatus").text, "Configuration Changes Saved");
    EXPECT_EQ(f.C("lblStatus").colour, ColourBlack);
    EXPECT_FALSE(f.P().fUnsavedChanges);
    // Apply pushes the tray state to the main window; here the tray is off, hence "InTray=False".
    EXPECT_EQ(f.main.calls, std::vector<std::string>{"InTray=False"});
    // The tooltips box was untouched, so no restart question appears.
    EXPECT_TRUE(f.dialogs.shown.empty()) << "no restart question";
}

// The settings kept as links into a folder that cannot be written (a read-only store of dotfiles): a
// changed option cannot be stored. The status says the changes were not saved and the window keeps
// them as unsaved; why is said once, naming the folder, and nothing asks to retry. Regression: the
// status said "Configuration Changes Saved".
TEST(Apply, ChangesTheSettingsCannotTakeAreNotSaidToBeSaved)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    f.P().TextTyped("txtGeneralAccount", "changed@example.org");
    const Kestrune::test::ReadOnlySettings settings(f.tmp);
    // `Run` yields no text when no read-only mount can be made, hence the skip below.
    const auto said = settings.Run([&](std::ostream &out) {
        f.P().butApply_Click();
        out << f.C("lblStatus").text << (f.C("lblStatus").colour == ColourDarkRed ? ", dark red" : "")
            << (f.P().fUnsavedChanges ? ", unsaved" : "") << "\n";
        Kestrune::test::ReadOnlySettings::Shown(out, {f.desktop.messageBoxes, f.desktop.asked, f.dialogs.shown});
    });
    if (!said)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    // One status line with its colour and unsaved mark, then the settings' own message once; any
    // retry question would appear as further lines.
    EXPECT_EQ(*said, "Changes not saved - not every setting could be written, dark red, unsaved\n" + settings.Message() +
                         "\n");
}

TEST(Apply, PeriodRoundsHalfToEvenAndIsAtLeastOne)
{
    // Stored periods round half to even and are at least 1: 2.5 gives 2, 3.5 gives 4, 0.5 rounds
    // to 0 and then becomes 1, -3 becomes 1.
    const std::pair<const char *, int32_t> cases[] = {{"2.5", 2}, {"3.5", 4}, {"0.5", 1}, {"0.4", 1},
                                                      {"0", 1},   {"-3", 1},  {"7", 7},   {"2.6", 3}};
    for (const auto &[typed, stored] : cases) {
        SCOPED_TRACE(typed);
        Fixture f(WithFolders);
        f.P().Form_Load();
        f.P().TextTyped("txtAutoUpdatePeriod", typed);
        f.P().butApply_Click();
        EXPECT_EQ(f.Settings().AutoUpdatePeriod(), stored);
        // Apply also writes the stored number back into the box.
        EXPECT_EQ(f.C("txtAutoUpdatePeriod").text, std::to_string(stored)) << "the box shows what is stored";
    }
}

TEST(Apply, NextCheckFollowsTheNewPeriodAtOnce)
{
    Fixture f([](Store &s) {
        WithFolders(s);
        Text(s, AutomationKey, "LastCheck", "2024-03-06 09:00:00");
    });
    // Fixed date and time formats make the next-check text predictable.
    f.desktop.locale[Kestrune::LocaleShortDate] = "yyyy-MM-dd";
    f.desktop.locale[Kestrune::LocaleTimeFormat] = "HH:mm:ss";
    f.P().Form_Load();
    f.P().TextTyped("txtAutoUpdatePeriod", "6");
    // Unit index 0 is hours, so 09:00 plus 6 gives 15:00 on the same day.
    f.P().cboAutoUpdatePeriodUnits_Choose(0);
    f.P().butApply_Click();
    EXPECT_EQ(f.Settings().AutoNextCheck(), "2024-03-06 15:00:00");
    EXPECT_EQ(f.C("lblAutoNextCheck").text, "2024-03-06 15:00:00");
}

TEST(Apply, RestartQuestionOnlyAfterTheTooltipsBoxChanged)
{
    for (const int32_t answer : {kit::AnswerYes, kit::AnswerNo}) {
        SCOPED_TRACE(answer);
        Fixture f(WithFolders);
        f.P().Form_Load();
        f.P().BoxClicked("chkGeneralEnableTooltips");
        // Two clicks return the box to its first state, but the restart flag stays set.
        f.P().BoxClicked("chkGeneralEnableTooltips"); // back to its first state: still a restart
        f.dialogs.answers = {answer};
        f.P().butApply_Click();
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0], "?You will need to restart Kestrune to apply the changes you have made\r\n\r\n"
                                      "Do you want to close Kestrune now?  You will need to restart manually.");
        // Owner 0: unlike the refusals, the restart question is not owned by the preferences
        // window.
        EXPECT_EQ(f.dialogs.owners[0], 0);
        EXPECT_EQ(f.C("lblStatus").text, "Configuration Changes Saved");
        // Yes closes the app through the main window; No leaves it open, and both save.
        const bool closed = std::find(f.main.calls.begin(), f.main.calls.end(), "CloseApp(True)") != f.main.calls.end();
        EXPECT_EQ(closed, answer == kit::AnswerYes);
        f.P().butApply_Click();
        // The restart flag is cleared after the first Apply, so the question comes once.
        EXPECT_EQ(f.dialogs.shown.size(), 1u) << "a second Apply does not ask again";
    }
}

TEST(Apply, TrayBoxSwitchesTheTrayIconAtOnce)
{
    Fixture f([](Store &s) {
        WithFolders(s);
        // Auto-Login is seeded on, so ticking the tray asks nothing.
        Number(s, RootKey, "AutoLogin", 1);
    });
    f.P().Form_Load();
    f.P().BoxClicked("chkAutoSystemTray");
    f.P().butApply_Click();
    EXPECT_EQ(f.main.calls, std::vector<std::string>{"InTray=True"});
    EXPECT_TRUE(f.Settings().AutoSystemTray());
}

TEST(Close, AsksOnlyAboutUnsavedChanges)
{
    {
        // Tray on without Auto-Login makes loading ask its own question; answering No, closing
        // then unloads without a further question.
        Fixture f([](Store &s) { Number(s, AutomationKey, "SystemTray", 1); }); // a question while loading
        f.dialogs.answers = {kit::AnswerNo};
        f.P().Form_Load();
        f.P().butClose_Click();
        EXPECT_EQ(f.dialogs.shown.size(), 1u) << "only the loading's question";
        EXPECT_EQ(f.unloads, 1);
    }
    {
        // No search folder, so the Yes answer to saving reaches Apply, which refuses; its notice
        // is the second dialog.
        Fixture f; // no folder: Apply refuses
        f.P().Form_Load();
        f.P().BoxClicked("chkSearchDemos");
        f.dialogs.answers = {kit::AnswerYes};
        f.P().butClose_Click();
        ASSERT_EQ(f.dialogs.shown.size(), 2u);
        EXPECT_EQ(f.dialogs.shown[0], "?You have unsaved changes!\r\n\r\nDo you want to save them?");
        EXPECT_EQ(f.dialogs.shown[1], "!Changes not saved - No search path specified");
        EXPECT_EQ(f.unloads, 0) << "the window stays open";
    }
    {
        Fixture f(WithFolders);
        f.P().Form_Load();
        f.P().TextTyped("txtGeneralAccount", "dropped@example.org");
        // No discards the change: the window unloads and the account stays empty in the settings.
        f.dialogs.answers = {kit::AnswerNo};
        f.P().butClose_Click();
        EXPECT_EQ(f.unloads, 1);
        EXPECT_EQ(f.Settings().Username(), "");
    }
}

// ---- The option rules ----

TEST(Rules, TrayAndAutoLogin)
{
    // `minimiseEnabled` also stands for the auto-check box and the period box's enabled state and
    // border, which follow the same tray value; `questions` counts the dialogs shown.
    struct Case {
        const char *what;
        int16_t login, tray; // loaded
        const char *changed;
        int32_t answer;
        int16_t loginAfter, trayAfter;
        bool minimiseEnabled;
        size_t questions;
    } cases[] = {
        {"tick tray, login off, Yes", 0, 0, "chkAutoSystemTray", kit::AnswerYes, 1, 1, true, 1},
        {"tick tray, login off, No", 0, 0, "chkAutoSystemTray", kit::AnswerNo, 0, 0, false, 1},
        {"tick tray, login on", 1, 0, "chkAutoSystemTray", kit::AnswerNo, 1, 1, true, 0},
        {"untick tray", 1, 1, "chkAutoSystemTray", kit::AnswerNo, 1, 0, false, 0},
        {"untick login, tray on, Yes", 1, 1, "chkStartupLogin", kit::AnswerYes, 0, 0, false, 1},
        {"untick login, tray on, No", 1, 1, "chkStartupLogin", kit::AnswerNo, 1, 1, true, 1},
        {"untick login, tray off", 1, 0, "chkStartupLogin", kit::AnswerNo, 0, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f([&](Store &s) {
            Number(s, RootKey, "AutoLogin", uint32_t(c.login));
            Number(s, AutomationKey, "SystemTray", uint32_t(c.tray));
            // Auto refresh starts off, so ticking the tray can be seen to tick it.
            Number(s, AutomationKey, "AutoRefresh", 0);
        });
        f.P().Form_Load();
        f.dialogs.answers = {c.answer};
        f.P().BoxClicked(c.changed);
        EXPECT_EQ(f.dialogs.shown.size(), c.questions);
        EXPECT_EQ(f.C("chkStartupLogin").value, c.loginAfter);
        EXPECT_EQ(f.C("chkAutoSystemTray").value, c.trayAfter);
        EXPECT_EQ(f.C("chkStartupMinimise").enabled, c.minimiseEnabled);
        EXPECT_EQ(f.C("chkAutoCheckData").enabled, c.minimiseEnabled);
        EXPECT_EQ(f.C("txtAutoUpdatePeriod").enabled, c.minimiseEnabled);
        EXPECT_EQ(f.C("txtAutoUpdatePeriod").border, c.minimiseEnabled);
        // The minimise label stays enabled in every case; only its box follows the tray.
        EXPECT_TRUE(f.C("lblStartupMinimise").enabled);
        if (c.trayAfter == 1 && c.tray == 0) {
            EXPECT_EQ(f.C("chkAutoRefresh").value, 1) << "the tray ticks refresh";
        }
        EXPECT_TRUE(f.P().fUnsavedChanges);
        // Both guard flags must be down after the click, including after nested handlers.
        EXPECT_FALSE(f.P().fInSystemTrayClick);
        EXPECT_FALSE(f.P().fInStartupLoginClick);
    }
}

TEST(Rules, IntroductionOnTheStartupTab)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    // The introduction rule acts only on tab 4.
    f.P().intCurrentTab = 4;
    f.P().DisplayGraphics(4);
    // A label click ticks its box and runs the rule.
    f.P().LabelClick("lblStartupLatest");
    EXPECT_EQ(f.C("chkStartupLatest").value, 1);
    EXPECT_EQ(f.C("chkStartupScreen").value, 0);
    EXPECT_FALSE(f.C("chkStartupScreen").enabled);
    EXPECT_FALSE(f.C("lblStartupScreen").enabled);
    EXPECT_EQ(f.C("lblStatus").text, "Introduction is disabled for auto start-up options");
    // Unticking re-enables the introduction because the refresh option is also off; its value
    // stays 0.
    f.P().BoxClicked("chkStartupLatest");
    EXPECT_TRUE(f.C("chkStartupScreen").enabled);
    EXPECT_EQ(f.C("chkStartupScreen").value, 0);
    EXPECT_EQ(f.C("lblStatus").text, "");

    // On another tab the rule only marks.
    Fixture other(WithFolders); // on another tab the rule only marks
    other.P().Form_Load();
    other.P().BoxClicked("chkStartupRefresh");
    EXPECT_TRUE(other.C("chkStartupScreen").enabled);
    EXPECT_TRUE(other.P().fUnsavedChanges);
}

TEST(Rules, LabelsToggleTheirBoxes)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    // The tray is off, so the minimise box is disabled: its label changes nothing and marks
    // nothing.
    f.P().LabelClick("lblStartupMinimise");
    EXPECT_EQ(f.C("chkStartupMinimise").value, 0) << "the tray is off: the minimise box is disabled";
    EXPECT_FALSE(f.P().fUnsavedChanges);
    for (const BoxRow &row : OptionBoxes()) {
        // Skipped: the rule boxes whose clicks ask questions, and labels that are disabled.
        if (row.box == "chkStartupMinimise" || row.box == "chkAutoSystemTray" || row.box == "chkStartupLogin" ||
            !f.C(row.label).enabled)
            continue;
        SCOPED_TRACE(std::string(row.label));
        const int16_t before = f.C(row.box).value;
        f.P().LabelClick(row.label);
        EXPECT_EQ(f.C(row.box).value, before == 0 ? 1 : 0);
    }
    f.P().fUnsavedChanges = false;
    f.P().fRestartNeeded = false;
    // The tooltips label runs the box's handler, so it marks a change and asks for a restart.
    f.P().LabelClick("lblGeneralEnableTooltips");
    EXPECT_TRUE(f.P().fUnsavedChanges);
    EXPECT_TRUE(f.P().fRestartNeeded);
}

TEST(Rules, PeriodMustBeNumeric)
{
    // True means the box refuses: empty and trailing letters fail, a decimal passes.
    const std::pair<const char *, bool> cases[] = {{"", true}, {"12abc", true}, {"12", false}, {"2.5", false}};
    for (const auto &[typed, refused] : cases) {
        SCOPED_TRACE(typed);
        Fixture f(WithFolders);
        f.P().Form_Load();
        f.P().TextTyped("txtAutoUpdatePeriod", typed);
        EXPECT_EQ(f.P().txtAutoUpdatePeriod_Validate(), refused);
        EXPECT_EQ(f.dialogs.shown.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(f.dialogs.shown[0], "!You must enter a numeric value");
        }
    }
}

// ---- The search-folder list ----

TEST(SearchFolders, AddRefuseAndRemove)
{
    // No seeded folders, so the list starts empty.
    Fixture f;
    f.P().Form_Load();
    const auto add = [&](std::optional<std::string> picked) {
        f.desktop.pickedFolder = std::move(picked);
        // Clearing the flag before each addition shows whether that addition alone marked a
        // change.
        f.P().fUnsavedChanges = false;
        f.P().butSearchAddPath_Click();
    };
    // The trailing backslash is dropped.
    add("C:\\Games\\");
    EXPECT_EQ(f.C("lstSearchInclude").rows, std::vector<std::string>{"C:\\Games"});
    EXPECT_FALSE(f.C("txtSearchInfo").visible);
    EXPECT_TRUE(f.P().fUnsavedChanges);
    // The title names what the chooser is for, and its prompt says what may be chosen.
    EXPECT_EQ(f.desktop.pickerCalls.back(),
              "42|Add a Kestrune Search Path|Kestrune allows you to select folders or drives on both your local PC and "
              "any networked machines.|new");

    // A duplicate is refused through the dark-red status, not a dialog, and is not marked.
    add("C:\\Games");
    EXPECT_EQ(f.C("lstSearchInclude").rows.size(), 1u);
    EXPECT_EQ(f.C("lblStatus").text, "Location not added - already exists in the search list");
    EXPECT_EQ(f.C("lblStatus").colour, ColourDarkRed);
    EXPECT_FALSE(f.P().fUnsavedChanges);

    add("My Computer");
    EXPECT_EQ(f.dialogs.shown.back(), "!Please select a drive or folder");
    EXPECT_FALSE(f.P().fUnsavedChanges);

    // "|" separates stored locations, so this name would come back as two.
    add("D:\\Odd|Name");
    EXPECT_EQ(f.C("lstSearchInclude").rows.size(), 1u) << "a name holding the separator is refused";
    EXPECT_FALSE(f.P().fUnsavedChanges);

    // A cancel adds nothing but still marks.
    add(std::nullopt); // cancelled
    EXPECT_EQ(f.C("lstSearchInclude").rows.size(), 1u);
    EXPECT_TRUE(f.P().fUnsavedChanges);

    // Added because the duplicate check is case-sensitive. "C:\" becomes "C:" and "E:\\" loses one
    // backslash.
    add("c:\\games");
    add("C:\\");
    add("E:\\\\");
    EXPECT_EQ(f.C("lstSearchInclude").rows,
              (std::vector<std::string>{"C:\\Games", "c:\\games", "C:", "E:\\"}));

    f.P().lstSearchInclude_Select(1);
    // Removes "c:\games" (row 1); the selection then moves to row 0.
    f.P().lstSearchInclude_KeyDown(46, 4); // Alt+Delete removes too
    EXPECT_EQ(f.C("lstSearchInclude").rows, (std::vector<std::string>{"C:\\Games", "C:", "E:\\"}));
    EXPECT_EQ(f.C("lstSearchInclude").listIndex, 0);

    // With no selection, nothing is removed but a change is still marked.
    f.P().lstSearchInclude_Select(-1);
    f.P().fUnsavedChanges = false;
    f.P().butSearchRemovePath_Click();
    EXPECT_EQ(f.C("lstSearchInclude").rows.size(), 3u);
    EXPECT_TRUE(f.P().fUnsavedChanges) << "nothing removed, still marked";

    // Removing every row brings the help text back.
    for (int i = 0; i < 3; ++i) {
        f.P().lstSearchInclude_Select(0);
        f.P().butSearchRemovePath_Click();
    }
    EXPECT_TRUE(f.C("lstSearchInclude").rows.empty());
    EXPECT_TRUE(f.C("txtSearchInfo").visible);
}

TEST(SearchFolders, ALinuxFolderIsStoredInItsWindowsForm)
{
    Fixture f;
    f.P().Form_Load();
    // The Linux root becomes "Z:": its Wine drive, without the trailing backslash.
    f.desktop.pickedFolder = "/";
    f.P().butSearchAddPath_Click();
    EXPECT_EQ(f.C("lstSearchInclude").rows, std::vector<std::string>{"Z:"});
}

// ---- The actions ----

TEST(Actions, VersionCheckAccountAndDetails)
{
    Fixture f(WithFolders);
    f.client->Session().SetHost("login.example.org");
    f.P().Form_Load();
    f.P().TextTyped("txtGeneralAccount", "typed@example.org");
    // The version check runs with both flags set; "send details" uses the typed account, not the
    // stored one, and the account button opens the login page on the session's host.
    f.P().ClickButton("butCheckVersion");
    f.P().ClickButton("butGeneralSendDetails");
    f.P().ClickButton("butGeneralAccount");
    EXPECT_EQ(f.main.calls,
              (std::vector<std::string>{"IsCurrentVersion(True,True)", "SendUserDetails(typed@example.org)"}));
    EXPECT_EQ(f.desktop.opened, std::vector<std::string>{"http://login.example.org/client_login.asp"});
    EXPECT_TRUE(f.C("txtGeneralAccount").visible) << "the current tab is shown again";
}

TEST(Actions, DownloadsFolderReset)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    // With no download folder set, only a notice appears.
    f.P().butGeneralResetDownloadFolder_Click();
    EXPECT_EQ(f.dialogs.shown.back(), "!You do not have a default download location");
    f.Settings().SetDemosPath("/home/ann/Demos");
    f.dialogs.answers = {kit::AnswerNo};
    // No keeps the folder; Yes clears it with a notice and marks nothing.
    f.P().butGeneralResetDownloadFolder_Click();
    EXPECT_EQ(f.Settings().DemosPath(), "/home/ann/Demos");
    f.dialogs.answers = {kit::AnswerYes};
    f.P().butGeneralResetDownloadFolder_Click();
    EXPECT_EQ(f.Settings().DemosPath(), "");
    EXPECT_TRUE(f.dialogs.shown.back().starts_with("!Your default download location has now been reset"));
    EXPECT_FALSE(f.P().fUnsavedChanges);
}

TEST(Actions, PatchFolderPicker)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    f.desktop.pickedFolder = std::nullopt;
    // A cancelled picker still marks. The picker gets an empty title and is recorded as "new".
    f.P().butGeneralPatch_Click();
    EXPECT_TRUE(f.P().fUnsavedChanges) << "marked even when cancelled";
    EXPECT_EQ(f.desktop.pickerCalls.back(), "42||Please select a folder.|new");
    // Kept as the Linux folder the picker gave, which every reader of the setting understands.
    f.desktop.pickedFolder = "/home/ann/My Patches";
    // Unlike a search folder, the patch folder is kept as the Linux path, with no Windows form.
    f.P().butGeneralPatch_Click();
    EXPECT_EQ(f.C("txtGeneralPatch").text, "/home/ann/My Patches");
}

TEST(Actions, ScannerFolder)
{
    struct Case {
        std::vector<const char *> files;
        // The rows cover one program, two programs where fsav.exe is the one chosen, a Linux
        // scanner, and no known program.
        const char *program; // the file found, as it is named; "" none found
        const char *logo;
        const char *status;
    } cases[] = {
        {{"NAVW32.EXE"}, "NAVW32.EXE", "swpAVLogoNAV", "Norton AntiVirus selected to scan patches"},
        {{"fsav.exe", "NAVW32.EXE"}, "fsav.exe", "swpAVLogoFSecure", "F-Secure selected to scan patches"},
        {{"clamscan"}, "clamscan", "swpAVLogoClamAV", "ClamAV selected to scan patches"},
        {{"readme.txt"}, "", "", "AntiVirus Software could not be located"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        Fixture f(WithFolders);
        f.P().Form_Load();
        const std::string folder = f.tmp.Folder("scanner");
        for (const char *file : c.files)
            f.tmp.Write(std::string("scanner/") + file, "x");
        f.desktop.pickedFolder = folder;
        // The scanner picker is recorded with "old", unlike the search and patch pickers.
        f.P().butPluginsAV_Click();
        const std::string path = f.C("txtPluginsAVToolPath").text;
        if (*c.program) {
            // The Linux path of the file, as the user knows it.
            EXPECT_EQ(path, folder + "/" + c.program);
            EXPECT_EQ(f.C("chkPluginsUseAVTool").value, 1);
            EXPECT_EQ(f.C("lblStatus").colour, ColourBlack);
        } else {
            // Nothing found: the path is cleared, the box unticked and the status turns dark red.
            EXPECT_EQ(path, "");
            EXPECT_EQ(f.C("chkPluginsUseAVTool").value, 0);
            EXPECT_EQ(f.C("lblStatus").colour, ColourDarkRed);
        }
        EXPECT_EQ(f.C("picAVLogo").picture, c.logo);
        EXPECT_EQ(f.C("lblStatus").text, c.status);
        EXPECT_TRUE(f.P().fUnsavedChanges);
        EXPECT_TRUE(f.desktop.pickerCalls.back().ends_with("|old"));
        // Apply must accept the found path even though it is a Linux path.
        f.P().butApply_Click();
        EXPECT_FALSE(f.P().fUnsavedChanges) << "Apply accepts what the picker found";
        EXPECT_EQ(f.Settings().PluginsAVToolPath(), path) << "kept as shown";
    }
}

TEST(Actions, MasterResetClearsTheDataFilesNotTheSettings)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    Kestrune::Client &c = *f.client;
    c.Data().AppDataStore().WriteData("<kst_applicationdata created='2024-03-05 14:07:09'><a/></kst_applicationdata>");
    c.Data().GameDataStore().WriteData("<kst_gamedata><a a_name='x'/></kst_gamedata>");
    c.Data().DriverDataStore().WriteData("<kst_driverdata><a a_name='y'/></kst_driverdata>");
    f.Settings().SetUsername("ann@example.org");

    // No leaves the data files as they were.
    f.dialogs.answers = {kit::AnswerNo};
    f.P().butMasterReset_Click();
    EXPECT_NE(c.Data().GameDataStore().ReadData().find("a_name"), std::string::npos) << "No changes nothing";

    f.dialogs.answers = {kit::AnswerYes};
    f.P().butMasterReset_Click();
    // Yes empties the application and game data, deletes the driver file, resets the last-data
    // label to "n/a" and refreshes the main window; the settings such as account and search path
    // survive.
    EXPECT_EQ(c.Data().AppDataDOM().Xml(), "<kst_applicationdata/>");
    EXPECT_EQ(c.Data().UserDataDOM().DocumentElement().Xml(), "<kst_gamedata/>");
    EXPECT_FALSE(std::filesystem::exists(c.Data().DriverDataStore().DataFile())) << "the other view's file stays deleted";
    EXPECT_EQ(f.C("lblAutoLastData").text, "n/a");
    EXPECT_EQ(f.main.calls, std::vector<std::string>{"Refresh"});
    EXPECT_TRUE(f.dialogs.shown.back().starts_with("!Your data files have been cleared"));
    EXPECT_EQ(f.Settings().Username(), "ann@example.org");
    EXPECT_EQ(f.Settings().SearchPath(), "C:\\Games");
}

TEST(Actions, FlagResetsRunOnClickAndRewriteTheGameData)
{
    Fixture f(WithFolders);
    f.P().Form_Load();
    Kestrune::Client &c = *f.client;
    std::vector<std::string> focused;
    f.P().setFocus = [&](std::string_view name) { focused.emplace_back(name); };
    c.Data().GameDataStore().WriteData("<kst_gamedata><a a_dupes_q='0' a_update_q='0'/></kst_gamedata>");
    // Each click writes the duplicates flag and shows the same notice again.
    f.P().ClickButton("butSearchAutoManage");
    f.P().ClickButton("butSearchAutoManage");
    EXPECT_NE(c.Data().GameDataStore().ReadData().find("a_dupes_q=\"1\""), std::string::npos);
    EXPECT_EQ(f.dialogs.shown, (std::vector<std::string>{"!You will now be notified about duplicate games",
                                                         "!You will now be notified about duplicate games"}));
    // The track reset sets `update_q_all` and the per-entry update flag in the game data.
    f.P().ClickButton("butSearchAutoTrack");
    const std::string data = c.Data().GameDataStore().ReadData();
    EXPECT_NE(data.find("update_q_all=\"1\""), std::string::npos) << data;
    EXPECT_NE(data.find("a_update_q=\"1\""), std::string::npos) << data;
    // Focus goes to Apply after each action, and no unsaved change is marked.
    EXPECT_EQ(focused, (std::vector<std::string>{"butApply", "butApply", "butApply"}));
    EXPECT_FALSE(f.P().fUnsavedChanges);
}
