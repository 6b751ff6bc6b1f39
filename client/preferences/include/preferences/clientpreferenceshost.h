// The preferences window's host over the client object: its error entry, its dialogs and desktop,
// the server session's pages and the general and data modules' routines.
#pragma once

#include "preferences/preferenceshost.h"

#include "services/baseventhandler.h"

namespace Kestrune {
class Client;
}

namespace preferences {

class ClientPreferencesHost final : public PreferencesHost {
public:
    explicit ClientPreferencesHost(Kestrune::Client &client);

    logger::ErrorEntry &Errors() override { return m_errors; }
    int32_t ShowGeneric(Kestrune::WindowHandle owner, const std::string &text, bool question) override;
    std::optional<std::string> PickFolder(Kestrune::WindowHandle owner, const std::string &title,
                                          const std::string &prompt, bool newStyle) override;
    std::string BrowseForFolder(Kestrune::WindowHandle owner, std::string_view prompt, bool newStyle) override;
    std::string LoginServerPage(const std::string &path) override;
    void LaunchBrowser(const std::string &url) override;
    void UpdateAutomationData(std::string_view lastCheck) override;
    std::string DateDisplayFormat() override;
    std::string LastDatabaseUpdate() override;

private:
    Kestrune::Client &m_client;
    // The entry decides by each procedure whether it is a handler (shown, answer followed) or a
    // routine (logged, goes on).
    Kestrune::ClientErrorEntry m_errors;
};

} // namespace preferences
