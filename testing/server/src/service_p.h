// The SOAP side of the server: the service description, calls of `Connect` answered by the Rope
// (or by the reply body a test set), and the application data file a data update downloads.
#pragma once

#include "rope_p.h"
#include "switches_p.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testserver::detail {


class Service {
public:
    Service(Switches &switches, std::shared_ptr<codec::KeySource> keys, std::string domain, std::string scheme);

    void Describe(const httplib::Request &request, httplib::Response &response);
    void Call(const httplib::Request &request, httplib::Response &response);

    void SetEndpoint(std::optional<std::string> endpoint);
    void SetReplyBody(std::optional<std::string> body);
    Rope &Operations() { return m_rope; }

private:
    std::shared_ptr<const std::string> ReplyBody() const;

    Switches &m_switches;
    Rope m_rope;
    std::string m_scheme;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_endpoint;
    std::shared_ptr<const std::string> m_replyBody;
};

} // namespace testserver::detail
