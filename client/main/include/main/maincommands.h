// The main window's keys, its caption box and the commands beside the screens' buttons: login,
// preferences, about, help, sign-up and the start-up screen's check box.
#pragma once

#include <cstdint>

namespace Kestrune {

class MainScreens;
class MainView;
struct MainHosts;
struct MainJobs;
struct MainState;

class MainCommands {
public:
    // The commands reach every part's host: they log in, open the preferences and views, and close.
    MainCommands(MainState &state, const MainHosts &hosts, MainView &view, MainScreens &screens, MainJobs &jobs);
    MainCommands(const MainCommands &) = delete;
    MainCommands &operator=(const MainCommands &) = delete;

    // Key codes and the shift state (1 Shift, 2 Ctrl, 4 Alt) as the desktop's virtual keys give
    // them.
    void Form_KeyDown(int16_t keyCode, int16_t shift);
    // x in twips from the caption box's left edge.
    void picControlBox_MouseUp(int16_t button, int16_t shift, float x, float y);
    void butLogin_Click();
    void butPreferences_Click();
    void butAbout_Click();
    void butHelp_Click();
    void butSignUp_Click();
    void chkStartupScreen_Click();
    void lblStartupScreen_Click();

private:
    MainState &m_state;
    const MainHosts &m_hosts;
    MainView &m_view;
    MainScreens &m_screens;
    MainJobs &m_jobs;
};

} // namespace Kestrune
