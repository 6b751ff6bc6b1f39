#include "service_p.h"

#include "switches_p.h"

#include "soap/envelope.h"

#include <httplib.h>

namespace testserver::detail {

namespace {

constexpr std::string_view kServiceNamespace = "urn:kstRope";

} // namespace

Service::Service(Switches &switches, std::shared_ptr<codec::KeySource> keys, std::string domain, std::string scheme)
    : m_switches(switches), m_rope(std::move(keys), std::move(domain), scheme), m_scheme(std::move(scheme))
{
}

void Service::Describe(const httplib::Request &req, httplib::Response &res)
{
    m_switches.Record(req);
    std::string endpoint;
    {
        std::lock_guard lock(m_mutex);
        endpoint = m_endpoint.value_or(m_scheme + "://" + req.get_header_value("Host") + "/Soap/kstRope");
    }
    res.set_content(soap::WriteServiceDescription("kstRope", endpoint, kServiceNamespace), "text/xml");
}

void Service::Call(const httplib::Request &req, httplib::Response &res)
{
    const Fault now = m_switches.Record(req);
    if (now == Fault::Hold && !m_switches.WaitForRelease())
        return;
    switch (now) {
    case Fault::Unauthorized: res.status = 401; return;
    case Fault::NotFound: res.status = 404; return;
    case Fault::ServerError:
        res.status = 500;
        res.set_content("server error", "text/plain");
        return;
    default: break;
    }
    const std::optional<std::string> argument = soap::ReadCall(req.body);
    std::string answer;
    if (auto body = ReplyBody(); body && argument) {
        answer = soap::WriteResult(kServiceNamespace, *body);
    } else if (!argument) {
        res.status = 500;
        answer = soap::WriteFault("The request is not a call of Connect");
    } else {
        const std::string result = m_rope.Connect(*argument);
        if (m_rope.CurrentFault() == ReplyFault::SoapFault) {
            res.status = 500;
            answer = soap::WriteFault("The service failed");
        } else {
            answer = soap::WriteResult(kServiceNamespace, result);
        }
    }
    if (now != Fault::DropHalfway) {
        res.set_content(answer, "text/xml; charset=utf-8");
        return;
    }
    auto body = std::make_shared<std::string>(std::move(answer));
    res.set_content_provider(body->size(), "text/xml", [body](size_t offset, size_t, httplib::DataSink &sink) {
        const size_t half = body->size() / 2;
        if (offset >= half)
            return false; // closes the connection before the announced length
        return sink.write(body->data() + offset, half - offset);
    });
}

void Service::SetEndpoint(std::optional<std::string> endpoint)
{
    std::lock_guard lock(m_mutex);
    m_endpoint = std::move(endpoint);
}

void Service::SetReplyBody(std::optional<std::string> body)
{
    std::lock_guard lock(m_mutex);
    m_replyBody = body ? std::make_shared<const std::string>(std::move(*body)) : nullptr;
}

std::shared_ptr<const std::string> Service::ReplyBody() const
{
    std::lock_guard lock(m_mutex);
    return m_replyBody;
}

} // namespace testserver::detail
