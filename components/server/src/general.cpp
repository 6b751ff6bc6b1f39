/*
 * Shared helpers: the table that turns an error number into the caller's message, the check that
 * fails a reply holding an event, and the host-name helpers used when choosing a login server.
 * ErrorCheck runs inside Guarded with basGeneral as its module, so its failures carry that source
 * and a table message.
 */
#include "general_p.h"

#include "kstSOAP/soap.h"
#include "files/paths.h"
#include "registry/registry.h"
#include "sysinfo/sysinfo.h"
#include "xml/xml.h"

#include <algorithm>
#include <cctype>

namespace kstSOAP::detail {

namespace {

constexpr std::string_view Module = "basGeneral";

} // namespace

// Several numbers share one message; any number not listed gets the default text.
std::string_view ErrorMessage(int32_t number)
{
    switch (number) {
    case 5051:
    case 5052:
        return "Access to the Tallowmark server was denied.";
    case 5053:
        return "The Tallowmark URL could not be located.  Please check your internet connection and try again.";
    case 5054:
        return "A resource on the Tallowmark server could not be found.";
    case 5100:
        return "There was an unexpected error on the Tallowmark server.";
    case 5200:
    case 5402:
    case 5403:
        return "An invalid call was made to the Tallowmark server.";
    case 5300:
    case 5404:
    case 5406:
    case 5407:
    case 5408:
        return "There was an error connecting to the Tallowmark server.";
    case 5400:
    case 5415:
        return "The connection to the Tallowmark server timed out.  Please try again.";
    case 5405:
        return "The URL for the Tallowmark server could not be resolved.  Please check your DNS settings and try "
               "again.";
    case 5409:
    case 5412:
    case DispatchException:
        return "Kestrune could not contact the Tallowmark server.  Please check your internet connection and try "
               "again.";
    case 5416:
        return "Kestrune could not use your proxy server.  Please check your internet connection settings and try "
               "again.";
    default:
        return "Unspecified error communicating with the Tallowmak server.";
    }
}

// Only registry::CannotWriteError keeps its own description; Guarded replaces every other message
// with the table's.
bool KeepsItsDescription(const com::Error &error) { return error.Number() == registry::CannotWriteError; }

// Returns false when no event is found; there is no true result, as every other case throws.
bool ErrorCheck(const xml::Document &payload)
{
    return Guarded(Module, "ErrorCheck", [&] {
        const xml::Node root = payload.DocumentElement();
        // A document that failed to load has no root, so its ParseError says why.
        if (!root)
            throw com::Error(ObjectNotSetError, "", "The reply is not an XML document: " + payload.ParseError());
        if (!root.SelectNodes("//event").empty())
            throw com::Error(ServerEventError, "", "The server reported an event");
        return false;
    });
}

std::string ExtractDomain(std::string_view url)
{
    std::string_view host = url;
    // https as well, so that a secure login server keeps its host name in the choice of server.
    if (host.find("http://") != std::string_view::npos)
        host = host.substr(std::min<size_t>(7, host.size()));
    else if (host.find("https://") != std::string_view::npos)
        host = host.substr(std::min<size_t>(8, host.size()));
    if (const auto slash = host.find('/'); slash != std::string_view::npos)
        host = host.substr(0, slash);
    return std::string(host);
}

std::string GetMachineName()
{
    return files::FoldCase(sysinfo::ComputerName().value_or(""));
}

// The name is at most 253 letters, digits, dots and hyphens, not starting with a dot or hyphen; a
// port is 1 to 5 digits. So "srv-2.example:8080" passes, while "user@host", "host/path", "host:"
// and ".host" fail.
bool IsPlainHost(std::string_view host)
{
    const auto colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-')
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = host.substr(colon + 1);
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace kstSOAP::detail
