// A scripted desktop and recording dialogs for the client's modules, and a client with its
// objects made over a temporary folder.
#pragma once

#include "com/error.h"
#include "kit/kithost.h"
#include "kstConfig/settings.h"
#include "logger/eventlogger.h"
#include "services/basgeneral.h"
#include "services/client.h"
#include "services/desktop.h"
#include "services/objectfactory.h"
#include "testsupport/tempdir.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrune::test {

class FakeDesktop final : public Desktop {
public:
    void ShowErrorMessage(const std::string &text, const std::string &title) override
    {
        messageBoxes.push_back(title + ": " + text);
    }
    void RestoreCursor() override { ++cursorRestores; }
    int32_t AskErrorAction(const logger::Report &report) override
    {
        asked.push_back(std::string(report.module) + "." + std::string(report.procedure) + ": " +
                        std::string(report.description));
        if (answers.empty())
            return logger::ActionGoOn;
        const int32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string LocaleInfo(int32_t type) override { return locale[type]; }
    WindowHandle ForegroundWindow() override { return foreground; }
    WindowHandle OwnerWindow(WindowHandle window) override
    {
        for (const auto &info : windows)
            if (info.handle == window)
                return info.owner;
        return 0;
    }
    std::vector<WindowInfo> ProgramWindows() override { return windows; }
    std::optional<bool> ScreenSaverActive() override { return screenSaver; }
    std::optional<std::string> PickFolder(WindowHandle owner, const std::string &title, const std::string &prompt,
                                          bool newStyle) override
    {
        pickerCalls.push_back(std::to_string(owner) + "|" + title + "|" + prompt + "|" + (newStyle ? "new" : "old"));
        return pickedFolder;
    }
    std::optional<std::string> Open(const std::string &text) override
    {
        opened.push_back(text);
        return openFailure;
    }
    std::optional<std::string> StartProgram(const std::string &program, const std::vector<std::string> &arguments) override
    {
        started.push_back({program, arguments});
        if (onStart)
            onStart(program, arguments);
        return std::nullopt;
    }
    std::optional<bool> NetworkReachable() override { return reachable; }

    std::vector<std::string> messageBoxes;
    int cursorRestores = 0;
    std::deque<int32_t> answers; // the error window's answers, in turn; then 5
    std::vector<std::string> asked;
    std::map<int32_t, std::string> locale;
    WindowHandle foreground = 0;
    std::vector<WindowInfo> windows;
    std::optional<bool> screenSaver;
    std::optional<std::string> pickedFolder;
    std::vector<std::string> pickerCalls;
    std::vector<std::string> opened;
    std::optional<std::string> openFailure;
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
    };
    std::vector<Started> started;
    std::function<void(const std::string &, const std::vector<std::string> &)> onStart;
    std::optional<bool> reachable;
};

// Records what each window was shown and answers the message window's questions from a script.
class FakeDialogs final : public Dialogs {
public:
    int32_t ShowGeneric(WindowHandle owner, const std::string &message, bool question) override
    {
        generic.push_back(message);
        questions.push_back(question);
        owners.push_back(owner);
        if (!question)
            return 1;
        const int32_t answer = answers.empty() ? 7 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    void ShowMultipleChoice(WindowHandle owner, xml::Document &, const xml::NodeList &copies) override
    {
        std::string ids;
        for (const auto &node : copies)
            ids += (ids.empty() ? "" : ",") + node.GetAttribute("a_name").value_or("?");
        multipleChoice.push_back(ids);
        shown.push_back("multiple choice: " + ids);
        owners.push_back(owner);
        if (onMultipleChoice)
            onMultipleChoice(copies);
    }
    void ShowUpdateApp(WindowHandle owner, xml::Document &, const xml::Node &application) override
    {
        updateApp.push_back(application.GetAttribute("a_name").value_or("?"));
        shown.push_back("changed version: " + updateApp.back());
        owners.push_back(owner);
        if (onUpdateApp)
            onUpdateApp(application);
    }

    void ShowError(WindowHandle owner, const std::string &title, const std::string &message) override
    {
        errors.push_back(title + ": " + message);
        owners.push_back(owner);
    }
    void ShowLogin(WindowHandle owner) override
    {
        ++logins;
        owners.push_back(owner);
        if (onLogin)
            onLogin();
    }

    std::vector<std::string> generic;
    std::vector<bool> questions; // whether each of generic was asked as a question
    std::vector<std::string> errors; // "title: message"
    int logins = 0;
    std::function<void()> onLogin;
    // Answers of the message window's questions, in turn; then No.
    std::deque<int32_t> answers;
    std::vector<std::string> multipleChoice;
    std::vector<std::string> shown; // the two version windows, in the order they opened
    std::vector<std::string> updateApp;
    std::vector<WindowHandle> owners;
    std::function<void(const xml::NodeList &copies)> onMultipleChoice;
    std::function<void(const xml::Node &application)> onUpdateApp;
};

class FakeMainWindow final : public MainWindow {
public:
    explicit FakeMainWindow(WindowHandle handle = 99) : handle(handle) {}
    WindowHandle Handle() override { return handle; }
    void Show() override { ++shown; }
    void RefreshBrowser() override { ++refreshed; }
    WindowHandle handle;
    int shown = 0;
    int refreshed = 0;
};

class FakeSysInfo final : public SysInfo {
public:
    std::string ComputerName() override { return "HOST"; }
    std::string SystemFolder() override
    {
        if (systemFolderFails)
            throw com::Error(com::UnspecifiedError, "SysInfo.SystemFolder", "The system folder cannot be read");
        return systemFolder;
    }
    std::string systemFolder = "Z:\\usr\\lib\\x86_64-linux-gnu\\";
    bool systemFolderFails = false;
};

// Real objects, with the settings and the data key kept in the test's folder.
class TestFactory : public ObjectFactory {
public:
    explicit TestFactory(std::string folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<kstConfig::Settings> CreateSettings() override
    {
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = m_folder + "/registry";
        environment.programFolder = m_folder + "/program";
        environment.syncToDisk = false;
        return std::make_unique<kstConfig::Settings>(environment);
    }
    std::unique_ptr<SysInfo> CreateSysInfo() override { return std::make_unique<FakeSysInfo>(); }

private:
    std::string m_folder;
};

// One client over a temporary folder, its program folder "program".
struct ClientFixture {
    ClientFixture() { client = std::make_unique<Client>(desktop, dialogs, tmp.Folder("program")); }
    bool MakeObjects()
    {
        TestFactory factory(tmp.Path());
        return Kestrune::CreateObjects(*client, factory);
    }

    testsupport::TempDir tmp{"services"};
    FakeDesktop desktop;
    FakeDialogs dialogs;
    std::unique_ptr<Client> client;
};

} // namespace Kestrune::test
