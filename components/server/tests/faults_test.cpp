// The error table, one fault switch of the test server per row.
#include "fixture.h"

#include <functional>

namespace {

using namespace kstSOAP::fixture;
using kstSOAP::SOAP;
using testserver::Fault;
using testserver::ReplyFault;

constexpr const char *Denied = "Access to the Tallowmark server was denied.";
constexpr const char *NotLocated =
    "The Tallowmark URL could not be located.  Please check your internet connection and try again.";
constexpr const char *NotFound = "A resource on the Tallowmark server could not be found.";
constexpr const char *ServerError = "There was an unexpected error on the Tallowmark server.";
constexpr const char *Connecting = "There was an error connecting to the Tallowmark server.";
constexpr const char *TimedOut = "The connection to the Tallowmark server timed out.  Please try again.";
constexpr const char *NoContact =
    "Kestrune could not contact the Tallowmark server.  Please check your internet connection and try again.";
constexpr const char *NoProxy =
    "Kestrune could not use your proxy server.  Please check your internet connection settings and try again.";

// A port on which nothing listens.
int ClosedPort()
{
    // The server holds its port only while it lives; it is destroyed on return, and only the
    // number is kept.
    testserver::TestServer gone;
    return gone.Port();
}

// arrange receives both the server and the client, so a row can break either end: a server fault
// switch or a client setting.
struct FaultCase {
    const char *name;
    std::function<void(testserver::TestServer &, SOAP &)> arrange;
    int32_t number;
    const char *message;
};

TEST(ErrorTable, EveryFaultGivesItsNumberAndMessage)
{
    // These two helpers turn a fault value into an arrange step that flips one switch, one for
    // faults in the reply body and one for HTTP-level faults.
    auto reply = [](ReplyFault f) { return [f](testserver::TestServer &s, SOAP &) { s.SetReplyFault(f); }; };
    auto http = [](Fault f) { return [f](testserver::TestServer &s, SOAP &) { s.SetFault(f); }; };
    const FaultCase cases[] = {
        {"not XML", reply(ReplyFault::NotXml), kstSOAP::ReplyEnvelopeError, DefaultMessage},
        {"wrong root", reply(ReplyFault::WrongRoot), kstSOAP::ReplyEnvelopeError, DefaultMessage},
        {"wrong reply element", reply(ReplyFault::WrongReplyElement), kstSOAP::ReplyEnvelopeError, DefaultMessage},
        {"reply element in capitals", reply(ReplyFault::UpperCaseReply), kstSOAP::ReplyEnvelopeError, DefaultMessage},
        {"empty envelope", reply(ReplyFault::EmptyEnvelope), kstSOAP::EmptyEnvelopeError, DefaultMessage},
        {"event in the payload", reply(ReplyFault::Event), kstSOAP::ServerEventError, DefaultMessage},
        {"non-numeric identifier", reply(ReplyFault::NonNumeric), 13, DefaultMessage},
        {"SOAP fault", reply(ReplyFault::SoapFault), 5100, ServerError},
        {"HTTP 401", http(Fault::Unauthorized), 5051, Denied},
        {"HTTP 404", http(Fault::NotFound), 5054, NotFound},
        {"HTTP 500", http(Fault::ServerError), 5100, ServerError},
        {"dropped connection", http(Fault::DropHalfway), 5404, Connecting},
        {"delay past the time-out",
         [](testserver::TestServer &s, SOAP &soap) {
             // The server holds the reply while the client waits only 300 ms, so the time-out,
             // 5400, fires well before the fixture's 60-second net.
             s.SetFault(Fault::Hold);
             soap.SetSOAPTimeout(300);
         },
         5400, TimedOut},
        {"connection refused",
         [](testserver::TestServer &, SOAP &soap) {
             // A closed port on loopback gives a refused connection, 5409, unlike the proxy row,
             // which gives 5416 for the same closed port used as a proxy.
             soap.SetWSDL_URL("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/Soap/kstRope.wsdl");
         },
         5409, NoContact},
        {"proxy refused",
         [](testserver::TestServer &, SOAP &soap) {
             soap.SetProxyEnable(true);
             soap.SetProxyName("127.0.0.1");
             soap.SetProxyPort(ClosedPort());
         },
         5416, NoProxy},
        {"description not found",
         [](testserver::TestServer &s, SOAP &soap) { soap.SetWSDL_URL(s.Url("/Soap/missing.wsdl")); }, 5054,
         NotFound},
        {"no such service in the description",
         [](testserver::TestServer &, SOAP &soap) { soap.SetRemoteObject("otherService"); }, 5053, NotLocated},
        {"not an http URL", [](testserver::TestServer &, SOAP &soap) { soap.SetWSDL_URL("ftp://127.0.0.1/x.wsdl"); },
         5053, NotLocated},
    };
    // A fresh server per row keeps one row's fault switch from reaching the next.
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        testserver::TestServer server(ServerOptions());
        // The user exists, so without the fault the login would succeed and the error can only
        // come from the row's arrangement.
        server.AddUser("ann", "pw");
        auto soap = ClientOf(server);
        c.arrange(server, *soap);
        // A session set before the call lets the check below prove that no failing path overwrote
        // it.
        soap->SetSessionID(9);
        const com::Error error = ErrorOf([&] { soap->UserLogin("ann", "pw", "HOST", "", 9, 0, "Kestrune Client"); });
        EXPECT_EQ(error.Number(), c.number);
        EXPECT_EQ(error.Description(), c.message);
        EXPECT_EQ(error.Source(), "Kestrune SOAP Interface.SOAP.UserLogin");
        EXPECT_EQ(soap->SessionID(), 9) << "a failed login changed the session";
        // Reset to zero so the destructor, which logs out any positive session, sends nothing to a
        // server still set to fail.
        soap->SetSessionID(0);
        server.Release();
    }
}

TEST(ErrorTable, BadDataPayloads)
{
    struct Case {
        const char *name;
        ReplyFault fault;
        std::function<void(SOAP &)> call;
        int32_t number;
    };
    const Case cases[] = {
        {"event inside encoded data", ReplyFault::Event, [](SOAP &s) { s.GetApplicationData(true); },
         kstSOAP::ServerEventError},
        {"event inside patch data", ReplyFault::Event, [](SOAP &s) { s.GetPatchData("<x><a a_id=\"1\"/></x>"); },
         kstSOAP::ServerEventError},
        {"payload not Base64", ReplyFault::UndecodablePayload, [](SOAP &s) { s.GetApplicationData(true); },
         kstSOAP::ReplyEnvelopeError},
        {"non-numeric exists", ReplyFault::NonNumeric, [](SOAP &s) { s.UserExists("ann"); }, 13},
        {"non-numeric success", ReplyFault::NonNumeric, [](SOAP &s) { s.SendUserDetails("ann"); }, 13},
    };
    // Each row checks that a bad payload behind a valid envelope still reports the default
    // message, with the number telling event, undecodable Base64 or non-numeric values apart.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testserver::TestServer server(ServerOptions());
        server.SetReplyFault(c.fault);
        auto soap = ClientOf(server);
        const com::Error error = ErrorOf([&] { c.call(*soap); });
        EXPECT_EQ(error.Number(), c.number);
        EXPECT_EQ(error.Description(), DefaultMessage);
    }
}

TEST(ErrorTable, ObjectStaysUsableAfterAFault)
{
    testserver::TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    auto soap = ClientOf(server);
    // The fault is switched off again on the same object, showing that a refused reply leaves no
    // state behind that spoils the next call.
    server.SetReplyFault(ReplyFault::NotXml);
    EXPECT_THROW(soap->UserExists("ann"), com::Error);
    server.SetReplyFault(ReplyFault::None);
    EXPECT_TRUE(soap->UserExists("ann"));
}

} // namespace
