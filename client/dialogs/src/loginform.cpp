/*
 * Holds the login window's state in txtUsername, txtPassword and chkSavePassword, and moves it
 * between the stored settings, the account service and the window, which listens through onMessage
 * and onStatus. LoadData fills the fields from the settings. Login validates them, reports
 * Connecting, calls the account and then reports the outcome. SaveData writes back only what the
 * last attempt's session allows. Each step runs inside a logger::Procedure named after the window
 * event it serves.
 */
#include "dialogs/loginform.h"

#include "dialogs/loginaccount.h"
#include "kit/kithost.h"
#include "com/error.h"
#include "kstConfig/settings.h"

#include "logger/procedure.h"

namespace Kestrune {

namespace {

constexpr std::string_view Module = "frmLogin";

} // namespace

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx, so a
// two-byte character counts once: 200 bytes of two-byte characters give 100. Every length limit in
// the form uses this count, not size().
size_t CharacterCount(std::string_view text)
{
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

LoginForm::LoginForm(kit::KitHost &host, kstConfig::Settings &settings, LoginAccount &account)
    : m_host(host), m_settings(settings), m_account(account)
{
}

void LoginForm::LoadData()
{
    logger::Procedure proc(m_host.ErrorEntry(), Module, "LoadData");
    std::string username;
    std::string password;
    proc.Run([&] {
        username = m_settings.Username();
        // An over-long stored user name is cleared in the settings as well as on screen.
        if (CharacterCount(username) > MaxUsernameLength) {
            username.clear();
            m_settings.SetUsername("");
        }
    });
    // Read and cleared whatever ConnectionSavePassword says: an over-long one never stays stored.
    proc.Run([&] {
        password = m_settings.Password();
        if (CharacterCount(password) > MaxPasswordLength) {
            password.clear();
            m_settings.SetPassword("");
        }
    });
    proc.Run([&] { txtUsername = username; });
    // The password is shown only while ConnectionSavePassword is set, and the tick box follows the
    // same setting.
    proc.Run([&] {
        if (m_settings.ConnectionSavePassword()) {
            chkSavePassword = 1;
            txtPassword = password;
        } else {
            chkSavePassword = 0;
            txtPassword.clear();
        }
    });
}

void LoginForm::SaveData()
{
    logger::Procedure proc(m_host.ErrorEntry(), Module, "SaveData");
    // Over-long entries are dropped before saving, so the store never holds a value that
    // ValidateDetails would reject.
    proc.Run([&] {
        if (CharacterCount(txtUsername) > MaxUsernameLength)
            txtUsername.clear();
        if (CharacterCount(txtPassword) > MaxPasswordLength)
            txtPassword.clear();
    });
    int32_t session = 0;
    proc.Run([&] { session = m_account.SessionID(); });

    std::string username = txtUsername;
    std::string password;
    bool savePassword = false;
    // Session -1 drops both the name and the password, -2 keeps only the name, and any other
    // session keeps the password only when the box is ticked; passing an empty password to
    // SetPassword removes the stored one.
    if (session == -1) {
        // The server knows no such user: nothing of it is kept.
        username.clear();
    } else if (session != -2 && chkSavePassword == 1) {
        password = txtPassword;
        savePassword = true;
    }
    proc.Run([&] { m_settings.SetUsername(username); });
    // No keyring, or one that refuses (locked): the user must know the password was not kept, and
    // the box is cleared so that the next start neither claims it nor says it again.
    std::string refusal;
    proc.Run([&] {
        try {
            m_settings.SetPassword(password);
        } catch (const com::Error &error) {
            refusal = error.Description();
            // Rethrown so that the procedure still receives the error; only its description is
            // kept here for the message.
            throw;
        }
    });
    // The wish is recorded before savePassword is cleared so the message can say whether saving or
    // removing failed. With session 17, the box ticked and a locked keyring, wanted is true,
    // savePassword and the box are cleared, and the "could not be saved" text is shown.
    const bool wanted = savePassword;
    if (!refusal.empty() && savePassword) {
        savePassword = false;
        chkSavePassword = 0;
    }
    proc.Run([&] { m_settings.SetConnectionSavePassword(savePassword); });
    if (!refusal.empty())
        ShowMessage(wanted ? "Your password could not be saved in the desktop's keyring.\r\n\r\n" + refusal
                           : "Your saved password could not be removed from the desktop's keyring.\r\n\r\n" +
                                 refusal,
                    LoginField::None);
}

bool LoginForm::ValidateDetails()
{
    bool valid = false;
    logger::Procedure proc(m_host.ErrorEntry(), Module, "ValidateDetails");
    proc.Run([&] {
        if (txtUsername.empty())
            ShowMessage("Please enter your email address in the box provided.", LoginField::Username);
        else if (CharacterCount(txtUsername) > MaxUsernameLength)
            ShowMessage("Your username is too long, please re-enter it.", LoginField::Username);
        else if (txtPassword.empty())
            ShowMessage("Please enter your password in the box provided.", LoginField::Password);
        else if (CharacterCount(txtPassword) > MaxPasswordLength)
            ShowMessage("Your password is too long, please re-enter it.", LoginField::Password);
        else
            valid = true;
    });
    return valid;
}

void LoginForm::ShowMessage(const std::string &message, LoginField field)
{
    // Without an onMessage handler the message is dropped.
    if (onMessage)
        onMessage(message, field);
}

void LoginForm::SetConnectionStatus(int16_t code)
{
    logger::Procedure proc(m_host.ErrorEntry(), Module, "SetConnectionStatus");
    // Codes outside the range from StatusConnecting to StatusDisconnected are stored and reported
    // as -1.
    if (code < StatusConnecting || code > StatusDisconnected) {
        // Every picture hidden, the pointer as it was.
        m_status = -1;
        proc.Run([&] {
            if (onStatus)
                onStatus(-1);
        });
        return;
    }
    m_status = code;
    proc.Run([&] {
        if (onStatus)
            onStatus(code);
    });
}

void LoginForm::ShowSessionStatus()
{
    int32_t session = 0;
    logger::Procedure(m_host.ErrorEntry(), Module, "Form_Load", kit::FollowAnswer).Run([&] {
        session = m_account.SessionID();
    });
    // Any positive session counts as connected; zero and the negative codes count as disconnected.
    SetConnectionStatus(session > 0 ? StatusConnected : StatusDisconnected);
}

bool LoginForm::Login()
{
    logger::Procedure click(m_host.ErrorEntry(), Module, "butLogin_Click", kit::FollowAnswer);
    bool valid = false;
    if (!click.Run([&] { valid = ValidateDetails(); }) || !valid)
        return false;
    // Reported before UserLogin, so anything reading Status during the call sees Connecting.
    SetConnectionStatus(StatusConnecting);
    click.Run([&] { m_account.UserLogin(txtUsername, txtPassword); });
    // Once the procedure reports Left after the call, no session is read and the status stays at
    // Connecting.
    if (click.Left())
        return false;
    int32_t session = 0;
    bool updateRequired = false;
    click.Run([&] { session = m_account.SessionID(); }, [&] { updateRequired = m_account.UpdateRequired(); });
    if (session > 0) {
        SetConnectionStatus(StatusConnected);
        return true;
    }
    SetConnectionStatus(StatusDisconnected);
    // A failed login still closes the window when the account reports that an update is required.
    return updateRequired;
}

void LoginForm::SignUp()
{
    logger::Procedure click(m_host.ErrorEntry(), Module, "butSignUp_Click", kit::FollowAnswer);
    click.Run([&] { m_account.PrepareConnection(); }, [&] { m_account.IsUserRegistered(txtUsername, true); });
}

void LoginForm::SendDetails(QWidget *owner)
{
    logger::Procedure click(m_host.ErrorEntry(), Module, "butSendDetails_Click", kit::FollowAnswer);
    click.Run([&] { m_account.SendUserDetails(owner, txtUsername); });
}

void LoginForm::ToggleSavePassword()
{
    // Any non-zero value becomes 0, and 0 becomes 1.
    chkSavePassword = chkSavePassword != 0 ? 0 : 1;
}

} // namespace Kestrune
