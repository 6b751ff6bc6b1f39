/*
 * Resolves server links through SOAP and the user data, then hands downloads to the separate
 * ksdownload tool or opens a patch that has already been downloaded. ExtractURL comes first in
 * both ContentLink and DownloadFile: it checks the login and lets the server replace the asked
 * identifier, which may lead to refreshing the patch list. Download destinations are built from
 * server-given names passed through FolderSafeName and joined by PathInside, which rejects any
 * path outside the configured patch or demos folder. ExecuteFile rebuilds the same patch path, so
 * it finds the file a download saved there.
 */
#include "services/baslinks.h"

#include "com/text.h"
#include "files/userfolders.h"
#include "kit/kithost.h"
#include "kit/shared.h"
#include "session/arguments.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "objects_p.h"
#include "services/basconnect.h"
#include "services/basdata.h"
#include "services/baseventhandler.h"
#include "services/basgeneral.h"
#include "services/client.h"
#include "services/desktop.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basLinks";

com::Error OwnError(std::string_view procedure, std::string description)
{
    return com::Error(ClientError, com::Source(ProjectTitle, Module, procedure), std::move(description));
}

// Fallback used in the bonus server title when the kit reports no program name.
std::string ProgramName()
{
    const std::string name = kit::ProgramName();
    return name.empty() ? "kestrune" : name;
}

bool Exists(const std::string &path)
{
    // A path whose existence cannot be checked counts as missing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void Delete(const std::string &path, std::string_view procedure)
{
    std::error_code error;
    // A file that is already gone is no failure; only a real removal error throws.
    if (!std::filesystem::remove(path, error) && error)
        throw OwnError(procedure, "Unable to delete " + path + ": " + error.message());
}

// The `l` of the user data with this identifier, found by comparing rather than by a query made
// from the number.
xml::Node FindLink(DataStores &data, int32_t id)
{
    // When identifiers repeat, only the first match is used.
    const auto links = SelectWhere(detail::RootOf(data.UserDataDOM()), ".//l", {{"l_id", std::to_string(id)}});
    return links.empty() ? xml::Node() : links.front();
}

} // namespace

// Maps a server-given name to one path component: a colon becomes " -", each slash or backslash
// becomes "_", and control characters and DEL are dropped. Bytes above 0x7f are kept. For example,
// "Game: Part 2/3" becomes "Game - Part 2_3".
std::string FolderSafeName(std::string_view name)
{
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ':')
            safe += " -";
        else if (c == '/' || c == '\\')
            safe += '_';
        else if (u >= 0x20 && u != 0x7f)
            safe += c;
    }
    // A bare "." or ".." would name the current or parent folder, so each dot becomes "_".
    if (safe == "." || safe == "..")
        safe.assign(safe.size(), '_');
    if (safe.starts_with('-'))
        safe.front() = '_';
    return safe;
}

// Joins steps to folder with "/" after stripping trailing slashes, keeping a lone "/". It then
// checks the normalised result against the normalised folder. For example, "/data" with {"App",
// "x.exe"} gives "/data/App/x.exe", while {"..", "x"} gives a relative path starting with ".." and
// throws. An empty folder, or a result equal to the folder itself, also throws. The joined text is
// returned unnormalised.
std::string PathInside(const std::string &folder, const std::vector<std::string> &steps)
{
    std::string path = folder;
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    for (const std::string &step : steps)
        path += "/" + step;
    const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path full = std::filesystem::path(path).lexically_normal();
    const std::filesystem::path relative = full.lexically_relative(base);
    if (folder.empty() || relative.empty() || *relative.begin() == ".." || relative.is_absolute())
        throw com::Error(ClientError, com::Source(ProjectTitle, Module, "PathInside"),
                         "The path leaves the folder " + folder + ": " + path);
    return path;
}

void StartDownloadTool(Client &client, const session::DownloadRequest &request)
{
    std::filesystem::path file;
    try {
        // The request's fields go into an argument file, and only that file's path is passed to
        // the tool.
        file = session::WriteArgumentFile(request.Fields());
    } catch (const std::exception &e) {
        throw OwnError("StartDownloadTool", std::string("The download cannot be handed over: ") + e.what());
    }
    // The tool's own start is not checked: it reports its failures itself.
    client.desktop.StartProgram(kit::ProgramFolder() + "/ksdownload", {file.string()});
}

// lngURLID and strURL are in-out. The server's details may name a different link than the one
// asked for, and that link's identifier replaces lngURLID. No link gives -1 and an empty URL. The
// result is true only for a positive identifier; otherwise the user is told why, and may be
// offered an update of the patch list.
bool ExtractURL(Client &client, int32_t &lngURLID, std::string &strURL, int16_t intView)
{
    ClientProcedure proc(client, Module, "ExtractURL");
    bool loggedIn = false;
    proc.Run([&] { loggedIn = IsLoggedIn(client); });
    if (!loggedIn) {
        proc.Run([&] { detail::Ask(client, "You must log in to access this link", false); });
        return false;
    }
    bool result = false;
    bool update = false;
    const int32_t asked = lngURLID;
    xml::Document details;
    if (!proc.Run([&] { details.LoadXml(detail::Soap(client).URLGetDetails(asked)); },
                  [&] {
                      const xml::Node link = detail::RootOf(details).SelectSingleNode(".//l");
                      if (!link) {
                          lngURLID = -1;
                          strURL.clear();
                          return;
                      }
                      const auto id = com::ParseWhole(link.GetAttribute("l_id").value_or(""));
                      // The range is checked before narrowing, so an oversized identifier is
                      // reported instead of wrapping.
                      if (!id || *id < INT32_MIN || *id > INT32_MAX)
                          throw OwnError("ExtractURL", "The link's identifier is not a number");
                      lngURLID = static_cast<int32_t>(*id);
                      strURL = link.GetAttribute("l_link").value_or("");
                  }))
        return false;
    if (lngURLID > 0) {
        if (lngURLID != asked)
            proc.Run([&] {
                update = detail::Ask(client,
                             "The selected server was not available, but another has been found\r\n\r\n"
                             "Would you like to update your list of links?",
                             true) == kit::AnswerYes;
            });
        result = true;
    } else {
        proc.Run([&] {
            int32_t answer = kit::AnswerOK;
            // -1 is the no-link case set above. The server's message is shown when its reply
            // carries one.
            if (lngURLID == -1) {
                const xml::Node message = detail::RootOf(details).SelectSingleNode("message");
                detail::Ask(client, message ? message.Text() : "There are no servers currently available\r\n\r\nPlease try again later",
                    false);
            } else {
                // Zero or another non-positive identifier from the server means the chosen server
                // is unavailable.
                answer = detail::Ask(client, "The selected server is not available\r\n\r\nWould you like to update your list of links?",
                             true);
            }
            if (answer == kit::AnswerYes)
                update = true;
            else if (answer == kit::AnswerNo)
                detail::Ask(client, "Please select another server...", false);
        });
    }
    // Refreshing the patch list also reloads the main window's browser, when a main window exists.
    if (update)
        proc.Run([&] { UpdatePatches(client, intView); },
                 [&] {
                     if (client.Program().Main())
                         client.Program().Main()->RefreshBrowser();
                 });
    return result;
}

bool ContentLink(Client &client, int32_t lngURLID, std::string &strURL, int16_t intView)
{
    ClientProcedure proc(client, Module, "ContentLink");
    bool resolved = false;
    proc.Run([&] { resolved = ExtractURL(client, lngURLID, strURL, intView); });
    if (!resolved)
        return false;
    bool found = false;
    // lngURLID now holds the identifier the server resolved, not necessarily the one passed in.
    proc.Run([&] { found = static_cast<bool>(FindLink(client.Data(), lngURLID)); });
    if (!found)
        proc.Run([&] { detail::Ask(client, "The selected link cannot be accessed", false); });
    return found;
}

bool DownloadFile(Client &client, int32_t lngURLID, std::string_view strAction, int16_t intView)
{
    ClientProcedure proc(client, Module, "DownloadFile");
    std::string url;
    bool resolved = false;
    proc.Run([&] { resolved = ExtractURL(client, lngURLID, url, intView); });
    if (!resolved)
        return false;

    xml::Node link;
    std::string kind = "a";
    // With action "1", the link must be in the user data, and its parent element's name picks the
    // kind. Any other action is treated as a bonus download of kind "a" with no link.
    if (strAction == "1") {
        proc.Run([&] { link = FindLink(client.Data(), lngURLID); });
        if (!link) {
            proc.Run([&] { detail::Ask(client, "The selected link cannot be downloaded", false); });
            return false;
        }
        kind = link.ParentNode().NodeName();
    }

    // Without a name, the destination would be the folder itself.
    bool unnamed = false;
    session::DownloadRequest arguments;
    arguments.lngURLID = lngURLID;
    arguments.strSource = url;
    arguments.strServerURL = client.Session().Server();
    const std::string program = ProgramName();
    // A patch goes to PatchPath/appName/fileName. The names come from the update's u_filename and
    // its parent's a_name, which is the same path ExecuteFile rebuilds.
    if (kind == "u") {
        if (!proc.Run([&] {
                const xml::Node update = link.ParentNode();
                const std::string fileName = FolderSafeName(update.GetAttribute("u_filename").value_or(""));
                // An empty name ends the step early. unnamed is reported after the kind branches.
                if ((unnamed = fileName.empty()))
                    return;
                arguments.strAppName = FolderSafeName(update.ParentNode().GetAttribute("a_name").value_or(""));
                arguments.strType = "patch";
                arguments.strServerTitle = link.GetAttribute("l_server").value_or("");
                arguments.strDestination = PathInside(files::LocalPath(client.Settings().PatchPath()),
                                                      {arguments.strAppName, fileName});
            }))
            return false;
    } else if (kind == "a") {
        std::string folder;
        bool keepFolder = false;
        if (!proc.Run([&] {
                const size_t slash = url.rfind('/');
                const std::string fileName = FolderSafeName(slash == std::string::npos ? url : url.substr(slash + 1));
                if ((unnamed = fileName.empty()))
                    return;
                if (link) {
                    arguments.strServerTitle = link.GetAttribute("l_server").value_or("");
                    arguments.strAppName = FolderSafeName(link.ParentNode().GetAttribute("a_name").value_or(""));
                } else {
                    arguments.strServerTitle = program + " Download Server";
                    arguments.strAppName = "Bonus Download";
                }
                kstConfig::Settings &settings = client.Settings();
                folder = files::LocalPath(settings.DemosPath());
                // With no demos folder set, the user picks one and is asked whether to keep it. A
                // cancelled pick leaves folder empty.
                if (folder.empty()) {
                    folder = BrowseForFolder(client, client.Program().MainHandle(),
                                             "Please select a folder for this download.", true);
                    if (folder.empty())
                        return;
                    keepFolder = detail::Ask(client,
                                             "Do you want to use this folder next time?\r\n\r\n"
                                             "This will not change the path for your patches, just the location of "
                                             "demos and other files",
                                             true) == kit::AnswerYes;
                }
                arguments.strDestination = PathInside(folder, {fileName});
            }))
            return false;
        // A step of its own: the download goes where the user chose whether or not the choice is kept.
        if (keepFolder)
            proc.Run([&] { client.Settings().SetDemosPath(folder); });
        // An unnamed download is reported below, so only a missing folder is reported here.
        if (!unnamed && folder.empty()) {
            proc.Run([&] { detail::Ask(client, "You must select a folder before downloading the file", false); });
            return false;
        }
    } else {
        proc.Run([&] { detail::Ask(client, "The selected link cannot be downloaded", false); });
        return false;
    }
    if (unnamed) {
        proc.Run([&] {
            detail::Ask(client, "The server gave no file name for this download, so it cannot be saved", false);
        });
        return false;
    }

    // An existing file is deleted before the tool starts, and only when the user asks to download
    // it again.
    if (Exists(arguments.strDestination)) {
        bool again = false;
        proc.Run([&] {
            again = detail::Ask(client, "This file already exists.\r\n\r\nDo you want to download it again?", true) == kit::AnswerYes;
        });
        if (!again)
            return false;
        if (!proc.Run([&] { Delete(arguments.strDestination, "DownloadFile"); }))
            return false;
    }
    // The session identifier is read just before the handover. The result is whether that last
    // step succeeded.
    return proc.Run([&] {
        arguments.lngSessionID = detail::Soap(client).SessionID();
        StartDownloadTool(client, arguments);
    });
}

// Finds the update by u_id and rebuilds the patch path used by DownloadFile. It opens the file
// through LaunchBrowser, so the desktop's handler opens it rather than the program running it.
// Every path returns true, including a failed lookup.
bool ExecuteFile(Client &client, int32_t lngUpdateID, int16_t)
{
    ClientProcedure proc(client, Module, "ExecuteFile", ProcedureKind::Routine);
    std::string path;
    if (!proc.Run([&] {
            const auto updates =
                SelectWhere(detail::RootOf(client.Data().UserDataDOM()), ".//u", {{"u_id", std::to_string(lngUpdateID)}});
            if (updates.empty())
                throw OwnError("ExecuteFile", "The update " + std::to_string(lngUpdateID) + " is not in the user data");
            const xml::Node update = updates.front();
            const std::string fileName = FolderSafeName(update.GetAttribute("u_filename").value_or(""));
            // Without a name, the path would be the folder itself.
            if (fileName.empty())
                return;
            path = PathInside(files::LocalPath(client.Settings().PatchPath()),
                              {FolderSafeName(update.ParentNode().GetAttribute("a_name").value_or("")), fileName});
        }))
        return true;
    proc.Run([&] {
        if (path.empty())
            detail::Ask(client, "The server gave no file name for this patch, so it cannot be opened", false);
        else if (!Exists(path))
            detail::Ask(client,
                "This patch file has not yet been downloaded.\r\n\r\n"
                "You must select a download location to retrieve the patch before installing it",
                false);
        else if (lngUpdateID != 0)
            // Opened with the desktop's handler, never run directly.
            LaunchBrowser(client, path);
    });
    return true;
}

std::string ExtractDomain(Client &client, std::string_view strURL)
{
    std::string domain;
    ClientProcedure(client, Module, "ExtractDomain").Run([&] {
        std::string text(strURL);
        if (text.find("http://") != std::string::npos)
            text.erase(0, 7);
        const size_t slash = text.find('/');
        if (slash != std::string::npos)
            text.erase(slash);
        domain = text;
    });
    return domain;
}

} // namespace Kestrune
