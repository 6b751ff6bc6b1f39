// The login window's logic: its boxes as plain values, the checks before a login, the login and
// what the window keeps of the user's details in the settings when it closes. The window
// (frmlogin.h) copies the boxes to and from its controls and shows what the callbacks ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace kit {
class KitHost;
}
namespace kstConfig {
class Settings;
}

namespace Kestrune {

class LoginAccount;

// The connection status codes and their pictures.
enum ConnectionStatus : int16_t {
    StatusConnecting = 0,
    StatusConnected = 1,
    StatusDisconnecting = 2,
    StatusDisconnected = 3,
};

// Longest user name and password, in characters.
inline constexpr size_t MaxUsernameLength = 100;
inline constexpr size_t MaxPasswordLength = 50;

// Characters of a UTF-8 text (code points), as the limits count them.
size_t CharacterCount(std::string_view text);

enum class LoginField { None, Username, Password };

class LoginForm {
public:
    LoginForm(kit::KitHost &host, kstConfig::Settings &settings, LoginAccount &account);

    // The boxes: txtUsername, txtPassword and chkSavePassword (0 unticked, 1 ticked).
    std::string txtUsername;
    std::string txtPassword;
    int chkSavePassword = 0;

    // Shown status code; -1 before the first.
    int16_t Status() const { return m_status; }

    // The window shows the status picture and pointer of a code (0 to 3).
    std::function<void(int16_t)> onStatus;
    // The window shows the message (no question) in the message window, then gives the field the
    // focus.
    std::function<void(const std::string &message, LoginField)> onMessage;

    // The stored details into the boxes; over-long stored ones are cleared from the settings.
    void LoadData();
    // The boxes into the settings, by the outcome of the last attempt.
    void SaveData();
    // False, with its message shown, when the boxes may not be used for a login.
    bool ValidateDetails();
    void SetConnectionStatus(int16_t code);
    // The status after loading: connected while a session is open.
    void ShowSessionStatus();

    // butLogin_Click: true when the window closes (a session opened, or the client must be updated).
    bool Login();
    void SignUp();
    void SendDetails(QWidget *owner);
    // lblSavePassword_Click
    void ToggleSavePassword();

private:
    void ShowMessage(const std::string &message, LoginField field);

    kit::KitHost &m_host;
    kstConfig::Settings &m_settings;
    LoginAccount &m_account;
    int16_t m_status = -1;
};

} // namespace Kestrune
