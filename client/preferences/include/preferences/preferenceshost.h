// What the preferences window asks of the program besides the settings and data it edits: its
// error entry, the message window and folder pickers, the login server's pages in the browser and
// the client's routines over the automation dates. The program's one is ClientPreferencesHost;
// tests use it over a client in a temporary folder.
#pragma once

#include "services/programstate.h"

#include <optional>
#include <string>
#include <string_view>

namespace logger {
class ErrorEntry;
}

namespace preferences {

class PreferencesHost {
public:
    virtual ~PreferencesHost() = default;

    // Where the window's handlers and routines report their failures.
    virtual logger::ErrorEntry &Errors() = 0;
    // The message window over owner: a message, or a Yes/No question; the answer.
    virtual int32_t ShowGeneric(Kestrune::WindowHandle owner, const std::string &text, bool question) = 0;
    // The desktop's folder picker; nullopt when the user cancels.
    virtual std::optional<std::string> PickFolder(Kestrune::WindowHandle owner, const std::string &title,
                                                  const std::string &prompt, bool newStyle) = 0;
    // The client's folder chooser: the folder without one trailing "\"; "" when cancelled.
    virtual std::string BrowseForFolder(Kestrune::WindowHandle owner, std::string_view prompt, bool newStyle) = 0;
    // A page of the login server by its path, over the server's own scheme.
    virtual std::string LoginServerPage(const std::string &path) = 0;
    virtual void LaunchBrowser(const std::string &url) = 0;
    // Stores the last and next automatic check from the last one.
    virtual void UpdateAutomationData(std::string_view lastCheck) = 0;
    // The user's date and time display pattern.
    virtual std::string DateDisplayFormat() = 0;
    // The application data's date as stored.
    virtual std::string LastDatabaseUpdate() = 0;
};

} // namespace preferences
