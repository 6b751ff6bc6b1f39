// The data views and the browser pane: what the pane's events do, the view links and writing
// HTML into the pane.
#include "main/mainbrowser.h"

#include "kiterrorentry_p.h"
#include "main/browserhost.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"
#include "main/programhost.h"
#include "main/screens.h"
#include "main/viewlink.h"

#include "kit/skin.h"

#include "com/text.h"

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

std::string_view WebScheme(std::string_view url)
{
    for (const std::string_view scheme : {"http://", "https://"})
        if (url.size() >= scheme.size() && com::EqualsNoCase(url.substr(0, scheme.size()), scheme))
            return url.substr(0, scheme.size());
    return {};
}

// The host (and port) of a web address; empty for any other text.
std::string_view Authority(std::string_view url)
{
    const std::string_view scheme = WebScheme(url);
    if (scheme.empty())
        return {};
    const std::string_view rest = url.substr(scheme.size());
    return rest.substr(0, rest.find_first_of("/?#\\"));
}

// A local data file as the window names it: a path, not an address of any scheme.
bool IsLocalPath(std::string_view url)
{
    return !url.empty() && url.find("://") == std::string_view::npos && url.find(':') != 0 &&
           !url.starts_with("about:") && !url.starts_with("javascript:") && !url.starts_with("data:") &&
           !url.starts_with("mailto:") && (url.front() == '/' || (url.size() > 2 && url[1] == ':'));
}

std::string DoubleAmpersands(std::string_view text)
{
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (c == '&')
            doubled += '&';
    }
    return doubled;
}

} // namespace

MainBrowser::MainBrowser(MainState &state, ProgramHost &program, BrowserHost &host, MainView &view,
                         MainScreens &screens)
    : m_state(state), m_program(program), m_host(host), m_view(view), m_screens(screens)
{
    m_view.brwMain().SetEvents(this);
}

MainBrowser::~MainBrowser()
{
    m_view.brwMain().SetEvents(nullptr);
}

// Events of the view pane. Apart from the view links, only the login server's pages and the data
// files go ahead: other web addresses open in the user's browser, and every other scheme (local
// files by address, our own view scheme, scripts) is refused, so a page cannot lead the pane
// anywhere the window did not mean to show.
void MainBrowser::BeforeNavigate2(const std::string &url, bool &cancel)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "brwMain_BeforeNavigate2", FollowAnswer);
    if (IsViewLink(url)) {
        cancel = true;
        // Only our own data views may ask for an action: a link in a web page would otherwise
        // make the client open a file or start a download.
        bool honoured = false;
        proc.Run([&] { honoured = ViewLinksHonoured(); });
        if (honoured)
            proc.Run([&] { DispatchViewLink(url); });
        return;
    }
    if (WebScheme(url).empty() ? !IsLocalPath(url) : !IsLoginServerPage(url)) {
        cancel = true;
        if (!WebScheme(url).empty())
            proc.Run([&] { m_host.LaunchBrowser(url); });
        return;
    }
    if (m_state.intScreen == ScreenNews) {
        proc.Run([&] { m_view.SetWidth("brwMain", 0); }, [&] { m_view.SetScreenPointer(PointerHourglass); },
                 [&] { m_view.SetForeColor("lblStatus", ColourBlack); },
                 [&] { m_view.SetCaption("lblStatus", DoubleAmpersands(url)); });
    } else if (m_state.intScreen == ScreenDownloads) {
        proc.Run([&] { m_view.SetWidth("brwMain", 0); }, [&] { m_view.SetScreenPointer(PointerHourglass); });
    }
}

bool MainBrowser::ViewLinksHonoured()
{
    if (m_state.intScreen != ScreenGamesView && m_state.intScreen != ScreenDriversView)
        return false;
    return IsLocalPath(m_view.brwMain().LocationURL());
}

bool MainBrowser::IsLoginServerPage(const std::string &url)
{
    const std::string_view authority = Authority(url);
    const std::string server = m_host.LoginServer();
    return !authority.empty() && !server.empty() && com::EqualsNoCase(authority, server);
}

void MainBrowser::DispatchViewLink(const std::string &url)
{
    const std::optional<ViewLink> link = ParseViewLink(url);
    if (!link)
        return;
    const int16_t view = m_state.intScreen;
    if (link->action == "install") {
        m_host.ExecuteFile(link->identifier, view);
    } else if (link->action == "1" || link->action == "download") {
        m_host.DownloadFile(link->identifier, link->action, view);
    } else if (link->action == "10") {
        if (m_program.IsConnectionOnline()) {
            std::string page;
            if (!m_host.ContentLink(link->identifier, page, view))
                return;
            // The pane shows the login server's pages only; a page elsewhere opens in the
            // user's browser rather than on a blank downloads screen.
            if (IsLoginServerPage(page))
                m_screens.LoadBrowser(page, ScreenDownloads, false);
            else if (!WebScheme(page).empty())
                m_host.LaunchBrowser(page);
        } else {
            m_screens.DisplayGraphics(ScreenDownloads);
            DisplayHTML(kit::BuildOfflineHTML(m_program.Kit()));
        }
    } else {
        int32_t identifier = link->identifier;
        std::string page;
        if (m_host.ExtractURL(identifier, page, view))
            m_host.LaunchBrowser(page);
    }
}

void MainBrowser::DocumentComplete(const std::string &)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "brwMain_DocumentComplete", FollowAnswer);
    proc.Run([&] { m_view.SetScreenPointer(PointerDefault); }, [&] { m_view.SetWidth("brwMain", PaneWidth); });
}

void MainBrowser::NavigateError(const std::string &, int32_t, bool &cancel)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "brwMain_NavigateError", FollowAnswer);
    cancel = true;
    proc.Run([&] { m_view.brwMain().Stop(); },
             [&] {
                 if (!m_view.brwMain().LocationURL().empty())
                     DisplayHTML(kit::Build404HTML(m_program.Kit()));
             },
             [&] { m_view.SetScreenPointer(PointerDefault); }, [&] { m_view.SetWidth("brwMain", PaneWidth); });
}

void MainBrowser::DisplayHTML(const std::string &html)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "DisplayHTML");
    proc.Run([&] { m_view.SetWidth("brwMain", 0); }, [&] { m_view.brwMain().WriteDocument(html); },
             [&] { m_view.SetWidth("brwMain", PaneWidth); });
}

} // namespace Kestrune
