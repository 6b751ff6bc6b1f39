#include "kstSOAP/soap.h"

#include "general_p.h"
#include "request_p.h"
#include "soap_p.h"

#include "com/text.h"
#include "xml/xml.h"

namespace kstSOAP {

namespace {

constexpr int32_t InvalidUseOfNull = 94;

std::string Read(const xml::Node &row, std::string_view attribute)
{
    std::optional<std::string> value = row.GetAttribute(attribute);
    if (!value)
        throw com::Error(InvalidUseOfNull, "", "A server row has no " + std::string(attribute));
    return std::move(*value);
}

} // namespace

std::string SOAP::UserGetLoginServer(std::string_view username, bool testCurrent)
{
    return detail::Guarded("SOAP", "UserGetLoginServer", [&] {
        const std::string baseUrl = d->wsdlUrl;
        // The probes move the endpoint; it is back before the method ends, however it ends.
        struct RestoreEndpoint {
            Private &d;
            const std::string &url;
            ~RestoreEndpoint() { d.wsdlUrl = url; }
        } restore{*d, baseUrl};

        const std::string currentHost = baseUrl.empty() ? detail::GetMachineName() : detail::ExtractDomain(baseUrl);
        bool exists = false;
        bool current = false;
        std::string httpDomain, httpsDomain, emailDomain;

        if (testCurrent && UserExists(username)) {
            exists = true;
            current = true;
            httpDomain = currentHost;
        }

        const xml::Document list =
            d->Communicate(
                 detail::RequestElement("kst_getserverstatus").Add("session_id", d->sessionId).Add("bg_colour", "0").Text())
                .document;

        // Rows are compared in code rather than by a query built from the host's text.
        for (const xml::Node &row : list.DocumentElement().SelectNodes("//s")) {
            if (exists ? row.GetAttribute("s_http_domain") != httpDomain
                       : row.GetAttribute("s_soap") != "True" || row.GetAttribute("s_online") != "True")
                continue;
            std::string http = Read(row, "s_http_domain");
            std::string https = Read(row, "s_https_domain");
            std::string email = Read(row, "s_email_domain");
            // A host another server hands out is used only as a host name: one that would change
            // the URL's scheme, user, path or query is passed over.
            if (!exists && !http.empty() && !detail::IsPlainHost(http))
                continue;
            httpDomain = std::move(http);
            httpsDomain = std::move(https);
            emailDomain = std::move(email);
            if (exists)
                break;
            if (!httpDomain.empty()) {
                d->wsdlUrl = com::ReplaceAll(baseUrl, currentHost, httpDomain);
                if (UserExists(username)) {
                    exists = true;
                    current = false;
                    break;
                }
            }
        }
        d->wsdlUrl = baseUrl;
        return detail::RequestElement("kst_user_getloginserver")
            .Add("exists", exists ? "1" : "0")
            .Add("current", current ? "1" : "0")
            .Add("http_domain", httpDomain)
            .Add("https_domain", httpsDomain)
            .Add("email_domain", emailDomain)
            .Text();
    });
}

} // namespace kstSOAP
