// What the tests of the server requests share: one key for client and server, a client pointed at
// a test server, and the error a call raises.
#pragma once

#include "kstSOAP/soap.h"

#include "codec/keysource.h"
#include "com/error.h"
#include "soap/client.h"
#include "testserver/testserver.h"
#include "testsupport/errorof.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kstSOAP::fixture {

inline std::shared_ptr<codec::KeySource> Keys()
{
    codec::Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 3);
    return std::make_shared<codec::FixedKeySource>(key);
}

inline testserver::ServerOptions ServerOptions(const testserver::TestCertificates *tls = nullptr)
{
    return testserver::ServerOptions{0, tls, Keys()};
}

inline std::unique_ptr<SOAP> ClientOf(const testserver::TestServer &server, std::string trustedCaPem = {})
{
    auto soap = std::make_unique<SOAP>(Environment{Keys(), std::move(trustedCaPem), {}});
    soap->SetWSDL_URL(server.Url("/Soap/kstRope.wsdl"));
    soap->SetSOAPTimeout(60000); // a net for a loopback call, however busy the machine
    return soap;
}

using testsupport::ErrorOf;

// The service's method in-process, as the local object of a server on this computer.
class LocalRope : public soap::Remote {
public:
    explicit LocalRope(testserver::TestServer &server) : m_server(server) {}
    std::string Connect(std::string_view text) override { return m_server.Connect(text); }

private:
    testserver::TestServer &m_server;
};

inline constexpr const char *DefaultMessage = "Unspecified error communicating with the Tallowmak server.";

} // namespace kstSOAP::fixture
