// The session both programs share: the login server's text as it is given, saved and handed over,
// and the download request read back exactly as the client wrote it.
#include "session/downloadrequest.h"
#include "session/serversession.h"

#include "com/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace session {
namespace {

TEST(LoginServer, TextKeepsTheSchemeAndReadsBack)
{
    const struct {
        const char *given;
        LoginServer server;
        const char *text; // as saved and handed to the tool
    } cases[] = {
        {"", {"", "http"}, ""},
        {"login.example", {"login.example", "http"}, "login.example"},
        {" login.example:8080 \r\n", {"login.example:8080", "http"}, "login.example:8080"},
        {"http://login.example/", {"login.example", "http"}, "login.example"},
        {"HTTPS://login.example:8443/", {"login.example:8443", "https"}, "https://login.example:8443"},
        {"https://127.0.0.1:4443", {"127.0.0.1:4443", "https"}, "https://127.0.0.1:4443"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const LoginServer server = LoginServer::Parse(c.given);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(server.Text(), c.text);
        // Parsing the saved text must give the same server back, scheme included, so a setting
        // written at one start reads unchanged at the next.
        EXPECT_EQ(LoginServer::Parse(server.Text()), server) << "saved and read at the next start";
    }
    // Address is the scheme, "://", the host with its port, then the path as given.
    EXPECT_EQ((LoginServer{"h:1", "https"}).Address("/Soap/kstRope.wsdl"), "https://h:1/Soap/kstRope.wsdl");
}

// Per the table, the match ignores letter case and a port on the host but needs the whole name.
// "host.example" and "otherhost" do not match "host", an empty computer name matches nothing, and
// "[::1]:80" is not taken for "[::1]".
TEST(LoginServer, ThisComputerIsItsNameInAnyCaseWithAnyPort)
{
    const struct {
        const char *host;
        const char *computer;
        bool named;
    } cases[] = {
        {"host", "HOST", true},     {"Host:8080", "host", true}, {"host.example", "host", false},
        {"otherhost", "host", false}, {"host", "", false},       {"[::1]:80", "[::1]", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " on " + c.computer);
        EXPECT_EQ(NamesThisComputer(LoginServer{c.host, "https"}, c.computer), c.named);
    }
}

// Every field gets a distinct value: a negative URL id, so a lost sign would show, and an https
// server, so the scheme must survive the trip.
DownloadRequest Sample()
{
    DownloadRequest request;
    request.lngSessionID = 42;
    request.lngURLID = -7;
    request.strSource = "https://files.example/f.exe";
    request.strDestination = "/p/Game/f.exe";
    request.strAppName = "Game";
    request.strServerURL = LoginServer{"login.example:8443", "https"};
    request.strServerTitle = "Server";
    request.strType = "patch";
    request.fOpenWhenDone = true;
    return request;
}

// Fields compares the texts; the server is compared again as a LoginServer so that host and scheme
// must both parse back.
void ExpectSame(const DownloadRequest &a, const DownloadRequest &b)
{
    EXPECT_EQ(a.Fields(), b.Fields());
    EXPECT_EQ(a.strServerURL, b.strServerURL);
}

TEST(DownloadRequest, ParseReadsWhatFormatWrote)
{
    const DownloadRequest request = Sample();
    // Format joins the fields with '|' in this order, the server as its Text and the true flag as
    // "1".
    EXPECT_EQ(request.Format(), "42|-7|https://files.example/f.exe|/p/Game/f.exe|Game|https://login.example:8443|Server|patch|1");
    const auto read = DownloadRequest::Parse(request.Format());
    ASSERT_TRUE(read);
    ExpectSame(*read, request);

    DownloadRequest plain = Sample();
    plain.strServerURL = LoginServer{"login.example", "http"};
    plain.fOpenWhenDone = false;
    EXPECT_EQ(plain.Fields()[5], "login.example") << "an HTTP server is handed over as the bare host";
    ExpectSame(*DownloadRequest::Parse(plain.Format()), plain);
}

TEST(DownloadRequest, FormatRefusesFieldsThatWouldChangeTheCount)
{
    // A '|' would add a field and a CR or LF would break the line, so Format throws instead of
    // writing a request that Parse would read wrongly.
    for (const char *title : {"Server|X", "Server\nX", "Server\rX"}) {
        SCOPED_TRACE(title);
        DownloadRequest request = Sample();
        request.strServerTitle = title;
        EXPECT_THROW(request.Format(), std::invalid_argument);
    }
}

TEST(DownloadRequest, ParseTakesNineFieldsAndTheNumbersAsTheToolAlwaysDid)
{
    // Eight or ten fields, or empty text, give an empty result rather than an exception.
    EXPECT_FALSE(DownloadRequest::Parse("1|2|s|d|a|h|t|p"));
    EXPECT_FALSE(DownloadRequest::Parse("1|2|s|d|a|h|t|p|0|x"));
    EXPECT_FALSE(DownloadRequest::Parse(""));

    // The session id accepts surrounding spaces and a plus sign, and rounds fractions with halves
    // going to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
    const struct {
        const char *session;
        int32_t value;
    } numbers[] = {{" 42 ", 42}, {"+5", 5}, {"2.5", 2}, {"3.5", 4}, {"-1", -1}};
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.session);
        const auto read = DownloadRequest::Parse(std::string(n.session) + "|2|s|d|a|h|t|p|0");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->lngSessionID, n.value);
    }
    // Numbers that cannot be read raise com::Error instead of giving an empty result: text or an
    // empty field as a type mismatch, and 4294967296, past 32 bits, as overflow.
    const struct {
        const char *text;
        int32_t error;
    } refused[] = {{"x|2|s|d|a|h|t|p|0", com::TypeMismatchError},
                   {"1||s|d|a|h|t|p|0", com::TypeMismatchError},
                   {"1|4294967296|s|d|a|h|t|p|0", com::OverflowError}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.text);
        try {
            DownloadRequest::Parse(r.text);
            ADD_FAILURE() << "accepted";
        } catch (const com::Error &e) {
            EXPECT_EQ(e.Number(), r.error);
        }
    }

    // Only the exact text "1" sets the open flag; "01", "true" and an empty field all read as
    // false.
    const struct {
        const char *flag;
        bool open;
    } flags[] = {{"1", true}, {"01", false}, {"true", false}, {"", false}};
    for (const auto &f : flags) {
        SCOPED_TRACE(f.flag);
        EXPECT_EQ(DownloadRequest::Parse(std::string("1|2|s|d|a|h|t|p|") + f.flag)->fOpenWhenDone, f.open);
    }
}

} // namespace
} // namespace session
