// basLinks: the actions of the data views' links, resolved on the server when used, and the
// hand-off to the download tool.
#pragma once

#include "session/downloadrequest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrune {

class Client;

// Resolves the link on the server. lngURLID becomes the identifier the server gave (-1 when none)
// and strURL its address. True when the link may be used; a replacement link is offered for
// updating the link list (the view's patch data).
bool ExtractURL(Client &client, int32_t &lngURLID, std::string &strURL, int16_t intView);
// ExtractURL, then true when the resolved link is still in the user data.
bool ContentLink(Client &client, int32_t lngURLID, std::string &strURL, int16_t intView);
// Resolves the link and starts the download tool for it: a patch into the patch folder under its
// application's name, anything else into the demos folder (asked for when not set). strAction is
// "1" (a link of the user data) or "download" (a bonus download). True when the tool was started.
bool DownloadFile(Client &client, int32_t lngURLID, std::string_view strAction, int16_t intView);
// Opens the downloaded file of the update with the desktop's handler, or says it is not there yet.
bool ExecuteFile(Client &client, int32_t lngUpdateID, int16_t intView);
// The host part of "http://host/path"; a text without "http://" and "/" as it is.
std::string ExtractDomain(Client &client, std::string_view strURL);

// A name from the server or a document made fit to be one step of a path: ":" becomes " -" (as
// the patch folders have always been named), separators "_", control characters go, and "." or
// ".." or a leading "-" cannot remain. "" stays "".
std::string FolderSafeName(std::string_view name);

// folder + "/" + each step, refused (com::Error) unless the result stays inside folder.
std::string PathInside(const std::string &folder, const std::vector<std::string> &steps);

// Writes the argument to a file only the user can read and starts the download tool beside the
// program with that file's path as its only argument: the session identifier is a credential and
// a command line is readable by every local user. Throws com::Error when the file cannot be
// written or a field would change the argument's shape; the tool's own start is not checked.
void StartDownloadTool(Client &client, const session::DownloadRequest &request);

} // namespace Kestrune
