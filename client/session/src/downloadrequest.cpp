#include "session/downloadrequest.h"

#include "session/arguments.h"

#include "com/error.h"
#include "com/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace session {

namespace {

// A field as a 32-bit whole number, the way the tool has always converted it.
int32_t ToLong(std::string_view text)
{
    text = com::Trim(text, " ");
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string source = com::Source("ksdownload", "DownloadRequest", "Parse");
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw com::Error(com::TypeMismatchError, source, "Type mismatch");
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        throw com::Error(com::OverflowError, source, "Overflow");
    return static_cast<int32_t>(rounded);
}

} // namespace

std::vector<std::string> DownloadRequest::Fields() const
{
    return {std::to_string(lngSessionID), std::to_string(lngURLID), strSource, strDestination, strAppName,
            strServerURL.Text(), strServerTitle, strType, fOpenWhenDone ? "1" : "0"};
}

std::string DownloadRequest::Format() const { return JoinArguments(Fields()); }

std::optional<DownloadRequest> DownloadRequest::Parse(std::string_view text)
{
    const std::vector<std::string> fields = SplitArguments(text);
    if (fields.size() != ArgumentFieldCount)
        return std::nullopt;
    DownloadRequest request;
    request.lngSessionID = ToLong(fields[0]);
    request.lngURLID = ToLong(fields[1]);
    request.strSource = fields[2];
    request.strDestination = fields[3];
    request.strAppName = fields[4];
    request.strServerURL = LoginServer::Parse(fields[5]);
    request.strServerTitle = fields[6];
    request.strType = fields[7];
    request.fOpenWhenDone = fields[8] == "1";
    return request;
}

} // namespace session
