// The main window's view pane: what the pane's events do, the view links of the data views,
// writing HTML into the pane, the tab strip and the web-page buttons of the downloads and news
// screens.
#pragma once

#include "main/browserpane.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrune {

class BrowserHost;
class MainScreens;
class MainView;
class ProgramHost;
struct MainState;

class MainBrowser final : private BrowserPaneEvents {
public:
    // Takes the view pane's events until it is destroyed.
    MainBrowser(MainState &state, ProgramHost &program, BrowserHost &host, MainView &view, MainScreens &screens);
    ~MainBrowser();
    MainBrowser(const MainBrowser &) = delete;
    MainBrowser &operator=(const MainBrowser &) = delete;

    // The pane's laid-out width.
    static constexpr int32_t PaneWidth = 7920; // twips

    void DisplayHTML(const std::string &html);

    // X and Y in twips within the strip.
    void picTabs_MouseUp(int16_t button, int16_t shift, double x, double y);
    void butBrowserHome_Click();
    void butBrowserBack_Click();
    void butBrowserFwd_Click();
    void butBrowserRefresh_Click();
    void butBrowserDemos_Click();
    void butBrowserOther_Click();
    void butBrowserNews_Click();
    void butBrowserForums_Click();
    void butBrowserSupported_Click();
    void butBrowserAccount_Click();
    void butBrowserLaunch_Click();
    void butBrowserEmail_Click();

private:
    void BeforeNavigate2(const std::string &url, bool &cancel) override;
    void DocumentComplete(const std::string &url) override;
    void NavigateError(const std::string &url, int32_t statusCode, bool &cancel) override;

    void DispatchViewLink(const std::string &url);
    bool ViewLinksHonoured();
    bool IsLoginServerPage(const std::string &url);
    void ShowServerPage(std::string_view procedure, std::string_view path);
    void ShowOfflinePage();

    MainState &m_state;
    ProgramHost &m_program;
    BrowserHost &m_host;
    MainView &m_view;
    MainScreens &m_screens;
};

} // namespace Kestrune
