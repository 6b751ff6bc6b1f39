#include "services/basconnect.h"

#include "com/text.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "objects_p.h"
#include "services/basgeneral.h"
#include "services/baseventhandler.h"
#include "services/bassearch.h"
#include "services/desktop.h"
#include "loop/loop.h"
#include "kit/shared.h"
#include "registry/registry.h"

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basConnect";
constexpr std::string_view SupportMailbox = "support";

void ProcessPending()
{
    loop::ProcessPending();
}

// A host name or address with an optional port, nothing that would change the URL built on it.
bool IsPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 261)
        return false;
    std::string_view name = host;
    const size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && !host.starts_with('[')) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        name = host.substr(0, colon);
    }
    if (name.empty() || name.starts_with('-') || name.starts_with('.'))
        return false;
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
           std::string_view::npos;
}

std::string Heading(const std::optional<std::string> &status)
{
    const auto number = status ? com::ParseWhole(*status) : std::nullopt;
    if (number == 1)
        return "Error";
    if (number == 2)
        return "Warning";
    if (number == 4)
        return "Information";
    return "Unknown Status";
}

void SaveLoginServer(Client &client)
{
    client.Settings().SetConnectionLoginServer(client.Session().Server().Text());
}

// What the choice of a login server learnt of the user's account. NotAsked: no server could be
// asked, and the user has been told why (the server named is this computer, the settings the
// question needs cannot be written): there is no answer to act on, and none to take for "not found".
enum class Account { Found, NotFound, NotAsked };

Account ChooseLoginServer(Client &client, const std::string &strUsername)
{
    ClientProcedure proc(client, Module, "SetLoginServer", ProcedureKind::Quiet);
    bool exists = false;
    if (client.Session().Server().host.empty())
        client.Session().SetHost(std::string(kstConfig::DefaultLoginServer));
    if (!strUsername.empty()) {
        if (!proc.Run([&] {
                detail::Soap(client);
                client.Session().PointAtLoginServer(client.Program().SystemInformation().ComputerName());
            }))
            return Account::NotFound;
        if (client.Session().IsLocalServer()) {
            // No server can be reached by this computer's name here: say so plainly, and keep the
            // server the user chose rather than put the default in its place.
            proc.Run([&] {
                detail::Ask(client, session::ThisComputerMessage(client.Session().Server(), kit::ProgramName()), false);
            });
            return Account::NotAsked;
        }
        xml::Document answer;
        bool unwritable = false;
        proc.Run([&] {
            try {
                answer.LoadXml(detail::Soap(client).UserGetLoginServer(strUsername, true));
            } catch (const com::Error &e) {
                // The question's failure leads to the default login server; a setting it needs that
                // cannot be written (the data key) is no answer of the server's: it goes to the entry.
                unwritable = e.Number() == registry::CannotWriteError;
                if (unwritable)
                    throw;
            }
        });
        if (unwritable)
            return Account::NotAsked;
        const xml::Node root = answer.DocumentElement();
        client.Session().SetAccountServer("", "");
        if (root && root.GetAttribute("exists").value_or("") == "1") {
            const std::string host = root.GetAttribute("http_domain").value_or("");
            // The answer names a host only: anything else would change the address built on it.
            if (IsPlainHost(host)) {
                exists = true;
                client.Session().SetAccountServer(host, root.GetAttribute("email_domain").value_or(""));
            }
        }
    }
    if (!exists)
        client.Session().SetHost(std::string(kstConfig::DefaultLoginServer));
    // The server's answer stands whatever becomes of keeping the server it named.
    proc.Run([&] { SaveLoginServer(client); });
    return exists ? Account::Found : Account::NotFound;
}

Account CheckAccount(Client &client, const std::string &strUsername, bool fSignUp)
{
    ClientProcedure proc(client, Module, "IsUserRegistered");
    Account account = Account::NotFound;
    bool openPage = false;
    const std::string program = kit::ProgramName();
    proc.Run([&] { account = ChooseLoginServer(client, strUsername); });
    if (account == Account::NotAsked)
        return account;
    const bool exists = account == Account::Found;
    if (fSignUp) {
        if (!exists) {
            openPage = true;
        } else {
            proc.Run([&] {
                client.dialogs.ShowGeneric(client.Program().MainHandle(),
                                           "You are already signed up to " + program + " with the username '" +
                                               strUsername + "'",
                                           false);
            });
        }
    } else if (!exists) {
        proc.Run([&] {
            const std::string text =
                (strUsername.empty() ? "You have not yet specified a " + program + " username."
                                     : program + " cannot find the username '" + strUsername + "' in the user database.") +
                "\r\n\r\nWould you like to create a " + program + " user account now?";
            openPage = detail::Ask(client, text, true) == kit::AnswerYes;
        });
    }
    proc.Run([&] { ProcessPending(); });
    if (openPage)
        proc.Run([&] { LaunchBrowser(client, SignUpAddress(client)); });
    return account;
}

} // namespace

std::string SignUpAddress(Client &client)
{
    std::string skin;
    try {
        skin = client.Settings().InterfaceSkinID();
    } catch (const com::Error &) {
    }
    return client.Session().Server().Address("/signup.asp?promo=" + skin);
}

bool IsLoggedIn(Client &client)
{
    ClientProcedure proc(client, Module, "IsLoggedIn");
    bool loggedIn = false;
    proc.Run([&] { loggedIn = detail::Soap(client).SessionID() > 0; });
    if (loggedIn)
        return true;
    proc.Run([&] {
        kstConfig::Settings &settings = client.Settings();
        if (settings.StartupLogin())
            UserLogin(client, settings.Username(), settings.ConnectionSavePassword() ? settings.Password() : "");
        else
            client.dialogs.ShowLogin(client.Program().MainHandle());
    });
    proc.Run([&] { loggedIn = detail::Soap(client).SessionID() > 0; });
    return loggedIn;
}

void UserLogin(Client &client, const std::string &strUsername, const std::string &strPassword)
{
    ClientProcedure proc(client, Module, "UserLogin");
    Account account = Account::NotFound;
    proc.Run([&] { PrepareConnection(client); }, [&] { account = CheckAccount(client, strUsername, false); });
    if (account != Account::Found) {
        if (account == Account::NotFound)
            proc.Run([&] { client.Settings().SetStartupLogin(false); });
        return;
    }
    std::string answer;
    proc.Run([&] {
        kstConfig::Settings &settings = client.Settings();
        answer = detail::Soap(client).UserLogin(
            strUsername, strPassword, client.Program().SystemInformation().ComputerName(), "",
            settings.ConnectionOpenSessionID(), settings.ConnectionLastSessionID(), ProjectTitle,
            settings.InterfaceSkinID());
    });
    proc.Run([&] { ProcessPending(); });
    proc.Run([&] { ProcessLoginData(client, answer); });
    int32_t session = 0;
    proc.Run([&] { session = detail::Soap(client).SessionID(); });
    if (session < 1) {
        proc.Run([&] { client.Settings().SetStartupLogin(false); });
        return;
    }
    proc.Run([&] { client.Settings().SetConnectionOpenSessionID(session); });
    if (!client.Session().ServerSaved())
        proc.Run([&] { SaveLoginServer(client); });
    proc.Run([&] {
        bool confirm = false;
        if (!IsCurrentVersion(client, client.Settings().InterfaceUpdateReminder(), confirm))
            UserLogout(client);
    });
}

bool UserLogout(Client &client)
{
    ClientProcedure proc(client, Module, "UserLogout");
    bool open = false;
    proc.Run([&] { open = detail::Soap(client).SessionID() != 0; });
    if (!open)
        return true;
    std::string answer;
    proc.Run([&] { answer = detail::Soap(client).UserLogout(); });
    if (answer.empty())
        return false;
    proc.Run([&] {
        kstConfig::Settings &settings = client.Settings();
        settings.SetConnectionLastSessionID(settings.ConnectionOpenSessionID());
        settings.SetConnectionOpenSessionID(0);
    });
    return true;
}

void ProcessLoginData(Client &client, std::string_view strLoginData)
{
    ClientProcedure proc(client, Module, "ProcessLoginData");
    xml::Document answer;
    xml::NodeList events;
    proc.Run([&] { answer.LoadXml(strLoginData); },
             [&] { events = detail::RootOf(answer).SelectNodes(".//userevent"); });
    for (const xml::Node &event : events) {
        std::string title, message;
        proc.Run(
            [&] {
                title = Heading(event.GetAttribute("status"));
                const xml::Node description = event.SelectSingleNode("description");
                message = description ? description.Text() : "";
            },
            [&] { client.desktop.RestoreCursor(); }, [&] { ProcessPending(); },
            [&] { client.dialogs.ShowError(0, title, message); }, [&] { ProcessPending(); });
    }
}

bool SendUserDetails(Client &client, WindowHandle hWndOwner, std::string strUsername)
{
    ClientProcedure proc(client, Module, "SendUserDetails");
    if (strUsername.empty())
        proc.Run([&] { strUsername = client.Settings().Username(); });
    Account account = Account::NotFound;
    proc.Run([&] { PrepareConnection(client); }, [&] { account = CheckAccount(client, strUsername, false); });
    bool sent = false;
    if (account == Account::NotAsked) {
        // Told already; no server to ask.
    } else if (strUsername.empty()) {
        proc.Run([&] { client.desktop.RestoreCursor(); }, [&] { ProcessPending(); },
                 [&] { client.dialogs.ShowError(hWndOwner, "Error", "Username not set"); });
    } else {
        const bool asked = proc.Run([&] { sent = detail::Soap(client).SendUserDetails(strUsername); });
        if (asked && sent) {
            proc.Run([&] { client.desktop.RestoreCursor(); }, [&] { ProcessPending(); },
                     [&] {
                         client.dialogs.ShowGeneric(hWndOwner, "Your details have been sent to '" + strUsername + "'",
                                                    false);
                     });
        } else {
            proc.Run([&] { client.desktop.RestoreCursor(); }, [&] { ProcessPending(); },
                     [&] {
                         client.dialogs.ShowError(hWndOwner, "Error",
                                                  "There was a problem sending your reminder email\r\n\r\n"
                                                  "Please contact " +
                                                      std::string(SupportMailbox) + "@" + client.Session().EmailDomain());
                     });
        }
    }
    return sent;
}

bool PrepareConnection(Client &)
{
    return true;
}

bool SetLoginServer(Client &client, const std::string &strUsername)
{
    return ChooseLoginServer(client, strUsername) == Account::Found;
}

bool IsUserRegistered(Client &client, const std::string &strUsername, bool fSignUp)
{
    return CheckAccount(client, strUsername, fSignUp) == Account::Found;
}

bool IsConnectionOnline(Client &client)
{
    if (client.Session().IsLocalServer())
        return true;
    bool online = true;
    ClientProcedure(client, Module, "IsConnectionOnline").Run([&] {
        online = client.desktop.NetworkReachable().value_or(true);
    });
    return online;
}

} // namespace Kestrune
