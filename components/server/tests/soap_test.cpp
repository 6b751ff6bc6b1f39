/*
 * Checks the SOAP client's life and settings. It covers releasing a client with an open session
 * (one logout, with its failure kept inside), the property defaults, and a URL written with
 * backslashes. It also covers HTTPS with a trusted and an untrusted authority, and the local
 * object the environment's factory supplies when the WSDL URL is empty. ClientOf yields an owning
 * pointer, so a temporary client is released at the end of its statement, which the lifecycle
 * tests rely on.
 */
#include "fixture.h"

#include "testserver/certificates.h"

#include <algorithm>

namespace {

using namespace kstSOAP::fixture;
using kstSOAP::Environment;
using kstSOAP::SOAP;

// Counts the logout elements the server received.
size_t Logouts(const testserver::TestServer &server)
{
    size_t n = 0;
    for (const std::string &request : server.ServiceRequests())
        n += request.starts_with("<kst_user_logout");
    return n;
}

TEST(Lifecycle, ReleaseWithAnOpenSessionLogsOut)
{
    testserver::TestServer server(ServerOptions());
    // This temporary client is released at the end of the statement, and with session 5 open it
    // logs out.
    ClientOf(server)->SetSessionID(5);
    ASSERT_EQ(Logouts(server), 1u);
    EXPECT_EQ(server.ServiceRequests().back(), "<kst_user_logout session_id=\"5\"/>");

    // Neither 0 nor a negative identifier counts as an open session, so neither release logs out.
    ClientOf(server)->SetSessionID(0);
    ClientOf(server)->SetSessionID(-2);
    EXPECT_EQ(Logouts(server), 1u);
}

TEST(Lifecycle, ReleaseWhoseLogoutFailsStillCompletes)
{
    testserver::TestServer server(ServerOptions());
    // No reply is XML, so any call that reads a reply fails.
    server.SetReplyFault(testserver::ReplyFault::NotXml);
    // The logout fails when asked for in so many words...
    auto asked = ClientOf(server);
    asked->SetSessionID(5);
    EXPECT_NE(ErrorOf([&] { asked->UserLogout(); }).Number(), 0);
    // Cleared so that this client's release does not try a second logout.
    asked->SetSessionID(0);
    ASSERT_EQ(Logouts(server), 1u);

    // ...and on release it is still tried, once, and the failure stays inside (a throw out of the
    // destructor would end the program).
    auto released = ClientOf(server);
    released->SetSessionID(5);
    released.reset();
    EXPECT_EQ(Logouts(server), 2u);
    EXPECT_EQ(server.ServiceRequests().back(), "<kst_user_logout session_id=\"5\"/>");

    // A server that cannot be reached at all ends the release the same way.
    auto unreachable = std::make_unique<SOAP>(Environment{Keys(), {}, {}});
    // Port 1 on the loopback has no server, so the call fails to connect.
    unreachable->SetWSDL_URL("http://127.0.0.1:1/Soap/kstRope.wsdl");
    unreachable->SetSessionID(5);
    EXPECT_NE(ErrorOf([&] { unreachable->UserLogout(); }).Number(), 0);
    unreachable.reset();
    // Still 2: the unreachable client's attempt went to another address.
    EXPECT_EQ(Logouts(server), 2u);
}

TEST(Properties, DefaultsAndBackslashes)
{
    SOAP soap;
    // The defaults of a client built with no environment: a 30000 ms time-out, no proxy, no
    // encryption and no session.
    EXPECT_EQ(soap.SOAPTimeout(), 30000);
    EXPECT_FALSE(soap.ProxyEnable());
    EXPECT_EQ(soap.ProxyName(), "");
    EXPECT_EQ(soap.ProxyPort(), 0);
    EXPECT_FALSE(soap.Encrypt());
    EXPECT_EQ(soap.SessionID(), 0);

    testserver::TestServer server(ServerOptions());
    auto client = ClientOf(server);
    std::string url = server.Url("/Soap/kstRope.wsdl");
    std::replace(url.begin(), url.end(), '/', '\\');
    client->SetWSDL_URL(url); // "http:\\127.0.0.1:port\Soap\kstRope.wsdl"
    // The request reached the server; ann is unknown there, so the answer is false rather than an
    // error.
    EXPECT_FALSE(client->UserExists("ann"));
}

TEST(Https, TrustedCertificateWorksUntrustedFailsCleanly)
{
    const auto certificates = testserver::TestCertificates::Generate();
    testserver::TestServer server(ServerOptions(&certificates));
    server.AddUser("ann", "pw");

    // Trusts the authority that signed the server's certificate.
    auto trusted = ClientOf(server, certificates.caPem);
    trusted->UserLogin("ann", "pw", "HOST", "", 0, 0, "Kestrune Client");
    EXPECT_EQ(trusted->SessionID(), 1001);
    trusted->UserLogout();

    // A freshly generated authority that never signed the server's certificate.
    auto untrusted = ClientOf(server, testserver::TestCertificates::Generate().caPem);
    const com::Error error = ErrorOf([&] { untrusted->UserLogin("ann", "pw", "HOST", "", 0, 0, "Kestrune Client"); });
    EXPECT_EQ(error.Number(), 5300);
    EXPECT_EQ(error.Description(), "There was an error connecting to the Tallowmark server.");
    EXPECT_EQ(untrusted->SessionID(), 0);
    // The two are the trusted client's login and logout; the rejected connection sent nothing.
    EXPECT_EQ(server.ServiceRequests().size(), 2u) << "the untrusted server heard the login";
}

TEST(LocalServer, EmptyDescriptionUsesTheLocalObject)
{
    testserver::TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    std::vector<std::string> asked;
    // Records each name the client asks for; only kstRope.Rope yields an object.
    Environment environment{Keys(), {}, [&](const std::string &name) -> std::unique_ptr<soap::Remote> {
                                asked.push_back(name);
                                if (name != "kstRope.Rope")
                                    return nullptr;
                                return std::make_unique<LocalRope>(server);
                            }};
    SOAP soap(environment);
    soap.SetWSDL_URL("");
    soap.SetRemoteObject("kstRope.Rope");
    soap.SetSOAPTimeout(1); // no connector: the time-out and the proxy do not apply
    soap.SetProxyEnable(true);
    EXPECT_TRUE(soap.UserExists("ann"));
    // The call went to LocalRope directly: no HTTP request, one service request.
    EXPECT_EQ(server.RequestCount(), 0u) << "went over HTTP";
    EXPECT_EQ(server.ServiceRequests().size(), 1u);

    soap.SetRemoteObject("kstRope.Other");
    const com::Error error = ErrorOf([&] { soap.UserExists("ann"); });
    // A null from the factory fails the call with 429 and the default words.
    EXPECT_EQ(error.Number(), 429);
    EXPECT_EQ(error.Description(), DefaultMessage);
    // The factory is asked once per call, with the remote-object name current at that time.
    EXPECT_EQ(asked, (std::vector<std::string>{"kstRope.Rope", "kstRope.Other"}));
}

TEST(LocalServer, NoLocalObjectOnThisComputer)
{
    // An empty factory fails the same way as one that returns null.
    SOAP soap(Environment{Keys(), {}, {}});
    soap.SetWSDL_URL("");
    soap.SetRemoteObject("kstRope.Rope");
    EXPECT_EQ(ErrorOf([&] { soap.UserExists("ann"); }).Number(), 429);
}

} // namespace
