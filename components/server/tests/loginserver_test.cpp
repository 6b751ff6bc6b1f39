// The choice of login server across several test servers standing for several login servers.
#include "fixture.h"

#include "general_p.h"
#include "testserver/certificates.h"
#include "xml/xml.h"

namespace {

using namespace kstSOAP::fixture;
using kstSOAP::Environment;
using kstSOAP::SOAP;
using testserver::ServerRow;
using testserver::TestServer;

// One reply of the login-server request, held as its five attribute strings so a test can compare
// the whole reply at once.
struct Answer {
    std::string exists, current, http, https, email;
    bool operator==(const Answer &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Answer &a)
{
    return out << "{" << a.exists << "," << a.current << "," << a.http << "," << a.https << "," << a.email << "}";
}

// Reads a reply into an Answer. A missing attribute becomes "(none)", so an absent attribute never
// compares equal to an empty one. EXPECT rather than ASSERT lets a bad reply still yield an
// Answer, which then fails the comparison.
Answer Parse(const std::string &text)
{
    xml::Document document;
    EXPECT_TRUE(document.LoadXml(text)) << text;
    const xml::Node root = document.DocumentElement();
    EXPECT_EQ(root.NodeName(), "kst_user_getloginserver");
    auto get = [&](const char *name) { return root.GetAttribute(name).value_or("(none)"); };
    return {get("exists"), get("current"), get("http_domain"), get("https_domain"), get("email_domain")};
}

// Builds a server-list row for a test server. The host is its domain and the secure domain
// prefixes "secure-". The mail domain carries the port so that each server's differs, e.g. port
// 8123 gives "mail-8123.test". The online flag defaults to "True".
ServerRow Row(const TestServer &server, std::string online = "True")
{
    return {server.Domain(), "secure-" + server.Domain(), "mail-" + std::to_string(server.Port()) + ".test", "True",
            std::move(online)};
}

// Counts the service requests whose element has exactly this name; the trailing space keeps a
// longer name that shares the prefix from being counted.
size_t Asked(const TestServer &server, std::string_view element)
{
    size_t n = 0;
    for (const std::string &request : server.ServiceRequests())
        n += request.starts_with("<" + std::string(element) + " ");
    return n;
}

// Each test gets three fresh servers; a is the one the client talks to and the one that holds the
// list.
struct LoginServers : ::testing::Test {
    TestServer a{ServerOptions()}, b{ServerOptions()}, c{ServerOptions()};
};

TEST_F(LoginServers, CurrentServerKnowsTheUser)
{
    a.AddUser("ann", "pw");
    // a is only second in its own list, yet it answers directly because it already knows the user.
    a.SetServerList({Row(b), Row(a), Row(c)});
    const Answer answer = Parse(ClientOf(a)->UserGetLoginServer("ann"));
    EXPECT_EQ(answer, (Answer{"1", "1", a.Domain(), "secure-" + a.Domain(), Row(a).emailDomain}));
    EXPECT_EQ(b.RequestCount() + c.RequestCount(), 0u);
}

TEST_F(LoginServers, CurrentServerWithoutItsRow)
{
    a.AddUser("ann", "pw");
    // Without its own row the current server still answers, but it has nothing to give for the
    // secure and mail domains, so both come back empty.
    a.SetServerList({Row(b), Row(c)});
    EXPECT_EQ(Parse(ClientOf(a)->UserGetLoginServer("ann")), (Answer{"1", "1", a.Domain(), "", ""}));
}

TEST_F(LoginServers, FirstOnlineServerThatKnowsTheUser)
{
    c.AddUser("ann", "pw");
    b.AddUser("ann", "pw"); // offline: never asked
    // b is offline and a does not know ann, so c is the first online row that does.
    a.SetServerList({Row(b, "False"), Row(a), Row(c)});
    auto soap = ClientOf(a);
    EXPECT_EQ(Parse(soap->UserGetLoginServer("ann")), (Answer{"1", "0", c.Domain(), Row(c).httpsDomain,
                                                              Row(c).emailDomain}));
    EXPECT_EQ(Asked(a, "kst_user_exists"), 2u); // the current test, then its own row
    EXPECT_EQ(Asked(a, "kst_getserverstatus"), 1u);
    EXPECT_EQ(b.RequestCount(), 0u);
    EXPECT_EQ(Asked(c, "kst_user_exists"), 1u);

    // The endpoint is back on the current server.
    soap->UserExists("ann");
    // Counted on a: the two from the choice plus this one.
    EXPECT_EQ(Asked(a, "kst_user_exists"), 3u);
}

TEST_F(LoginServers, WithoutTestingTheCurrentServer)
{
    a.AddUser("ann", "pw");
    b.AddUser("ann", "pw");
    a.SetServerList({Row(b), Row(a)});
    // Passing false skips the check on the current server, so the first row, b, wins even though a
    // knows ann.
    EXPECT_EQ(Parse(ClientOf(a)->UserGetLoginServer("ann", false)),
              (Answer{"1", "0", b.Domain(), Row(b).httpsDomain, Row(b).emailDomain}));
    EXPECT_EQ(Asked(a, "kst_user_exists"), 0u);
}

TEST_F(LoginServers, UserFoundNowhere)
{
    a.SetServerList({Row(a), Row(b)});
    auto soap = ClientOf(a);
    EXPECT_EQ(Parse(soap->UserGetLoginServer("ann")).exists, "0");
    // b is asked once and a twice, for the current check and then its own row; the UserExists
    // below makes three, all on a.
    EXPECT_EQ(Asked(b, "kst_user_exists"), 1u);
    soap->UserExists("ann");
    EXPECT_EQ(Asked(a, "kst_user_exists"), 3u);
}

TEST_F(LoginServers, FailingProbeEndsTheChoiceAndRestoresTheEndpoint)
{
    // The fault on b ends the choice at once with an error, so c, which knows ann, is never
    // reached.
    a.SetServerList({Row(b), Row(c)});
    c.AddUser("ann", "pw");
    b.SetFault(testserver::Fault::ServerError);
    auto soap = ClientOf(a);
    const com::Error error = ErrorOf([&] { soap->UserGetLoginServer("ann"); });
    EXPECT_EQ(error.Number(), 5100);
    EXPECT_EQ(error.Source(), "Kestrune SOAP Interface.SOAP.UserGetLoginServer");
    EXPECT_EQ(c.RequestCount(), 0u);
    soap->UserExists("ann");
    // One request from the current check and one from the UserExists after it: the client talks to
    // a again.
    EXPECT_EQ(Asked(a, "kst_user_exists"), 2u);
}

// A host that another server hands out is only ever a host: nothing it carries may change the
// scheme, add a user or a path, or take the request elsewhere.
TEST_F(LoginServers, HostThatIsNotAPlainHostIsPassedOver)
{
    c.AddUser("ann", "pw");
    // Each host carries something beyond a host: a path and query, a user part, a fragment, a
    // leading dash, or nothing at all. Each row is skipped, and b, named inside some of them, gets
    // no request.
    const std::string hosts[] = {b.Domain() + "/steal?x=", "user@" + b.Domain(), b.Domain() + "#", "-x", ""};
    std::vector<ServerRow> rows;
    for (const std::string &host : hosts)
        rows.push_back({host, "s", "e", "True", "True"});
    rows.push_back(Row(c));
    a.SetServerList(rows);
    EXPECT_EQ(Parse(ClientOf(a)->UserGetLoginServer("ann")).http, c.Domain());
    EXPECT_EQ(b.RequestCount(), 0u);

    // A port after the host is allowed; an empty port or a space is not.
    EXPECT_TRUE(kstSOAP::detail::IsPlainHost("login.kestrune.net"));
    EXPECT_TRUE(kstSOAP::detail::IsPlainHost("127.0.0.1:8080"));
    EXPECT_FALSE(kstSOAP::detail::IsPlainHost("127.0.0.1:"));
    EXPECT_FALSE(kstSOAP::detail::IsPlainHost("a b"));
}

TEST(LoginServersHttps, OtherServersAreAskedOverTheSameChecks)
{
    // Two unrelated authorities: the client trusts only the first, so the chain of untrusted
    // fails.
    const auto certificates = testserver::TestCertificates::Generate();
    const auto stranger = testserver::TestCertificates::Generate();
    TestServer a(ServerOptions(&certificates)), trusted(ServerOptions(&certificates)),
        untrusted(ServerOptions(&stranger));
    trusted.AddUser("ann", "pw");
    untrusted.AddUser("ann", "pw");
    a.SetServerList({Row(untrusted), Row(trusted)});
    auto soap = ClientOf(a, certificates.caPem);
    // The untrusted row comes first, and its failed TLS check ends the choice with the error
    // instead of passing on to trusted.
    EXPECT_EQ(ErrorOf([&] { soap->UserGetLoginServer("ann"); }).Number(), 5300);
    a.SetServerList({Row(trusted)});
    EXPECT_EQ(Parse(soap->UserGetLoginServer("ann")).http, trusted.Domain());
    // No service request reached untrusted: the connection failed before any element was sent.
    EXPECT_EQ(untrusted.ServiceRequests().size(), 0u);
}

TEST(LoginServersLocal, CurrentHostIsThisComputer)
{
    TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    // The list names this computer, so the client served by the local object counts as on that
    // host and answers as the current server.
    const std::string machine = kstSOAP::detail::GetMachineName();
    server.SetServerList({{machine, "secure", "mail.test", "True", "True"}});
    // An empty WSDL URL below makes the client use this factory's LocalRope instead of HTTP.
    SOAP soap(Environment{Keys(), {}, [&](const std::string &) { return std::make_unique<LocalRope>(server); }});
    soap.SetWSDL_URL("");
    soap.SetRemoteObject("kstRope.Rope");
    EXPECT_EQ(Parse(soap.UserGetLoginServer("ann")), (Answer{"1", "1", machine, "secure", "mail.test"}));
}

} // namespace
