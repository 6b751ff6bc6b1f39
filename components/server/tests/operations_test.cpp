/*
 * Checks the SOAP client's operations against a test server. It covers the exact request element
 * each call sends, how the replies are read back, and the application-data payload under each
 * combination of flags. It also covers sealed requests and replies, a data key that cannot be
 * stored, how installed-application lists are split into batches, and how values holding markup or
 * control characters are escaped or refused. Each test builds its own server and client;
 * ServiceRequests records the decoded elements the server received, while RequestCount and
 * Requests record the HTTP traffic.
 */
#include "fixture.h"

#include "registry/registry.h"

#include "testsupport/xmltext.h"
#include "xml/xml.h"

#include <functional>

namespace {

using testsupport::LoadedXml;

using namespace kstSOAP::fixture;
using kstSOAP::Currency;
using kstSOAP::SOAP;

TEST(Operations, SendTheirRequestElements)
{
    // One operation and the element it must send, compared as text, so attribute order and quoting
    // matter.
    struct Case {
        std::function<void(SOAP &)> call;
        const char *request;
    };
    // The defaults show in the expected text: GetApplicationData() sends ignore_data "1" and true
    // sends "0"; DownloadStart adds type "Patch" and an empty download_tool.
    // Currency::FromRaw(123456789) is written with four decimals as 12345.6789, and
    // FromInteger(2048) as plain 2048.
    const Case cases[] = {
        {[](SOAP &s) { s.UserLogin("ann", "pw", "HOST", "", 0, 7, "Kestrune Client", "QM-001"); },
         "<kst_user_login username=\"ann\" password=\"pw\" host_name=\"HOST\" ip_address=\"\" session_id=\"0\" "
         "last_session_id=\"7\" source=\"Kestrune Client\" promo_code=\"QM-001\"/>"},
        {[](SOAP &s) { s.UserLogout(); }, "<kst_user_logout session_id=\"42\"/>"},
        {[](SOAP &s) { s.GetApplicationData(); }, "<kst_getapplicationdata session_id=\"42\" ignore_data=\"1\"/>"},
        {[](SOAP &s) { s.GetApplicationData(true); }, "<kst_getapplicationdata session_id=\"42\" ignore_data=\"0\"/>"},
        {[](SOAP &s) { s.DownloadStart(7); },
         "<kst_download_start session_id=\"42\" url_id=\"7\" type=\"Patch\" download_tool=\"\"/>"},
        {[](SOAP &s) { s.DownloadEnd(501, 2, Currency::FromRaw(123456789)); },
         "<kst_download_end session_id=\"42\" download_id=\"501\" status_id=\"2\" bytes=\"12345.6789\"/>"},
        {[](SOAP &s) { s.DownloadUpdate(-3, Currency::FromInteger(2048)); },
         "<kst_download_update session_id=\"42\" download_id=\"-3\" bytes=\"2048\"/>"},
        {[](SOAP &s) { s.SendUserDetails("ann"); }, "<kst_senduserdetails username=\"ann\"/>"},
        {[](SOAP &s) { s.GetKestruneData(); },
         "<kst_getkestrunedata session_id=\"42\" timestamp=\"\" refresh=\"0\" ignore_data=\"1\"/>"},
        {[](SOAP &s) { s.GetKestruneData(true); },
         "<kst_getkestrunedata session_id=\"42\" timestamp=\"\" refresh=\"0\" ignore_data=\"0\"/>"},
        {[](SOAP &s) { s.URLGetDetails(7); }, "<kst_url_getdetails session_id=\"42\" url_id=\"7\"/>"},
        {[](SOAP &s) { s.UserExists("ann"); }, "<kst_user_exists session_id=\"42\" username=\"ann\"/>"},
    };
    testserver::TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    auto soap = ClientOf(server);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // Set again before each call because the login and logout calls change the identifier.
        soap->SetSessionID(42);
        c.call(*soap);
        EXPECT_EQ(server.ServiceRequests().back(), c.request);
    }
    // Back to 0 so that releasing the client sends no logout.
    soap->SetSessionID(0);
}

TEST(Operations, ReadTheirReplies)
{
    testserver::TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    auto soap = ClientOf(server);

    // A refused login keeps its user events and sets the server's identifier, 0.
    soap->SetSessionID(3);
    const xml::Document refused = LoadedXml(soap->UserLogin("ann", "wrong", "HOST", "", 0, 0, "Kestrune Client"));
    // A refused login clears the session even though it was 3 before.
    EXPECT_EQ(soap->SessionID(), 0);
    EXPECT_EQ(refused.SelectSingleNode("//userevent/@status").Text(), "1");

    const xml::Document login = LoadedXml(soap->UserLogin("ann", "pw", "HOST", "", 0, 0, "Kestrune Client"));
    EXPECT_EQ(soap->SessionID(), 1001);
    EXPECT_EQ(login.DocumentElement().NodeName(), "kst_user_login");
    EXPECT_EQ(login.SelectSingleNode("//userevent/description").Text(), "Welcome back");

    EXPECT_TRUE(soap->UserExists("ann"));
    EXPECT_FALSE(soap->UserExists("bob"));
    EXPECT_TRUE(soap->SendUserDetails("ann"));
    EXPECT_FALSE(soap->SendUserDetails("bob"));

    // Item 7 is available and gets download 501; item 8 is refused with download id 0 and a
    // message.
    EXPECT_EQ(LoadedXml(soap->DownloadStart(7)).DocumentElement().GetAttribute("download_id"), "501");
    const xml::Document refusedDownload = LoadedXml(soap->DownloadStart(8));
    EXPECT_EQ(refusedDownload.DocumentElement().GetAttribute("download_id"), "0");
    EXPECT_EQ(refusedDownload.SelectSingleNode("//message").Text(), "The requested file is not available");
    EXPECT_EQ(LoadedXml(soap->DownloadUpdate(501, Currency::FromInteger(10))).DocumentElement().GetAttribute("success"), "1");
    EXPECT_EQ(LoadedXml(soap->DownloadEnd(501, 2, Currency::FromInteger(20))).DocumentElement().GetAttribute("success"), "1");

    EXPECT_EQ(LoadedXml(soap->URLGetDetails(7)).SelectSingleNode("//l/@l_link").Text(),
              server.Url("/files/patch-7.exe"));

    // Without true only the header comes back: the root element with its created and url
    // attributes.
    const xml::Document header = LoadedXml(soap->GetApplicationData());
    EXPECT_EQ(header.DocumentElement().NodeName(), "kst_getapplicationdata");
    EXPECT_EQ(header.DocumentElement().GetAttribute("created"), "2026-03-01 10:00:00");
    EXPECT_EQ(header.DocumentElement().GetAttribute("url"), "/data/appdata.ks");
    // The data travel compressed and encrypted and arrive as the document itself.
    EXPECT_EQ(soap->GetApplicationData(true), LoadedXml(testserver::TestServer::SampleApplicationData()).Xml());
    // GetKestruneData(true) takes the same path with the client data.
    EXPECT_EQ(soap->GetKestruneData(true), LoadedXml(testserver::TestServer::ClientData()).Xml());

    EXPECT_EQ(LoadedXml(soap->UserLogout()).DocumentElement().GetAttribute("success"), "1");
    // Logout clears the session, so the release sends nothing more.
    EXPECT_EQ(soap->SessionID(), 0);
}

TEST(Operations, PayloadFlagsInEveryCombination)
{
    testserver::TestServer server(ServerOptions());
    auto soap = ClientOf(server);
    // The decoded sample data, to compare with the cases that are opened.
    const std::string data = LoadedXml(testserver::TestServer::SampleApplicationData()).Xml();
    // Three ignore_data values, the empty one included, times compressed and encrypted: twelve
    // replies.
    for (const char *ignore : {"0", "1", ""}) {
        for (bool compressed : {false, true}) {
            for (bool encrypted : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "ignore_data=" << ignore << " compressed=" << compressed
                                                  << " encrypted=" << encrypted);
                server.SetPayloadFlags(testserver::PayloadFlags{ignore, compressed, encrypted});
                const std::string payload = soap->GetApplicationData(true);
                // Only a reply that says it carries data (ignore_data "0") and is encoded is
                // opened into the document. An unencoded "0" reply, and every "1" or "" reply, is
                // returned as the reply element.
                if (std::string(ignore) == "0" && (compressed || encrypted)) {
                    EXPECT_EQ(payload, data);
                    continue;
                }
                // Otherwise the reply element is the answer, whatever it holds.
                const xml::Document reply = LoadedXml(payload);
                EXPECT_EQ(reply.DocumentElement().NodeName(), "kst_getapplicationdata");
                const bool encoded = compressed || encrypted;
                // The data element can be found as an element only in an unencoded reply.
                EXPECT_EQ(reply.SelectSingleNode("//kst_applicationdata") ? true : false, !encoded);
            }
        }
    }
}

TEST(Operations, EncryptedRequestsAndReplies)
{
    testserver::TestServer server(ServerOptions());
    server.AddUser("ann", "pw");
    // The server seals its replies and the client seals its requests.
    server.SetEncryptReplies(true);
    auto soap = ClientOf(server);
    soap->SetEncrypt(true);
    EXPECT_TRUE(soap->UserExists("ann"));
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The raw HTTP body must not show the element name, while the server's decoded record shows
    // the element in full.
    EXPECT_EQ(requests.back().body.find("kst_user_exists"), std::string::npos) << "sent in the clear";
    EXPECT_EQ(server.ServiceRequests().back(), "<kst_user_exists session_id=\"0\" username=\"ann\"/>");

    // An encoded reply is decoded whatever Encrypt says.
    soap->SetEncrypt(false);
    // bob is unknown, so this false still came from a sealed reply that had to be opened.
    EXPECT_FALSE(soap->UserExists("bob"));
}

// The data key as the registry's key source gives it where the settings cannot be written: no key,
// and the registry's error. A call that needs it fails with that error and its words, naming the
// folder, whether it seals the request or opens the reply: it is no failure of the server's, nor a
// reply that does not decode.
TEST(Operations, ADataKeyThatCannotBeStoredIsNoFaultOfTheServer)
{
    // A key source that fails the way the registry's does when the settings cannot be written.
    class Unstorable : public codec::KeySource {
    public:
        codec::Key GetKey() override
        {
            throw com::Error(registry::CannotWriteError, "codec.KeySource.GetKey",
                             "There is no encryption key, and none can be stored: /home/a/dotfiles is read-only");
        }
    };
    // With sealed true the key is needed to seal the request, so nothing reaches the server. With
    // false the request goes out in the clear, and the sealed reply cannot be opened.
    for (const bool sealed : {true, false}) {
        SCOPED_TRACE(sealed ? "the request sealed" : "the reply sealed");
        testserver::TestServer server(ServerOptions());
        server.AddUser("ann", "pw");
        server.SetEncryptReplies(true);
        // Built by hand so that the failing key source is passed in; the URL and time-out are then
        // set on it directly.
        SOAP soap(kstSOAP::Environment{std::make_shared<Unstorable>(), {}, {}});
        soap.SetWSDL_URL(server.Url("/Soap/kstRope.wsdl"));
        soap.SetSOAPTimeout(60000);
        soap.SetEncrypt(sealed);
        const com::Error error = ErrorOf([&] { soap.UserExists("ann"); });
        // The registry's number and words come through unchanged, not as a server or decoding
        // error.
        EXPECT_EQ(error.Number(), registry::CannotWriteError);
        EXPECT_EQ(error.Description(), "There is no encryption key, and none can be stored: /home/a/dotfiles is read-only");
        EXPECT_EQ(server.ServiceRequests().size(), sealed ? 0u : 1u);
    }
}

// How many applications are installed, the batch size asked for, and how many identifiers each
// request should carry.
struct BatchCase {
    int applications;
    int16_t batch;
    std::vector<size_t> perRequest;
};

TEST(Batches, PatchAndRatingRequestsCarryBatchSizeIdentifiers)
{
    // 25 by 10 gives 10, 10, 5, and a batch equal to or above the count gives one request. Batch 1
    // gives one request per application, and no applications gives no request.
    const BatchCase cases[] = {
        {25, 10, {10, 10, 5}},
        {25, 25, {25}},
        {25, 40, {25}},
        {3, 1, {1, 1, 1}},
        {0, 10, {}},
    };
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.applications << " applications, batch " << c.batch);
        testserver::TestServer server(ServerOptions());
        auto soap = ClientOf(server);
        // The applications sit at c/m/d/a under the root, numbered 1 to n.
        std::string installed = "<kst_gamedata><c><m><d>";
        for (int i = 1; i <= c.applications; ++i)
            installed += "<a a_id=\"" + std::to_string(i) + "\"/>";
        installed += "</d></m></c></kst_gamedata>";

        for (const bool patches : {true, false}) {
            // Counts are taken from here because the patch and rating passes share one server.
            const size_t before = server.ServiceRequests().size();
            // The caller's turn comes between two requests, never before the first or after the last.
            std::vector<size_t> turnsAfter;
            // Records how many requests had been sent each time the callback runs.
            const auto turn = [&] { turnsAfter.push_back(server.ServiceRequests().size() - before); };
            const std::string gathered = patches ? soap->GetPatchData(installed, c.batch, turn)
                                                 : soap->GetRatingData(installed, c.batch, turn);
            const auto requests = server.ServiceRequests();
            ASSERT_EQ(requests.size() - before, c.perRequest.size());
            // With k requests the callback runs k-1 times, after the first through the (k-1)th;
            // for 10, 10, 5 that is {1, 2}.
            std::vector<size_t> between;
            for (size_t i = 1; i < c.perRequest.size(); ++i)
                between.push_back(i);
            EXPECT_EQ(turnsAfter, between);
            // Identifiers run on across requests: in the 10-batch case the second request carries
            // 11 to 20.
            int next = 1;
            for (size_t i = 0; i < c.perRequest.size(); ++i) {
                const xml::Document request = LoadedXml(requests[before + i]);
                EXPECT_EQ(request.DocumentElement().NodeName(), patches ? "kst_getpatchdata" : "kst_getratingdata");
                std::string expected;
                for (size_t k = 0; k < c.perRequest[i]; ++k)
                    expected += (k ? "," : "") + std::to_string(next++);
                EXPECT_EQ(request.DocumentElement().GetAttribute("app_list"), expected);
            }
            // The replies are gathered under one root, update_data or rating_data, with one child
            // per application in order: a with a_id for patches, r with r_id for ratings.
            const xml::Document result = LoadedXml(gathered);
            EXPECT_EQ(result.DocumentElement().NodeName(), patches ? "update_data" : "rating_data");
            const xml::NodeList children = result.DocumentElement().ChildNodes();
            ASSERT_EQ(children.size(), static_cast<size_t>(c.applications));
            for (size_t i = 0; i < children.size(); ++i) {
                EXPECT_EQ(children[i].NodeName(), patches ? "a" : "r");
                EXPECT_EQ(children[i].GetAttribute(patches ? "a_id" : "r_id"), std::to_string(i + 1));
            }
        }
    }
}

TEST(Batches, ApplicationWithoutIdentifierLeavesAnEmptyEntry)
{
    testserver::TestServer server(ServerOptions());
    auto soap = ClientOf(server);
    // No batch size is given, and all three applications go in this one request.
    soap->GetPatchData("<x><a a_id=\"4\"/><a/><a a_id=\"6\"/></x>");
    // The application without a_id still takes its place, as an empty item between commas.
    EXPECT_EQ(server.ServiceRequests().back(), "<kst_getpatchdata session_id=\"0\" app_list=\"4,,6\"/>");
}

TEST(Batches, RefusedInput)
{
    testserver::TestServer server(ServerOptions());
    auto soap = ClientOf(server);
    // Unclosed XML is refused with the installed-XML error and the default words.
    const com::Error notXml = ErrorOf([&] { soap->GetPatchData("<a a_id=\"1\">"); });
    EXPECT_EQ(notXml.Number(), kstSOAP::InstalledXmlError);
    EXPECT_EQ(notXml.Source(), "Kestrune SOAP Interface.SOAP.GetPatchData");
    EXPECT_EQ(notXml.Description(), DefaultMessage);
    // Batch 0 with an application to send fails with 5. With none there is nothing to split, and
    // the empty root comes back.
    EXPECT_EQ(ErrorOf([&] { soap->GetRatingData("<x><a a_id=\"1\"/></x>", 0); }).Number(), 5);
    EXPECT_EQ(soap->GetRatingData("<x/>", 0), "<rating_data/>");
    // None of these calls reached the server.
    EXPECT_TRUE(server.ServiceRequests().empty());
}

TEST(Escaping, PasswordWithMarkupCharactersLogsIn)
{
    testserver::TestServer server(ServerOptions());
    // Holds each of the five characters that XML escapes.
    const std::string password = "p\"a<s&s>'w";
    server.AddUser("ann", password);
    auto soap = ClientOf(server);
    soap->UserLogin("ann", password, "HOST", "", 0, 0, "Kestrune Client");
    EXPECT_GT(soap->SessionID(), 0);
    // Parsed back, the attribute equals the password, so the escaping round-trips.
    EXPECT_EQ(LoadedXml(server.ServiceRequests().back()).DocumentElement().GetAttribute("password"), password);
    // Back to 0 so that the release sends no logout.
    soap->SetSessionID(0);
}

TEST(Escaping, NoValueAddsAnAttribute)
{
    testserver::TestServer server(ServerOptions());
    auto soap = ClientOf(server);
    // Unescaped, these quotes would close the value and add attributes.
    const std::string name = "x\" exists=\"1\" username=\"ann";
    EXPECT_FALSE(soap->UserExists(name));
    const xml::Document request = LoadedXml(server.ServiceRequests().back());
    // Only session_id and username: the injected text stays inside one value.
    EXPECT_EQ(request.DocumentElement().Attributes().size(), 2u);
    EXPECT_EQ(request.DocumentElement().GetAttribute("username"), name);
}

TEST(Escaping, ValueThatXmlCannotCarryIsRefusedBeforeSending)
{
    testserver::TestServer server(ServerOptions());
    auto soap = ClientOf(server);
    // A control character that XML cannot hold, even escaped.
    const com::Error error = ErrorOf([&] { soap->UserExists(std::string("a\x01z")); });
    EXPECT_EQ(error.Number(), kstSOAP::RequestXmlError);
    EXPECT_EQ(error.Source(), "Kestrune SOAP Interface.SOAP.UserExists");
    // Nothing was sent: the error comes while the request is being built.
    EXPECT_EQ(server.RequestCount(), 0u);
}

} // namespace
