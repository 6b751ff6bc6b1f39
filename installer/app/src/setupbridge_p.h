// The application's side of the installation: what the worker asks of the window.
#pragma once

#include "app/displaycheck.h"
#include "app/installerapp.h"
#include "sound/soundsystem.h"

namespace installer {

// What the installation worker asks of the window; screen switches and progress travel as events.
class InstallerApp::SetupBridge : public SetupHost {
public:
    explicit SetupBridge(InstallerApp &app) : m_app(app) {}
    void ReportError(const std::string &message) override { m_app.ReportError(message); }
    void ShowNotice(const std::string &message) override { m_app.ShowNotice(message); }
    void SetProgress(float fraction) override
    {
        if (m_app.OnMainThread())
            m_app.m_screens->progress.SetProgress(fraction);
        else
            m_app.PostProgress(fraction);
    }
    void ShowProgressScreen() override
    {
        m_app.m_screens->progress.Reset();
        m_app.m_registry.ShowScreen(m_app.m_screens->progress);
    }
    void ShowQualityScreen() override { Show(m_app.m_screens->quality); }
    void ShowInstallMenu() override { Show(m_app.m_screens->installMenu); }
    void ReleaseSounds() override
    {
        m_app.m_music->Release();
        m_app.m_click->Release();
        m_app.m_frameSound->Release();
    }
    void ReleaseInstanceLock() override
    {
        if (m_app.m_releaseLock)
            m_app.m_releaseLock();
    }
    void EndProcess(int) override { m_app.m_quit = true; }

private:
    void Show(Screen &screen)
    {
        if (m_app.OnMainThread())
            m_app.m_registry.ShowScreen(screen);
        else
            m_app.PostShowScreen(screen);
    }
    InstallerApp &m_app;
};

// Starts the programs through the runner underneath and counts the ones waited for: while one runs,
// and for what the user did meanwhile, the window takes no input (InstallerApp::HandleEvent).
class InstallerApp::WaitingRunner : public ProcessRunner {
public:
    WaitingRunner(ProcessRunner &runner, InstallerApp &app) : m_runner(runner), m_app(app) {}
    std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments, bool wait) override
    {
        if (!wait)
            return m_runner.Run(program, arguments, false);
        return Waited([&] { return m_runner.Run(program, arguments, true); });
    }
    std::optional<int> Ask(const std::string &program, const std::vector<std::string> &arguments) override
    {
        const std::optional<int> answer = Waited([&] { return m_runner.Ask(program, arguments); });
        // A box that went with the display did not answer: the copy ends as the display's loss
        // ends it, before the box's end is taken for a no (a disk prompt's no takes the
        // installation back).
        if (m_app.m_displayLost && !DisplayAnswers())
            m_app.m_displayLost();
        return answer;
    }

private:
    template <typename Start> std::optional<int> Waited(const Start &start)
    {
        ++m_app.m_programsWaitedFor;
        const struct Done {
            InstallerApp &app;
            ~Done()
            {
                app.DropInputUntilNow();
                --app.m_programsWaitedFor;
            }
        } done{m_app};
        return start();
    }

    ProcessRunner &m_runner;
    InstallerApp &m_app;
};

} // namespace installer
