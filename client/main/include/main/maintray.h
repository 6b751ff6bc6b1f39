// The main window's tray side: the tray icon and its events, the automation timer's tick and the
// start-up actions of the window's first activation.
#pragma once

#include "main/trayhost.h"

#include <cstdint>
#include <memory>

namespace logger {
class Procedure;
}

namespace Kestrune {

class MainCommands;
class MainScreens;
class MainView;
class ProgramHost;
struct MainJobs;
struct MainState;

class MainTray final : private TrayIconEvents {
public:
    // The tray menu's commands that the window's buttons also give go to commands.
    MainTray(MainState &state, ProgramHost &program, TrayHost &host, MainView &view, MainScreens &screens,
             MainJobs &jobs, MainCommands &commands);
    MainTray(const MainTray &) = delete;
    MainTray &operator=(const MainTray &) = delete;

    // The automation timer's interval.
    static constexpr int AutomationInterval = 60000; // ms

    // The icon, from the load to the unload.
    std::unique_ptr<TrayIcon> kstSysTray;
    // The load's steps for the icon, run by its procedure: the icon (its events come here), its
    // picture, its tip and whether it shows.
    void LoadSysTray(logger::Procedure &load);
    bool InTray() const;
    void SetInTray(bool inTray);

    // The window's activation: the start-up actions, on the first one only.
    void Form_Activate();
    void tmrAutomation_Timer();
    // Button 1 the left, 2 the right.
    void kstSysTray_MouseDown(int16_t button);
    void kstSysTray_MouseDblClick(int16_t button);
    void kstSysTray_MenuClick(int16_t index);

private:
    void MouseDown(int16_t button) override;
    void MouseDblClick(int16_t button) override;
    void MenuClick(int16_t index) override;

    MainState &m_state;
    ProgramHost &m_program;
    TrayHost &m_host;
    MainView &m_view;
    MainScreens &m_screens;
    MainJobs &m_jobs;
    MainCommands &m_commands;
    // Set on the first activation.
    bool m_activated = false;
};

} // namespace Kestrune
