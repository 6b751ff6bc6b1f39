#include "services/basgeneral.h"

#include "services/testsupport/fakes.h"
#include "kstConfig/settings.h"
#include "services/dates.h"
#include "services/qtdesktop.h"
#include "testsupport/scopedenv.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace Kestrune {
namespace {

using test::ClientFixture;

TEST(DateFormats, DisplayPatternFollowsTheUsersLocale)
{
    struct Case {
        const char *locale;
        const char *pattern;
        const char *shown; // 2026-03-07 14:05:09
    };
    const Case cases[] = {
        {"en_US", "M/d/yy h:mm:ss AMPM", "3/7/26 2:05:09 PM"},
        {"de_DE", "dd.MM.yy HH:mm:ss", "07.03.26 14:05:09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        ClientFixture fixture;
        const QLocale locale(QString::fromLatin1(c.locale));
        for (int32_t type : {LocaleShortDate, LocaleTimeFormat})
            fixture.desktop.locale[type] = LocaleInfoOf(locale, type);
        const std::string pattern = BuildDateDisplayFormat(*fixture.client);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(FormatDate(DateTime{2026, 3, 7, 14, 5, 9}, pattern), c.shown);
    }
}

TEST(DateFormats, OnlyTheLowerCaseMarkerBecomesAMPMAndBlanksAreTrimmed)
{
    struct Case {
        const char *date;
        const char *time;
        const char *pattern;
    };
    const Case cases[] = {
        {"M/d/yyyy", "h:mm:ss tt", "M/d/yyyy h:mm:ss AMPM"},
        {"dd.MM.yyyy", "HH:mm:ss", "dd.MM.yyyy HH:mm:ss"},
        {"yyyy-MM-dd", "TT h:mm", "yyyy-MM-dd TT h:mm"},
        {"", "", ""},
        {" d/M/yy", "", "d/M/yy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        ClientFixture fixture;
        fixture.desktop.locale = {{LocaleShortDate, c.date}, {LocaleTimeFormat, c.time}};
        EXPECT_EQ(BuildDateDisplayFormat(*fixture.client), c.pattern);
    }
    EXPECT_EQ(BuildDateWorkingFormat(), "yyyy-mm-dd HH:nn:ss");
}

TEST(DateFormats, WorkingFormatRoundTrips)
{
    const DateTime date{2026, 1, 2, 3, 4, 5};
    EXPECT_EQ(FormatDate(date, BuildDateWorkingFormat()), "2026-01-02 03:04:05");
    EXPECT_EQ(ParseDate("2026-01-02 03:04:05"), date);
    EXPECT_EQ(ParseDate("2026-01-02T03:04:05"), date);
    EXPECT_EQ(ParseDate("2026-01-02"), (DateTime{2026, 1, 2, 0, 0, 0}));
    for (const char *bad : {"n/a", "", "2026-02-30 00:00:00", "2026-01-02 24:00:00", "2026-1-2", "2026-01-02 03:04"})
        EXPECT_EQ(ParseDate(bad), std::nullopt) << bad;
}

class Automation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.MakeObjects()); }
    kstConfig::Settings &Settings() { return fixture.client->Settings(); }
    ClientFixture fixture;
};

TEST_F(Automation, NextCheckByTheUnitAndPeriod)
{
    struct Case {
        const char *last;
        int32_t period;
        const char *units;
        const char *storedLast;
        const char *next;
        int32_t storedPeriod;
        const char *storedUnits;
    };
    const Case cases[] = {
        {"2026-03-07 12:00:00", 12, "Hour(s)", "2026-03-07 12:00:00", "2026-03-08 00:00:00", 12, "Hour(s)"},
        {"2026-02-27 08:30:00", 3, "Day(s)", "2026-02-27 08:30:00", "2026-03-02 08:30:00", 3, "Day(s)"},
        {"2026-12-31 23:00:00", 7, "Week(s)", "2026-12-31 23:00:00", "2027-01-01 23:00:00", 1, "Day(s)"},
        {"2026-03-07", 2, "Hour(s)", "2026-03-07 00:00:00", "2026-03-07 02:00:00", 2, "Hour(s)"},
        // A period that would never move the next check forward counts as one.
        {"2026-03-07 12:00:00", 0, "Hour(s)", "2026-03-07 12:00:00", "2026-03-07 13:00:00", 1, "Hour(s)"},
        {"2026-03-07 12:00:00", -5, "Day(s)", "2026-03-07 12:00:00", "2026-03-08 12:00:00", 1, "Day(s)"},
        {"n/a", 1, "Day(s)", "n/a", "n/a", 1, "Day(s)"},
        {"yesterday", 1, "Day(s)", "n/a", "n/a", 1, "Day(s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.last) + " " + std::to_string(c.period) + " " + c.units);
        Settings().SetAutoUpdatePeriod(c.period);
        Settings().SetAutoUpdatePeriodUnits(c.units);
        EXPECT_TRUE(UpdateAutomationData(*fixture.client, c.last));
        EXPECT_EQ(Settings().AutoLastCheck(), c.storedLast);
        EXPECT_EQ(Settings().AutoNextCheck(), c.next);
        EXPECT_EQ(Settings().AutoUpdatePeriod(), c.storedPeriod);
        EXPECT_EQ(Settings().AutoUpdatePeriodUnits(), c.storedUnits);
    }
}

TEST(Windows, TheMainWindowInFrontDirectlyOrThroughItsOwnedWindows)
{
    ClientFixture fixture;
    test::FakeMainWindow main(10);
    fixture.client->Program().SetMainWindow(&main);
    fixture.desktop.windows = {
        {10, 0, true}, {11, 10, true}, {12, 11, true}, {13, 10, false}, {14, 0, true}, {15, 14, true}, {16, 10, true},
    };
    struct Case {
        WindowHandle foreground;
        WindowHandle current;
    };
    for (const Case c : {Case{10, 10}, Case{11, 10}, Case{12, 10}, Case{14, -1}, Case{15, -1}, Case{0, -1}}) {
        fixture.desktop.foreground = c.foreground;
        EXPECT_EQ(GetCurrentAppWindow(*fixture.client), c.current) << c.foreground;
    }
    EXPECT_EQ(CountChildWindows(*fixture.client, 10), 2) << "11 and 16; 13 is hidden, 12 is owned by 11";
    EXPECT_EQ(CountChildWindows(*fixture.client, 14), 1);
    EXPECT_EQ(CountChildWindows(*fixture.client, 99), 0);

    fixture.desktop.windows = {{20, 21, true}, {21, 20, true}};
    fixture.desktop.foreground = 20;
    EXPECT_EQ(GetCurrentAppWindow(*fixture.client), -1) << "an owner cycle ends";
}

TEST(Desktop, ScreenSaverFolderPickerAndBrowser)
{
    ClientFixture fixture;
    EXPECT_FALSE(ScreenSaverOn(*fixture.client)) << "no answer";
    fixture.desktop.screenSaver = true;
    EXPECT_TRUE(ScreenSaverOn(*fixture.client));

    EXPECT_EQ(BrowseForFolder(*fixture.client, 10, "Please select a folder.", true), "") << "cancelled";
    fixture.desktop.pickedFolder = "D:\\";
    EXPECT_EQ(BrowseForFolder(*fixture.client, 10, "Please select a folder.", true), "D:");
    fixture.desktop.pickedFolder = std::string("/home/me/Patches\0junk", 21);
    EXPECT_EQ(BrowseForFolder(*fixture.client, 7, "Which directory?", false), "/home/me/Patches");
    EXPECT_EQ(fixture.desktop.pickerCalls,
              (std::vector<std::string>{"10||Please select a folder.|new", "10||Please select a folder.|new",
                                        "7||Which directory?|old"}));

    LaunchBrowser(*fixture.client, "http://www.example.com/help/");
    LaunchBrowser(*fixture.client, "file:///bin/sh");
    LaunchBrowser(*fixture.client, "C:\\Windows\\System32\\calc.exe");
    LaunchBrowser(*fixture.client, "javascript:alert(1)");
    EXPECT_EQ(fixture.desktop.opened, (std::vector<std::string>{"http://www.example.com/help/", "/bin/sh"}));
    const std::string log = testsupport::TempDir::ReadFile(fixture.tmp / "program/error.log");
    EXPECT_NE(log.find("LaunchBrowser\tKestrune Client.basGeneral.LaunchBrowser\tRefused to open 'javascript:alert(1)'"),
              std::string::npos)
        << log;

    fixture.desktop.openFailure = "no handler";
    LaunchBrowser(*fixture.client, "https://example.com/");
    EXPECT_NE(testsupport::TempDir::ReadFile(fixture.tmp / "program/error.log").find("no handler"),
              std::string::npos);
}

TEST(Desktop, NoScreenSaverServiceAnswersFalse)
{
    // A session bus address where nothing listens: the desktop does not answer.
    const testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrune-bus");
    QtDesktop desktop;
    EXPECT_EQ(desktop.ScreenSaverActive(), std::nullopt);
}

TEST(ConvNull, TheDefaultStandsForAMissingValue)
{
    EXPECT_EQ(ConvNull(std::optional<std::string>(), ""), "");
    EXPECT_EQ(ConvNull(std::optional<std::string>("x"), "d"), "x");
    EXPECT_EQ(ConvNull(std::optional<std::string>(""), "d"), "");
}

} // namespace
} // namespace Kestrune
