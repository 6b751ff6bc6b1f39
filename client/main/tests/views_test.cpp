// The data views' side of the main window: view links, the pane's events, writing HTML, and the
// tabs and web-page buttons, against a fake pane and host.
#include "main/testsupport/fakekit.h"

#include "main/mainbrowser.h"
#include "main/mainshell.h"
#include "main/screens.h"
#include "main/viewlink.h"

#include "com/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct ParseCase {
    const char *url;
    std::optional<ViewLink> expected;
};

TEST(ViewLink, ParsesOrRejects)
{
    const ParseCase cases[] = {
        {"about:blank//install/x17x", ViewLink{"install", 17}},
        {"about:blank//DownLoad/x5x", ViewLink{"download", 5}},
        {"about:blank///x9x", ViewLink{"", 9}},                        // empty action
        {"about:blank//1/x42xtrailing/x7x", ViewLink{"1", 42}},        // text after the terminator
        {"about:blank//10/x 2.5 x", ViewLink{"10", 2}},                // blanks, a half to even
        {"about:blank//10/x3.5x", ViewLink{"10", 4}},
        {"about:blank//web/x-1e1x", ViewLink{"web", -10}},
        {"about:blank//a/b/x1x", ViewLink{"a/b", 1}},
        {"about:blank//install/x17", std::nullopt},                    // no terminator
        {"about:blank//install/xx", std::nullopt},                     // nothing between
        {"about:blank//install/x1a7x", std::nullopt},                  // a letter among the digits
        {"about:blank//install17x", std::nullopt},                     // no separator
        {"about:blank//install/X17x", std::nullopt},                   // capital separator
        {"ABOUT:BLANK//install/x17x", std::nullopt},                   // not a view link at all
        {"http://login.kestrune.example/", std::nullopt},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ParseViewLink(c.url), c.expected);
    }
    EXPECT_FALSE(IsViewLink("ABOUT:BLANK//install/x17x"));
    EXPECT_TRUE(IsViewLink("about:blank//install17x"));
}

TEST(ViewLink, AnIdentifierBeyondThirtyTwoBitsOverflows)
{
    EXPECT_EQ(ParseViewLink("about:blank//1/x2147483647x")->identifier, 2147483647);
    try {
        ParseViewLink("about:blank//1/x2147483648x");
        FAIL() << "no overflow";
    } catch (const com::Error &error) {
        EXPECT_EQ(error.Number(), com::OverflowError);
    }
}

class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        host.pages = {{42, "http://login.kestrune.example/minisite/page.asp?a=1&b=2"},
                      {43, "https://elsewhere.example/page"}};
    }

    // Shows a data view as the window does, then clears what that did.
    void ShowDataView(int16_t screen = ScreenGamesView)
    {
        shell.LoadBrowser(screen == ScreenGamesView ? host.GameDataFile() : host.DriverDataFile(), screen, false);
        view.main.location = screen == ScreenGamesView ? host.GameDataFile() : host.DriverDataFile();
        view.main.calls.clear();
        view.main.dropped.clear();
        host.log.clear();
    }

    bool Navigate(const std::string &url)
    {
        bool cancel = false;
        view.main.events->BeforeNavigate2(url, cancel);
        return cancel;
    }

    FakeHost host;
    FakeView view;
    MainShell shell{host, view};
};

struct DispatchCase {
    const char *url;
    std::vector<std::string> hostCalls;
    std::vector<std::string> launched;
};

TEST_F(ViewsTest, ViewLinksAreCancelledAndDispatched)
{
    const DispatchCase cases[] = {
        {"about:blank//install/x17x", {"ExecuteFile 17 5"}, {}},
        {"about:blank//DOWNLOAD/x5x", {"DownloadFile 5 download 5"}, {}},
        {"about:blank//1/x42xmore", {"DownloadFile 42 1 5"}, {}},
        {"about:blank///x42x", {"ExtractURL 42 5"}, {"http://login.kestrune.example/minisite/page.asp?a=1&b=2"}},
        {"about:blank//web/x43x", {"ExtractURL 43 5"}, {"https://elsewhere.example/page"}},
        {"about:blank//web/x44x", {"ExtractURL 44 5"}, {}},  // a link the data does not hold
        {"about:blank//install/x17", {}, {}},
        {"about:blank//install/xx", {}, {}},
        {"about:blank//install/x1a7x", {}, {}},
        {"about:blank//install17x", {}, {}},
    };
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.url);
        ShowDataView();
        host.launched.clear();
        EXPECT_TRUE(Navigate(c.url));
        EXPECT_EQ(host.log, c.hostCalls);
        EXPECT_EQ(host.launched, c.launched);
        EXPECT_THAT(view.main.calls, IsEmpty());
        EXPECT_EQ(shell.intScreen, ScreenGamesView);
    }
    EXPECT_THAT(host.kit.errors, IsEmpty());
}

TEST_F(ViewsTest, AnOverflowingIdentifierGoesToTheErrorEntry)
{
    ShowDataView();
    EXPECT_TRUE(Navigate("about:blank//install/x99999999999x"));
    EXPECT_THAT(host.log, IsEmpty());
    ASSERT_EQ(host.kit.errors.size(), 1u);
    EXPECT_THAT(host.kit.errors[0], HasSubstr("frmMain.brwMain_BeforeNavigate2"));
}

TEST_F(ViewsTest, ContentLinkShowsTheLoginServersPageOnTheDownloadsScreen)
{
    ShowDataView(ScreenDriversView);
    EXPECT_TRUE(Navigate("about:blank//10/x42x"));
    EXPECT_EQ(shell.intScreen, ScreenDownloads);
    EXPECT_THAT(host.log, ElementsAre("ContentLink 42 6"));
    EXPECT_THAT(view.main.dropped, ElementsAre("http://login.kestrune.example/minisite/page.asp?a=1&b=2"));
    EXPECT_THAT(view.main.calls, ElementsAre("Stop", "Navigate2 http://login.kestrune.example/minisite/page.asp?a=1&b=2"));
}

TEST_F(ViewsTest, ContentLinkElsewhereOpensInTheUsersBrowser)
{
    ShowDataView();
    EXPECT_TRUE(Navigate("about:blank//10/x43x"));
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
    EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_THAT(host.launched, ElementsAre("https://elsewhere.example/page"));
}

TEST_F(ViewsTest, ContentLinkTheDataDoesNotHoldLeavesThePane)
{
    ShowDataView();
    EXPECT_TRUE(Navigate("about:blank//10/x99x"));
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
    EXPECT_THAT(view.main.calls, IsEmpty());
}

TEST_F(ViewsTest, ContentLinkOfflineShowsTheOfflinePage)
{
    ShowDataView();
    host.online = false;
    EXPECT_TRUE(Navigate("about:blank//10/x42x"));
    EXPECT_EQ(shell.intScreen, ScreenDownloads);
    EXPECT_THAT(host.log, IsEmpty());
    ASSERT_EQ(view.main.calls.size(), 1u);
    EXPECT_THAT(view.main.calls[0], HasSubstr("offline.gif"));
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);
}

// A page of the login server (or anything else not our own data view) cannot make the client open
// a patch file or start a download.
TEST_F(ViewsTest, ViewLinksFromWebPagesDoNothing)
{
    struct Shown {
        int16_t screen;
        std::string location;
    };
    const Shown shown[] = {
        {ScreenNews, "http://login.kestrune.example/minisite/news.asp"},
        {ScreenDownloads, "http://login.kestrune.example/minisite/demos.asp"},
        {ScreenGamesView, "http://login.kestrune.example/minisite/news.asp"},
        {ScreenGamesView, "about:blank"},
        {ScreenGamesView, ""},
    };
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.location);
        shell.DisplayGraphics(s.screen);
        view.main.location = s.location;
        view.main.calls.clear();
        for (const char *link : {"about:blank//install/x17x", "about:blank//download/x5x", "about:blank//10/x42x",
                                 "about:blank//web/x42x"})
            EXPECT_TRUE(Navigate(link));
        EXPECT_THAT(host.log, IsEmpty());
        EXPECT_THAT(host.launched, IsEmpty());
        EXPECT_THAT(view.main.calls, IsEmpty());
        EXPECT_EQ(shell.intScreen, s.screen);
    }
}

TEST_F(ViewsTest, OrdinaryAddressesHideThePaneOnTheWebScreens)
{
    shell.DisplayGraphics(ScreenNews);
    view.captions.erase("lblStatus");
    EXPECT_FALSE(Navigate("http://LOGIN.kestrune.example/minisite/news.asp?a=1&b=2"));
    EXPECT_EQ(view.widths["brwMain"], 0);
    EXPECT_EQ(view.screenPointer, PointerHourglass);
    EXPECT_EQ(view.captions["lblStatus"], "http://LOGIN.kestrune.example/minisite/news.asp?a=1&&b=2");
    EXPECT_EQ(view.colours["lblStatus"], ColourBlack);

    view.main.events->DocumentComplete("http://login.kestrune.example/minisite/news.asp");
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);
    EXPECT_EQ(view.screenPointer, PointerDefault);

    shell.DisplayGraphics(ScreenDownloads);
    view.widths.clear();
    view.captions.erase("lblStatus");
    EXPECT_FALSE(Navigate("http://login.kestrune.example/minisite/demos.asp"));
    EXPECT_EQ(view.widths["brwMain"], 0);
    EXPECT_EQ(view.screenPointer, PointerHourglass);
    EXPECT_FALSE(view.captions.contains("lblStatus"));

    for (int16_t screen = 1; screen <= 6; ++screen) {
        shell.DisplayGraphics(screen);
        view.widths.clear();
        view.captions.erase("lblStatus");
        EXPECT_FALSE(Navigate(host.GameDataFile()));
        EXPECT_FALSE(Navigate("http://login.kestrune.example/minisite/news.asp"));
        EXPECT_THAT(view.widths, IsEmpty());
        EXPECT_FALSE(view.captions.contains("lblStatus"));
    }
}

// Only the login server's pages load in the pane; other addresses go to the user's browser and
// other schemes nowhere.
TEST_F(ViewsTest, OnlyLoginServerPagesAndDataFilesLoad)
{
    struct Case {
        const char *url;
        bool cancelled;
        bool launched;
    };
    const Case cases[] = {
        {"http://login.kestrune.example/minisite/demos.asp", false, false},
        {"https://login.kestrune.example/forums/default.asp", false, false},
        {"C:\\Data\\gamedata.xml", false, false},
        {"/home/alice/.local/share/kestrune/Data/gamedata.xml", false, false},
        {"https://elsewhere.example/", true, true},
        {"http://login.kestrune.example.evil.example/", true, true},
        {"http://user@login.kestrune.example/", true, true},
        {"file:///etc/passwd", true, false},
        {"kestrune-view://view/1", true, false},
        {"javascript:alert(1)", true, false},
        {"about:blank", true, false},
        {"mailto:someone@example.com", true, false},
    };
    shell.DisplayGraphics(ScreenDownloads);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        host.launched.clear();
        EXPECT_EQ(Navigate(c.url), c.cancelled);
        EXPECT_EQ(!host.launched.empty(), c.launched);
    }
}

TEST_F(ViewsTest, AFailedNavigationShowsTheNotFoundPage)
{
    view.main.location = "http://login.kestrune.example/minisite/news.asp";
    view.screenPointer = PointerHourglass;
    bool cancel = false;
    view.main.events->NavigateError("http://login.kestrune.example/x", -105, cancel);
    EXPECT_TRUE(cancel);
    ASSERT_EQ(view.main.calls.size(), 2u);
    EXPECT_EQ(view.main.calls[0], "Stop");
    EXPECT_THAT(view.main.calls[1], HasSubstr("error404.gif"));
    EXPECT_EQ(view.screenPointer, PointerDefault);
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);
}

TEST_F(ViewsTest, AFailedFirstNavigationLeavesThePaneBlank)
{
    bool cancel = false;
    view.main.events->NavigateError("http://login.kestrune.example/x", -105, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_THAT(view.main.calls, ElementsAre("Stop"));
    EXPECT_EQ(view.screenPointer, PointerDefault);
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);
}

TEST_F(ViewsTest, ApplyingATemplateOnAWebScreenChangesNoStore)
{
    shell.LoadTemplates();
    shell.LoadBrowser("http://login.kestrune.example/minisite/demos.asp", ScreenDownloads, true);
    EXPECT_EQ(host.gameTemplate, "MyGames.xslt");
    EXPECT_EQ(host.driverTemplate, "MyDrivers.xslt");
    EXPECT_THAT(view.main.calls.back(), "Navigate2 http://login.kestrune.example/minisite/demos.asp");
}

struct TabCase {
    int16_t button;
    double x;
    double y;
    double factor;
    int16_t screen; // 0: no tab
};

TEST_F(ViewsTest, TabsByBand)
{
    const TabCase cases[] = {
        {1, 75, 60, 1.0, ScreenGamesView},     {1, 1200, 420, 1.0, ScreenGamesView},
        {1, 1230, 200, 1.0, 0},                {1, 1260, 200, 1.0, ScreenDriversView},
        {1, 2505, 200, 1.0, ScreenDownloads},  {1, 3860, 200, 1.0, 0},
        {1, 5340, 200, 1.0, ScreenNews},       {1, 5341, 200, 1.0, 0},
        {1, 74, 200, 1.0, 0},                  {1, 500, 59, 1.0, 0},
        {1, 500, 421, 1.0, 0},                 {2, 500, 200, 1.0, 0},
        {1, 1000, 200, 0.8, 0},                // 1250 design twips: between games and drivers
        {1, 1200, 200, 0.8, ScreenDriversView}, // 1500
    };
    for (const TabCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " at " + std::to_string(c.factor));
        shell.DisplayGraphics(ScreenIntroduction);
        host.kit.factor = c.factor;
        host.log.clear();
        view.main.calls.clear();
        shell.Browser().picTabs_MouseUp(c.button, 0, c.x, c.y);
        EXPECT_EQ(shell.intScreen, c.screen == 0 ? int16_t(ScreenIntroduction) : c.screen);
        EXPECT_EQ(view.main.calls.empty(), c.screen == 0);
        EXPECT_FALSE(shell.fBusy);
    }
}

TEST_F(ViewsTest, TabsLoadTheirPages)
{
    shell.Browser().picTabs_MouseUp(1, 0, 100, 100);
    EXPECT_THAT(host.log, ElementsAre("ReloadUserData games"));
    EXPECT_EQ(view.main.calls.back(), "Navigate2 C:\\Data\\gamedata.xml");

    host.log.clear();
    shell.Browser().picTabs_MouseUp(1, 0, 1300, 100);
    EXPECT_THAT(host.log, ElementsAre("ReloadUserData drivers"));
    EXPECT_EQ(view.main.calls.back(), "Navigate2 C:\\Data\\driverdata.xml");

    shell.Browser().picTabs_MouseUp(1, 0, 3000, 100);
    EXPECT_EQ(view.main.calls.back(), "Navigate2 http://login.kestrune.example/minisite/demos.asp");
    shell.Browser().picTabs_MouseUp(1, 0, 4000, 100);
    EXPECT_EQ(view.main.calls.back(), "Navigate2 http://login.kestrune.example/minisite/news.asp");

    host.online = false;
    view.main.calls.clear();
    shell.Browser().picTabs_MouseUp(1, 0, 3000, 100);
    EXPECT_EQ(shell.intScreen, ScreenDownloads);
    ASSERT_EQ(view.main.calls.size(), 1u);
    EXPECT_THAT(view.main.calls[0], HasSubstr("offline.gif"));
}

TEST_F(ViewsTest, ATabClickWhileBusyDoesNothing)
{
    shell.DisplayGraphics(ScreenSearch);
    shell.fBusy = true;
    shell.Browser().picTabs_MouseUp(1, 0, 100, 100);
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_TRUE(shell.fBusy);
}

TEST_F(ViewsTest, TheSecondPartnersPanelFollowsTheTabs)
{
    host.kit.skin = "kvx001";
    shell.Browser().picTabs_MouseUp(1, 0, 4000, 100);
    EXPECT_THAT(view.brand.calls, ElementsAre("Navigate2 https://panel.kovex.example/kestrune/news.html"));
}

struct ButtonCase {
    void (MainBrowser::*click)();
    int16_t screen;
    const char *online;  // the pane's call when connected
    const char *offline; // nullptr: the offline page; "" nothing
};

TEST_F(ViewsTest, WebPageButtons)
{
    const ButtonCase cases[] = {
        {&MainBrowser::butBrowserHome_Click, ScreenDownloads, "Navigate2 http://login.kestrune.example/minisite/demos.asp", nullptr},
        {&MainBrowser::butBrowserHome_Click, ScreenNews, "Navigate2 http://login.kestrune.example/minisite/news.asp", nullptr},
        {&MainBrowser::butBrowserBack_Click, ScreenNews, "GoBack", nullptr},
        {&MainBrowser::butBrowserFwd_Click, ScreenNews, "GoForward", nullptr},
        {&MainBrowser::butBrowserRefresh_Click, ScreenNews, "Refresh", ""},
        {&MainBrowser::butBrowserDemos_Click, ScreenDownloads, "Navigate2 http://login.kestrune.example/minisite/demos.asp", nullptr},
        {&MainBrowser::butBrowserOther_Click, ScreenDownloads, "Navigate2 http://login.kestrune.example/minisite/files.asp", nullptr},
        {&MainBrowser::butBrowserNews_Click, ScreenNews, "Navigate2 http://login.kestrune.example/minisite/news.asp", nullptr},
        {&MainBrowser::butBrowserForums_Click, ScreenNews, "Navigate2 http://login.kestrune.example/forums/default.asp", nullptr},
        {&MainBrowser::butBrowserSupported_Click, ScreenNews, "Navigate2 http://login.kestrune.example/client_gamelist.asp", nullptr},
        {&MainBrowser::butBrowserAccount_Click, ScreenNews, "Navigate2 http://login.kestrune.example/minisite/login.html", nullptr},
    };
    for (const bool online : {true, false}) {
        for (const ButtonCase &c : cases) {
            SCOPED_TRACE(std::string(c.online) + (online ? " online" : " offline"));
            shell.DisplayGraphics(c.screen);
            host.online = online;
            view.main.calls.clear();
            (shell.Browser().*c.click)();
            EXPECT_EQ(shell.intScreen, c.screen);
            if (online)
                EXPECT_THAT(view.main.calls, ElementsAre(c.online));
            else if (c.offline == nullptr)
                EXPECT_THAT(view.main.calls, ElementsAre(HasSubstr("offline.gif")));
            else
                EXPECT_THAT(view.main.calls, IsEmpty());
        }
    }
}

TEST_F(ViewsTest, LaunchAndEmailButtons)
{
    view.main.location = "http://login.kestrune.example/minisite/news.asp";
    shell.Browser().butBrowserLaunch_Click();
    EXPECT_THAT(host.launched, ElementsAre("http://login.kestrune.example/minisite/news.asp"));

    host.online = false;
    shell.Browser().butBrowserLaunch_Click();
    EXPECT_THAT(host.launched, ElementsAre("http://login.kestrune.example/minisite/news.asp"));
    EXPECT_THAT(view.main.calls, ElementsAre(HasSubstr("offline.gif")));

    // The mail link needs no connection.
    shell.Browser().butBrowserEmail_Click();
    EXPECT_THAT(host.log, ElementsAre("OpenMailLink support@login.kestrune.example"));
}

TEST_F(ViewsTest, DisplayHTMLHidesThePaneWhileWriting)
{
    shell.Browser().DisplayHTML("<p>hello</p>");
    EXPECT_THAT(view.main.calls, ElementsAre("Write <p>hello</p>"));
    EXPECT_THAT(view.widthLog, ElementsAre("brwMain 0", "brwMain 7920"));
}

} // namespace
} // namespace Kestrune::test
