#include "http_p.h"
#include "soap/client.h"

#include "com/error.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"
#include "testsupport/tempdir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int32_t ErrorNumberOf(soap::Client &client, std::string_view text = "<kst_user_exists/>")
{
    try {
        client.Connect(text);
    } catch (const com::Error &e) {
        return e.Number();
    }
    return 0;
}

TEST(Client, CallsConnectThroughTheDescribedEndpoint)
{
    testserver::TestServer server;
    soap::Client client;
    client.Init(server.Url("/Soap/kstRope.wsdl"), "kstRope");
    const std::string reply = client.Connect("<kst_user_exists session_id=\"0\" username=\"a&amp;b\"/>");
    EXPECT_EQ(reply, "<kst_connect><kst_user_exists exists=\"0\"/></kst_connect>");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/Soap/kstRope.wsdl");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/Soap/kstRope");
    EXPECT_EQ(requests[1].Header("SOAPAction"), "\"urn:kstRope#Connect\"");
    EXPECT_NE(requests[1].body.find("<strRequest>&lt;kst_user_exists session_id=&quot;0&quot; "
                                    "username=&quot;a&amp;amp;b&quot;/&gt;</strRequest>"),
              std::string::npos)
        << requests[1].body;
    EXPECT_EQ(server.ServiceRequests().at(0), "<kst_user_exists session_id=\"0\" username=\"a&amp;b\"/>");
}

// The authority given to the client replaces every other; without one, SSL_CERT_FILE may name it,
// as for file transfers, so that a program started as the user starts it reaches a private server.
TEST(Client, HttpsWithTheTrustedAuthorityOnly)
{
    const auto certificates = testserver::TestCertificates::Generate();
    const auto another = testserver::TestCertificates::Generate();
    testserver::TestServer server(testserver::ServerOptions{0, &certificates, nullptr});
    testsupport::TempDir temp{"soap-authority"};
    const std::string authority = temp.Write("ca.pem", certificates.caPem);
    const std::string otherAuthority = temp.Write("other.pem", another.caPem);
    struct Case {
        const char *name;
        std::string trusted;
        std::string certFile; // SSL_CERT_FILE, unset when empty
        int32_t number;
    };
    const Case cases[] = {
        {"trusted authority", certificates.caPem, "", 0},
        {"another authority", another.caPem, "", soap::ConnectionError},
        {"system store", "", "", soap::ConnectionError},
        {"authority that SSL_CERT_FILE names", "", authority, 0},
        {"another authority in SSL_CERT_FILE", "", otherAuthority, soap::ConnectionError},
        {"given authority over SSL_CERT_FILE", another.caPem, authority, soap::ConnectionError},
    };
    ::unsetenv("SSL_CERT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.certFile.empty())
            ::unsetenv("SSL_CERT_FILE");
        else
            ::setenv("SSL_CERT_FILE", c.certFile.c_str(), 1);
        soap::Client client(c.trusted);
        client.Init(server.Url("/Soap/kstRope.wsdl"), "kstRope");
        client.Connector().Timeout = 60000; // the refusals come at once; a net for the taken ones
        EXPECT_EQ(ErrorNumberOf(client), c.number);
    }
    ::unsetenv("SSL_CERT_FILE");
}

TEST(Client, SecureDescriptionMustNameSecureEndpoint)
{
    const auto certificates = testserver::TestCertificates::Generate();
    testserver::TestServer server(testserver::ServerOptions{0, &certificates, nullptr});
    server.SetServiceEndpoint("http://" + server.Domain() + "/Soap/kstRope");
    soap::Client client(certificates.caPem);
    client.Init(server.Url("/Soap/kstRope.wsdl"), "kstRope");
    EXPECT_EQ(ErrorNumberOf(client), soap::EndpointNotLocated);
    EXPECT_EQ(server.RequestCount(), 1u); // the description only: nothing went out in the clear
}

TEST(Client, FailuresMapToTheirCodes)
{
    struct Case {
        int code;
        bool proxy;
        int32_t number;
    };
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, false, soap::NameNotResolved},
        {CURLE_COULDNT_CONNECT, false, soap::CouldNotContact},
        {CURLE_COULDNT_CONNECT, true, soap::ProxyFailure},
        {CURLE_COULDNT_RESOLVE_PROXY, true, soap::ProxyFailure},
        {CURLE_OPERATION_TIMEDOUT, false, soap::TimedOut},
        {CURLE_PEER_FAILED_VERIFICATION, false, soap::ConnectionError},
        {CURLE_PARTIAL_FILE, false, soap::ConnectionDropped},
        {CURLE_GOT_NOTHING, false, soap::ConnectionDropped},
        {CURLE_UNSUPPORTED_PROTOCOL, false, soap::EndpointNotLocated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(soap::detail::TransferError(c.code, c.proxy), c.number);
    }
    EXPECT_EQ(soap::detail::StatusError(401), soap::AccessDenied);
    EXPECT_EQ(soap::detail::StatusError(403), soap::Forbidden);
    EXPECT_EQ(soap::detail::StatusError(404), soap::ResourceNotFound);
    EXPECT_EQ(soap::detail::StatusError(407), soap::ProxyFailure);
    EXPECT_EQ(soap::detail::StatusError(503), soap::ServerFault);
    EXPECT_EQ(soap::detail::StatusError(302), soap::EndpointNotLocated);
    EXPECT_EQ(soap::detail::StatusError(400), soap::InvalidCall);
}

TEST(Client, OnlyHttpAndHttpsDescriptions)
{
    soap::Client client;
    client.Init("file:///etc/passwd", "kstRope");
    EXPECT_EQ(ErrorNumberOf(client), soap::EndpointNotLocated);
}

} // namespace
