#include "http_p.h"
#include "soap/client.h"
#include "soap/envelope.h"

#include "com/error.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"
#include "testsupport/laughs.h"
#include "testsupport/memorylimit.h"
#include "testsupport/scriptedpeer.h"
#include "testsupport/tempdir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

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

namespace {

using testsupport::Laughs;
using testsupport::LaughsDeclaration;
using testsupport::LaughsReferences;
using testsupport::Once;
using testsupport::ScriptedPeer;

// What a peer that plays the service sends on the wire.
std::string Answer(const std::string &body, const std::string &type = "text/xml; charset=utf-8")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string Result(const std::string &declaration, const std::string &resultOpen, const std::string &result)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + declaration +
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<m:ConnectResponse xmlns:m=\"urn:kstRope\">" + resultOpen + result +
           "</Result></m:ConnectResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Pieces without end after the first, as far as a peer ever gets in a test.
constexpr uint64_t kWithoutEnd = uint64_t{64} << 30;

constexpr rlim_t kMemoryBound = rlim_t{512} << 20;
// Far above what a refused answer takes; the faults took up to the bound above.
constexpr uint64_t kGrowthBoundKiB = 64 * 1024;

struct HostileCase {
    const char *name;
    int32_t timeoutMs;
    // The pieces of the answer to the description (connection 0) and to the call (connection 1),
    // the service's endpoint being at `endpoint`.
    std::function<std::optional<std::string>(const std::string &endpoint, size_t connection, size_t piece)> answer;
    int32_t number;
    const char *description; // a part of the error's description
};

// The service's description in the answer to connection 0; for the call, `call`.
std::function<std::optional<std::string>(const std::string &, size_t, size_t)>
Serving(std::function<std::optional<std::string>(size_t)> call)
{
    return [call = std::move(call)](const std::string &endpoint, size_t connection,
                                    size_t piece) -> std::optional<std::string> {
        if (connection > 0)
            return call(piece);
        if (piece > 0)
            return std::nullopt;
        return Answer(soap::WriteServiceDescription("kstRope", endpoint, "urn:kstRope"));
    };
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string Chunk(const std::string &body)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return size + body + "\r\n";
}

const HostileCase kHostileCases[] = {
    // Regression: read with the library's limits lifted, the declaration refused only after the
    // parse: a reply under 1 KB still ran at 120 s and held 891 MB at 45 s.
    {"nested laughs in an attribute of the reply", 30000,
     Serving(Once(Answer(Result(LaughsDeclaration("SOAP-ENV:Envelope", Laughs::Nested), "<Result a=\"&lol;\">", "x")))),
     soap::ServerFault, "document type declaration"},
    {"nested laughs in the reply's result", 30000,
     Serving(Once(Answer(Result(LaughsDeclaration("SOAP-ENV:Envelope", Laughs::Nested), "<Result>", "&lol;")))),
     soap::ServerFault, "document type declaration"},
    {"wide laughs in the reply's result", 30000,
     Serving(Once(Answer(Result(LaughsDeclaration("SOAP-ENV:Envelope", Laughs::Wide), "<Result>", LaughsReferences(1000))))),
     soap::ServerFault, "document type declaration"},
    // Regression: the same for a service description of 972 bytes.
    {"nested laughs in the service description", 30000,
     [](const std::string &, size_t connection, size_t piece) -> std::optional<std::string> {
         if (connection > 0 || piece > 0)
             return std::nullopt;
         std::string wsdl = soap::WriteServiceDescription("kstRope", "http://127.0.0.1:1/LOL", "urn:kstRope");
         wsdl.replace(wsdl.find("LOL"), 3, "&lol;");
         wsdl.insert(wsdl.find("<definitions"), LaughsDeclaration("definitions", Laughs::Nested));
         return Answer(wsdl);
     },
     soap::EndpointNotLocated, "names no endpoint"},
    // Regression: every trailer field was kept: 22 -> 106 MB in the 30 s of the time-out, and
    // without a time-out no end.
    {"trailer fields without end, time-out 30 s", 30000,
     Serving(testsupport::EndlessAnswer(kChunkedHead + Chunk(soap::WriteResult("urn:kstRope", "<kst_connect/>")) + "0\r\n",
                                        testsupport::PadLines(1000, 64 * 1024), kWithoutEnd)),
     soap::ServerFault, "more than 300 KB of trailer fields"},
    {"trailer fields without end, no time-out", 0,
     Serving(testsupport::EndlessAnswer(kChunkedHead + Chunk(soap::WriteResult("urn:kstRope", "<kst_connect/>")) + "0\r\n",
                                        testsupport::PadLines(1000, 64 * 1024), kWithoutEnd)),
     soap::ServerFault, "more than 300 KB of trailer fields"},
    {"a trailer field without end, no time-out", 0,
     Serving(testsupport::EndlessAnswer(kChunkedHead + Chunk(soap::WriteResult("urn:kstRope", "<kst_connect/>")) +
                                            "0\r\nX-Long: ",
                                        std::string(64 * 1024, 'a'), kWithoutEnd)),
     soap::ServerFault, "a trailer field too long"},
    {"header fields without end, no time-out", 0,
     Serving(testsupport::EndlessAnswer("HTTP/1.1 200 OK\r\n", testsupport::PadLines(1000, 64 * 1024), kWithoutEnd)),
     soap::ServerFault, "more than 300 KB of headers"},
    {"a header field without end, no time-out", 0,
     Serving(testsupport::EndlessAnswer("HTTP/1.1 200 OK\r\nX-Long: ", std::string(64 * 1024, 'a'), kWithoutEnd)),
     soap::ServerFault, "a header line of 100 KB or longer"},
};

// Each call runs in a child of bounded memory and time, and its peer with it: the child is forked
// before the peer's thread starts, as one forked beside a running thread could wait for ever on a
// lock that thread held at the fork.
TEST(Client, HostileAnswersEndTheCallWithinBoundedMemory)
{
    for (const HostileCase &c : kHostileCases) {
        SCOPED_TRACE(c.name);
        const testsupport::BoundedRun run = testsupport::WithMemoryLimit(kMemoryBound, [&] {
            std::string endpoint; // set before any connection comes
            ScriptedPeer peer([&](size_t connection, size_t piece) { return c.answer(endpoint, connection, piece); });
            endpoint = peer.Url("/Soap/kstRope");
            soap::Client client;
            client.Init(peer.Url("/Soap/kstRope.wsdl"), "kstRope");
            client.Connector().Timeout = c.timeoutMs;
            try {
                return "answered: " + client.Connect("<kst_user_exists/>");
            } catch (const com::Error &e) {
                return std::to_string(e.Number()) + ": " + e.Description();
            }
        });
        EXPECT_TRUE(run.said.starts_with(std::to_string(c.number) + ": ")) << run.said;
        EXPECT_NE(run.said.find(c.description), std::string::npos) << run.said;
        testsupport::ExpectGrownBelowKiB(run, kGrowthBoundKiB);
    }
}

// Regression: said as "Empty reply from server", or waited on until the time-out, where a file
// transfer says what the server did.
TEST(Client, AnAnswerThatSwitchedProtocolsIsRefusedAsATransfersIs)
{
    const std::string switched =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    struct Case {
        const char *name;
        std::string answer;
        ScriptedPeer::After after;
    };
    const Case cases[] = {
        {"alone", switched, ScriptedPeer::After::HangUp},
        {"with bytes of another protocol", switched + "abc", ScriptedPeer::After::HangUp},
        {"held open", switched, ScriptedPeer::After::Hold},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string endpoint; // set before any connection comes
        const auto answer = Serving(Once(c.answer));
        ScriptedPeer peer([&](size_t connection, size_t piece) { return answer(endpoint, connection, piece); },
                          c.after);
        endpoint = peer.Url("/Soap/kstRope");
        soap::Client client;
        client.Init(peer.Url("/Soap/kstRope.wsdl"), "kstRope");
        try {
            client.Connect("<kst_user_exists/>");
            ADD_FAILURE() << "answered";
        } catch (const com::Error &e) {
            EXPECT_EQ(e.Number(), soap::ServerFault);
            EXPECT_EQ(e.Description(), endpoint + ": The server was reached, but switched to another protocol "
                                                  "(101 Switching Protocols) instead of answering");
        }
    }
}

} // namespace
