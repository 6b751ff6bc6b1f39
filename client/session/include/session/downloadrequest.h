// The download request: the nine fields the client hands to the download tool (in the argument
// file of arguments.h), written by Format and read by Parse, so both programs agree on the order.
#pragma once

#include "session/serversession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

struct DownloadRequest {
    int32_t lngSessionID = 0;      // the client's open session, continued by the tool
    int32_t lngURLID = 0;          // the link, for DownloadStart
    std::string strSource;         // the file's URL
    std::string strDestination;    // the full path of the file to write
    std::string strAppName;        // passed on, not shown
    LoginServer strServerURL;      // the login server; an empty host means the built-in one
    std::string strServerTitle;    // shown after " from "
    std::string strType;           // "patch" or "", for DownloadStart
    bool fOpenWhenDone = false;    // the finished file is opened (the client's own update)

    // The nine fields in the tool's order, as WriteArgumentFile takes them.
    std::vector<std::string> Fields() const;
    // The nine fields joined by "|". Throws std::invalid_argument when a field holds "|" or a
    // line break, either of which would change the field count the tool sees.
    std::string Format() const;

    // nullopt unless the text splits at "|" into exactly nine fields. The two numbers take blanks
    // around them and round a fraction (a half to even); a field that is no number throws
    // com::Error (type mismatch), one beyond 32 bits com::Error (overflow). Only a last field of
    // exactly "1" opens the finished file.
    static std::optional<DownloadRequest> Parse(std::string_view text);
};

} // namespace session
