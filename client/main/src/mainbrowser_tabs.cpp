// The tab strip and the web-page buttons of the downloads and news screens.
#include "main/mainbrowser.h"

#include "kiterrorentry_p.h"
#include "main/browserhost.h"
#include "main/cobrand.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"
#include "main/programhost.h"
#include "main/screens.h"

#include "kit/skin.h"

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

// The tabs' bands in design twips, inclusive, in the order they are tested.
struct TabBand {
    // Left and right edges of one tab in design twips, both inclusive, and the screen it opens.
    double from;
    double to;
    int16_t screen;
};
// The order matters twice: the first band containing x wins, and a band's index here also picks
// its partner panel page below. Gaps such as 1201 to 1259 hit no tab.
constexpr TabBand TabBands[] = {
    {75, 1200, ScreenGamesView},
    {1260, 2445, ScreenDriversView},
    {2505, 3855, ScreenDownloads},
    {3870, 5340, ScreenNews},
};
// The vertical band, in design twips, that a click must fall in to hit any tab.
constexpr double TabTop = 60;
constexpr double TabBottom = 420;

constexpr std::string_view DemosPage = "/minisite/demos.asp";
constexpr std::string_view FilesPage = "/minisite/files.asp";
constexpr std::string_view NewsPage = "/minisite/news.asp";
constexpr std::string_view AccountPage = "/minisite/login.html";
constexpr std::string_view ForumsPage = "/forums/default.asp";
constexpr std::string_view GameListPage = "/client_gamelist.asp";

// The login server names its own host, and port, when it has one.
std::string ServerHost(std::string server)
{
    // Everything from the first colon on is dropped, so a port never reaches the mail domain:
    // "host:8080" gives "host", and text without a colon comes back unchanged.
    if (const size_t colon = server.find(':'); colon != std::string::npos)
        server.erase(colon);
    return server;
}

} // namespace

void MainBrowser::picTabs_MouseUp(int16_t button, int16_t, double x, double y)
{
    // A click while another handler is busy is ignored; the flag is set for the length of this
    // handler.
    if (m_state.fBusy)
        return;
    m_state.fBusy = true;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "picTabs_MouseUp", FollowAnswer);
    const TabBand *tab = nullptr;
    // Screen coordinates are scaled to design twips: at a factor of 1.5, a click at x 3900 becomes
    // 2600, inside the downloads band 2505 to 3855.
    proc.Run([&] {
        const double factor = m_host.InterfaceDPIFactor();
        x /= factor;
        y /= factor;
    });
    // Only the left button inside the tab strip's height picks a tab, and none is picked once the
    // scaling step has made the procedure leave.
    if (!proc.Left() && button == 1 && y >= TabTop && y <= TabBottom) {
        for (const TabBand &band : TabBands)
            if (x >= band.from && x <= band.to) {
                tab = &band;
                break;
            }
    }
    if (tab != nullptr) {
        switch (tab->screen) {
        case ScreenGamesView:
            // The games and drivers tabs reload user data first (false for games, true for
            // drivers) and then show the matching local data file.
            proc.Run([&] { m_host.ReloadUserData(false); },
                     [&] { m_screens.LoadBrowser(m_program.GameDataFile(), ScreenGamesView, false); });
            break;
        case ScreenDriversView:
            proc.Run([&] { m_host.ReloadUserData(true); },
                     [&] { m_screens.LoadBrowser(m_host.DriverDataFile(), ScreenDriversView, false); });
            break;
        default: {
            // Only the downloads and news bands reach here; each picks its server page.
            const std::string_view page = tab->screen == ScreenDownloads ? DemosPage : NewsPage;
            // Offline, the screen's graphics are still shown, with the offline page written into
            // the pane in place of the server page.
            proc.Run([&] {
                if (m_program.IsConnectionOnline()) {
                    m_screens.LoadBrowser(m_host.LoginServerPage(std::string(page)), tab->screen, false);
                } else {
                    m_screens.DisplayGraphics(tab->screen);
                    DisplayHTML(kit::BuildOfflineHTML(m_program.Kit()));
                }
            });
            break;
        }
        }
        // The subtraction gives the chosen band's index, 0 to 3, so the partner pages must be
        // listed in TabBands order. The brand pane changes only for the KVX001 skin, compared in
        // upper case, and only while its partner panel is shown.
        proc.Run([&] {
            if (const std::string skin = m_host.InterfaceSkinID();
                UpperSkin(skin) == "KVX001" && ShowsPartnerPanel(skin, m_program.IsConnectionOnline()))
                m_view.brwBrand().Navigate2(std::string(KovexPanelPages[tab - TabBands]));
        });
    }
    m_state.fBusy = false;
}

// Shared by the page buttons; procedure names the handler in error reports. Online, the pane goes
// to the given path on the login server; offline, the offline page is written instead.
void MainBrowser::ShowServerPage(std::string_view procedure, std::string_view path)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, procedure, FollowAnswer);
    proc.Run([&] {
        if (m_program.IsConnectionOnline())
            m_view.brwMain().Navigate2(m_host.LoginServerPage(std::string(path)));
        else
            ShowOfflinePage();
    });
}

void MainBrowser::ShowOfflinePage()
{
    DisplayHTML(kit::BuildOfflineHTML(m_program.Kit()));
}

void MainBrowser::butBrowserHome_Click()
{
    // Home depends on the screen: the demos page on downloads, the news page on every other
    // screen.
    ShowServerPage("butBrowserHome_click", m_state.intScreen == ScreenDownloads ? DemosPage : NewsPage);
}

void MainBrowser::butBrowserBack_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butBrowserBack_click", FollowAnswer);
    // Offline, back and forward do not move through history but show the offline page.
    proc.Run([&] { m_program.IsConnectionOnline() ? m_view.brwMain().GoBack() : ShowOfflinePage(); });
}

void MainBrowser::butBrowserFwd_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butBrowserFwd_click", FollowAnswer);
    proc.Run([&] { m_program.IsConnectionOnline() ? m_view.brwMain().GoForward() : ShowOfflinePage(); });
}

void MainBrowser::butBrowserRefresh_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butBrowserRefresh_click", FollowAnswer);
    // Offline, refresh does nothing at all, unlike back and forward.
    proc.Run([&] {
        if (m_program.IsConnectionOnline())
            m_view.brwMain().Refresh();
    });
}

void MainBrowser::butBrowserDemos_Click() { ShowServerPage("butBrowserDemos_Click", DemosPage); }
void MainBrowser::butBrowserOther_Click() { ShowServerPage("butBrowserOther_Click", FilesPage); }
void MainBrowser::butBrowserNews_Click() { ShowServerPage("butBrowserNews_click", NewsPage); }
void MainBrowser::butBrowserForums_Click() { ShowServerPage("butBrowserForums_Click", ForumsPage); }
void MainBrowser::butBrowserSupported_Click() { ShowServerPage("butBrowserSupported_Click", GameListPage); }
void MainBrowser::butBrowserAccount_Click() { ShowServerPage("butBrowserAccount_Click", AccountPage); }

void MainBrowser::butBrowserLaunch_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butBrowserLaunch_Click", FollowAnswer);
    // Opens the pane's current address in the user's browser; offline, the offline page is shown
    // instead.
    proc.Run([&] {
        if (m_program.IsConnectionOnline())
            m_host.LaunchBrowser(m_view.brwMain().LocationURL());
        else
            ShowOfflinePage();
    });
}

void MainBrowser::butBrowserEmail_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butBrowserEmail_Click", FollowAnswer);
    // The support address is built from the login server's host, with any port removed.
    proc.Run([&] { m_host.OpenMailLink("support@" + ServerHost(m_host.LoginServer())); });
}

} // namespace Kestrune
