// The client's own version check and the in-process search it runs over the program's folder.
#include "brcLocator/compare.h"
#include "brcLocator/filter.h"
#include "brcLocator/search.h"
#include "com/text.h"
#include "files/userfolders.h"
#include "kit/kithost.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstSOAP/soap.h"
#include "objects_p.h"
#include "services/basconnect.h"
#include "services/baseventhandler.h"
#include "services/basgeneral.h"
#include "services/baslinks.h"
#include "services/bassearch.h"
#include "services/dates.h"
#include "services/desktop.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basSearch";
constexpr std::string_view NoInstalledData = "<installed_apps/>";

com::Error OwnError(std::string_view procedure, std::string description)
{
    return com::Error(ClientError, com::Source(ProjectTitle, Module, procedure), std::move(description));
}

std::string ProgramName()
{
    const std::string name = kit::ProgramName();
    return name.empty() ? "kestrune" : name;
}

int32_t Whole(const std::optional<std::string> &text, std::string_view what)
{
    const auto value = text ? com::ParseWhole(*text) : std::nullopt;
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        throw com::Error(com::TypeMismatchError, com::Source(ProjectTitle, Module, "IsCurrentVersion"),
                         std::string("Type mismatch: ") + std::string(what));
    return static_cast<int32_t>(*value);
}

std::string SelfSearchOptions(const std::string &program)
{
    return "<kst_searchoptions><s s_a_type=\"1\" s_a_name=\"" + program + "\" s_e_type=\"1\" s_e_name=\"" + program +
           "\" s_include=\"1\" s_progress_bar=\"0\" s_message=\"0\" s_processed=\"0\"/></kst_searchoptions>";
}

DateTime Present(const ProgramState &program)
{
    const std::time_t now = program.Now();
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace

std::string InlineSearch(Client &client, const std::string &strSearchList, const std::string &strAppData,
                         const std::string &strFileTypes, const std::string &strSearchOptions)
{
    ClientProcedure proc(client, Module, "InlineSearch");
    std::string result;
    proc.Run([&] {
        brcLocator::Search search;
        brcLocator::Compare compare;
        brcLocator::Filter filter;
        search.SetEnableFeedback(false);
        search.SetProcessInline(true);
        compare.SetEnableFeedback(false);
        compare.SetProcessInline(true);
        filter.SetEnableFeedback(false);
        filter.SetProcessInline(true);
        const std::string found = search.Start(strSearchList, strAppData, false, strFileTypes);
        const std::string matched = compare.Start(found, strAppData, std::string(NoInstalledData), strSearchOptions);
        result = filter.Start(matched, std::string(NoInstalledData), 255);
    });
    return result;
}

int32_t GetCurrentVersionID(Client &client, const xml::Node &objNode)
{
    int32_t current = 0;
    ClientProcedure(client, Module, "GetCurrentVersionID").Run([&] {
        const xml::Node application = objNode.SelectSingleNode("//a");
        current = application ? Whole(application.GetAttribute("v_seq"), "v_seq") : -1;
    });
    return current;
}

int32_t GetLatestVersionID(Client &client, const xml::Node &objNode)
{
    int32_t latest = 0;
    ClientProcedure proc(client, Module, "GetLatestVersionID");
    xml::NodeList versions;
    proc.Run([&] { versions = objNode.SelectNodes("//a[@a_type='1']/v"); });
    for (const xml::Node &version : versions)
        proc.Run([&] { latest = std::max(latest, Whole(version.GetAttribute("v_seq"), "v_seq")); });
    return latest;
}

namespace {

// The newest update that applies to the installed version.
struct Update {
    std::string id;
    std::string file; // with the program's own name in it
    std::string size; // as display text
};

// One check's documents and what it has found in them.
struct SelfCheck {
    std::string program = ProgramName();
    xml::Document clientData;
    xml::Document selfData;
    int32_t current = 0;
    int32_t latest = 0;
    xml::Node version; // the installed version's element in the client data
    std::optional<DateTime> superseded;
    std::optional<Update> update;
};

// The message a check that found no current version ends with.
struct Offer {
    std::string message;
    bool mandatory = false;
};

// The server's client data, this installation as the inline search over the program's folder
// identifies it, and the two version numbers.
void IdentifyInstallation(Client &client, ClientProcedure &proc, SelfCheck &check)
{
    proc.Run([&] { check.clientData.LoadXml(detail::Soap(client).GetKestruneData(true)); });
    proc.Run([&] {
        const xml::Node root = check.clientData.DocumentElement();
        check.selfData.LoadXml(InlineSearch(client, client.Program().InstallFolder(), root ? root.Xml() : "", "*",
                                            SelfSearchOptions(check.program)));
    });
    check.current = GetCurrentVersionID(client, check.selfData.AsNode());
    check.latest = GetLatestVersionID(client, check.clientData.AsNode());
}

// The installed version's element in the client data; without one the installation is corrupt
// (current -1).
void FindInstalledVersion(ClientProcedure &proc, SelfCheck &check)
{
    if (check.current > 0)
        proc.Run([&] {
            for (const xml::Node &v : check.clientData.SelectNodes("//a[@a_type='1']/v"))
                if (v.GetAttribute("v_seq") && com::ParseWhole(*v.GetAttribute("v_seq")) == check.current) {
                    check.version = v;
                    break;
                }
        });
    if (check.current <= 0 || !check.version)
        check.current = -1;
}

// The date after which the installed version may no longer be used, and the newest update that
// applies to it, from the patch data merged into the installed data. False when none applies.
bool FindUpdate(Client &client, ClientProcedure &proc, SelfCheck &check)
{
    xml::NodeList updates;
    proc.Run(
        [&] {
            check.superseded = ParseDate(check.version.GetAttribute("v_superceded").value_or(""));
            if (!check.superseded)
                throw com::Error(com::TypeMismatchError, com::Source(ProjectTitle, Module, "IsCurrentVersion"),
                                 "Type mismatch: v_superceded");
        },
        [&] {
            const std::string installed = detail::RootOf(check.selfData).Xml();
            const std::string patches = detail::Soap(client).GetPatchData(installed, 10);
            check.selfData.LoadXml(client.Data().Patches().AddPatches(installed, patches, false));
        },
        [&] { updates = check.selfData.SelectNodes("//u[@u_status='cur' or @u_status='any']"); });
    if (updates.empty())
        return false;
    proc.Run([&] {
        int64_t best = 0;
        xml::Node chosen;
        for (const xml::Node &u : updates) {
            const int32_t id = Whole(u.GetAttribute("u_id"), "u_id");
            if (!chosen || id > best) {
                best = id;
                chosen = u;
            }
        }
        check.update = Update{std::to_string(best),
                              com::ReplaceAll(chosen.GetAttribute("u_filename").value_or(""), "kestrune", com::Lower(check.program)),
                              chosen.GetAttribute("u_filesize_txt").value_or("")};
    });
    return true;
}

// A corrupt installation, an optional update before its date, or a mandatory one after it; a
// corrupt installation or a mandatory update is always shown.
Offer DecideOffer(Client &client, const SelfCheck &check, bool &fRemind)
{
    const std::string &program = check.program;
    if (check.current == -1) {
        client.Session().SetUpdateRequired(true);
        fRemind = true;
        return {"Corrupt version of " + program + "!\r\n\r\nYou must re-install " + program + " before logging in",
                true};
    }
    const std::string working = BuildDateWorkingFormat();
    const std::string size = "\r\n\r\nThe size of the download is " + (check.update ? check.update->size : "") +
                             ".  Would you like to update now?";
    if (check.superseded && FormatDate(Present(client.Program()), working) < FormatDate(*check.superseded, working)) {
        client.Session().SetUpdateRequired(false);
        return {"An updated version of " + program + " is available and must be applied by " +
                    FormatDate(*check.superseded, BuildDateDisplayFormat(client)) + size,
                false};
    }
    client.Session().SetUpdateRequired(true);
    fRemind = true;
    return {"Your version of " + program + " must be updated before you continue" + size, true};
}

// No to a mandatory update logs out; no to an optional one asks whether to be reminded again.
bool DeclineUpdate(Client &client, ClientProcedure &proc, const SelfCheck &check, const Offer &offer)
{
    if (offer.mandatory) {
        proc.Run([&] { UserLogout(client); });
        return false;
    }
    proc.Run([&] {
        const bool remind = detail::Ask(client, "Do you want to be reminded about " + check.program + " updates in future?",
                                        true) == kit::AnswerYes;
        client.Settings().SetInterfaceUpdateReminder(remind);
    });
    return true;
}

// The link's address with every "kestrune" in its path the lower-cased program name.
std::string OwnNameInPath(Client &client, std::string url, const std::string &program)
{
    const std::string host = ExtractDomain(client, url);
    const size_t at = host.empty() ? std::string::npos : url.find(host);
    if (at != std::string::npos) {
        const std::string path = url.substr(at + host.size());
        url = url.substr(0, at + host.size()) + com::ReplaceAll(path, "kestrune", com::Lower(program));
    }
    return url;
}

// The update's link, its address from the server, and its place in the patch folder. False when
// one of them cannot be had.
bool AddressTheUpdate(Client &client, ClientProcedure &proc, const SelfCheck &check,
                      session::DownloadRequest &arguments)
{
    const Update &update = *check.update;
    return proc.Run(
        [&] {
            xml::Node link;
            for (const xml::Node &u : check.selfData.SelectNodes("//u"))
                if (u.GetAttribute("u_id") == update.id) {
                    link = u.SelectSingleNode("l");
                    break;
                }
            if (!link)
                throw OwnError("IsCurrentVersion", "The update " + update.id + " has no link");
            arguments.lngURLID = Whole(link.GetAttribute("l_id"), "l_id");
        },
        [&] {
            xml::Document details;
            details.LoadXml(detail::Soap(client).URLGetDetails(arguments.lngURLID));
            const xml::Node link = detail::RootOf(details).SelectSingleNode(".//l");
            if (!link)
                throw OwnError("IsCurrentVersion", "The server gave no address for the update");
            arguments.strSource = OwnNameInPath(client, link.GetAttribute("l_link").value_or(""), check.program);
        },
        [&] {
            arguments.strDestination = PathInside(files::LocalPath(client.Settings().PatchPath()),
                                                  {FolderSafeName(check.program), FolderSafeName(update.file)});
        });
}

// An update downloaded before is fetched again only when the user says so; otherwise it is
// opened. False when it was opened.
bool ClearEarlierDownload(Client &client, ClientProcedure &proc, const std::string &destination)
{
    std::error_code error;
    if (!std::filesystem::exists(destination, error))
        return true;
    bool again = false;
    proc.Run([&] {
        again = detail::Ask(client, "This update has already been downloaded\r\n\r\nDo you want to download it again?", true) ==
                kit::AnswerYes;
    });
    if (!again) {
        // Opened with the desktop's handler, never run directly.
        proc.Run([&] { LaunchBrowser(client, destination); });
        return false;
    }
    std::filesystem::remove(destination, error);
    return true;
}

// The download tool fetches the update within this session and opens it when complete.
void StartUpdateDownload(Client &client, ClientProcedure &proc, const std::string &program,
                         session::DownloadRequest &arguments)
{
    proc.Run([&] {
        arguments.lngSessionID = detail::Soap(client).SessionID();
        arguments.strAppName = program;
        arguments.strServerURL = client.Session().Server();
        arguments.strServerTitle = program;
        arguments.strType = "Patch";
        arguments.fOpenWhenDone = true;
        StartDownloadTool(client, arguments);
    });
}

} // namespace

bool IsCurrentVersion(Client &client, bool fRemind, const bool &fConfirmCurrent)
{
    ClientProcedure proc(client, Module, "IsCurrentVersion");
    SelfCheck check;
    client.Session().SetUpdateRequired(false);

    IdentifyInstallation(client, proc, check);
    if (check.current == check.latest) {
        if (fConfirmCurrent)
            proc.Run([&] { detail::Ask(client, "Your copy of " + check.program + " is up to date", false); });
        return true;
    }
    FindInstalledVersion(proc, check);
    if (check.current != -1 && !FindUpdate(client, proc, check)) {
        proc.Run([&] {
            detail::Ask(client,
                        "Update information for " + check.program + " could not be obtained\r\n\r\nPlease visit " +
                            client.Session().Server().host + " to download the latest version",
                        false);
        });
        client.Session().SetUpdateRequired(true);
        return false;
    }

    const Offer offer = DecideOffer(client, check, fRemind);
    if (!fRemind)
        return true;
    int32_t answer = kit::AnswerNone;
    proc.Run([&] { answer = detail::Ask(client, offer.message, check.current != -1); });
    if (answer == kit::AnswerNo)
        return DeclineUpdate(client, proc, check, offer);
    if (!check.update)
        return false;

    session::DownloadRequest arguments;
    if (AddressTheUpdate(client, proc, check, arguments) && ClearEarlierDownload(client, proc, arguments.strDestination))
        StartUpdateDownload(client, proc, check.program, arguments);
    return false;
}

} // namespace Kestrune
