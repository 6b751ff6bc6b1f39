// The service's side of the wire, letter by letter: calls written by hand the way other SOAP
// clients write them, and the exact texts the server answers. The client's tests read these answers
// with our own envelope code, so a mistake made on both sides would pass there.
#include "testserver/testserver.h"

#include "codec/keysource.h"

#include <httplib.h>
#include <gtest/gtest.h>

namespace {

// The server's port as decimal text, for splicing into the expected soap:address, since each
// server takes its own port.
std::string Port(const testserver::TestServer &server) { return std::to_string(server.Port()); }

// Fetches the service description and compares it whole, byte for byte, so any change in spacing,
// attribute order or line ends fails the test.
TEST(ServiceWire, DescriptionLetterByLetter)
{
    testserver::TestServer server;
    httplib::Client client("127.0.0.1", server.Port());
    const auto answer = client.Get("/Soap/kstRope.wsdl");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The expected text is built at run time because only the soap:address location depends on the
    // running server; everything else is fixed.
    EXPECT_EQ(answer->body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<definitions name=\"kstRope\" targetNamespace=\"urn:kstRope\" xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"urn:kstRope\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "<message name=\"ConnectRequest\"><part name=\"strRequest\" type=\"xsd:string\"/></message>\n"
              "<message name=\"ConnectResponse\"><part name=\"Result\" type=\"xsd:string\"/></message>\n"
              "<portType name=\"kstRopeSoapPort\"><operation name=\"Connect\"><input message=\"tns:ConnectRequest\"/>"
              "<output message=\"tns:ConnectResponse\"/></operation></portType>\n"
              "<binding name=\"kstRopeSoapBinding\" type=\"tns:kstRopeSoapPort\">"
              "<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
              "<operation name=\"Connect\"><soap:operation soapAction=\"urn:kstRope#Connect\"/>"
              "<input><soap:body use=\"literal\" namespace=\"urn:kstRope\"/></input>"
              "<output><soap:body use=\"literal\" namespace=\"urn:kstRope\"/></output></operation></binding>\n"
              "<service name=\"kstRope\"><port name=\"kstRopeSoapPort\" binding=\"tns:kstRopeSoapBinding\">"
              "<soap:address location=\"http://127.0.0.1:" +
                  Port(server) + "/Soap/kstRope\"/></port></service>\n"
                                 "</definitions>\n");
}

// Our answer frame, spelt out.
constexpr const char *Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<SOAP-ENV:Body>";
// Head opens the Envelope and Body, and Tail closes them; every case's expected answer sits
// between the two, faults included.
constexpr const char *Tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(ServiceWire, HandWrittenCallsAndTheExactAnswers)
{
    // One hand-written call: the raw POST body, what the service should have seen, and the exact
    // reply.
    struct Case {
        const char *name;
        std::string call;      // the whole HTTP body
        // Empty means the call must never reach the service, as when the body names a method other
        // than Connect.
        std::string received;  // the request element that reached the service
        int status;
        std::string answer;    // between Head and Tail
    };
    // The first case sends markup as numeric character references, and the service receives it
    // decoded to plain markup. The second sends it in CDATA, with the same result. In both answers
    // the Result text escapes markup as &lt; &gt; &quot;, so the client's parser must unescape it.
    const Case cases[] = {
        {"indented, other prefixes, a typed argument, markup as character references",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
         "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
         "  <soapenv:Header/>\r\n"
         "  <soapenv:Body>\r\n"
         "    <q:Connect xmlns:q=\"urn:kstRope\">\r\n"
         "      <strRequest xsi:type=\"xsd:string\">&#60;kst_user_exists session_id=\"0\" username=\"ann\"/&#62;</strRequest>\r\n"
         "    </q:Connect>\r\n"
         "  </soapenv:Body>\r\n"
         "</soapenv:Envelope>\r\n",
         "<kst_user_exists session_id=\"0\" username=\"ann\"/>", 200,
         "<m:ConnectResponse xmlns:m=\"urn:kstRope\"><Result>&lt;kst_connect&gt;&lt;kst_user_exists "
         "exists=&quot;1&quot;/&gt;&lt;/kst_connect&gt;</Result></m:ConnectResponse>"},
        {"the argument in a CDATA section, the method in the default namespace",
         "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
         "<Connect xmlns=\"urn:kstRope\"><strRequest><![CDATA[<kst_senduserdetails username=\"ann\"/>]]>"
         "</strRequest></Connect></S:Body></S:Envelope>",
         "<kst_senduserdetails username=\"ann\"/>", 200,
         "<m:ConnectResponse xmlns:m=\"urn:kstRope\"><Result>&lt;kst_connect&gt;&lt;kst_senduserdetails "
         "success=&quot;1&quot;/&gt;&lt;/kst_connect&gt;</Result></m:ConnectResponse>"},
        {"another method",
         "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
         "<q:Disconnect xmlns:q=\"urn:kstRope\"><strRequest>x</strRequest></q:Disconnect></S:Body></S:Envelope>",
         "", 500,
         "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
         "<faultstring>The request is not a call of Connect</faultstring></SOAP-ENV:Fault>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh server with a fixed key source, so users and recorded requests
        // never carry over from one case to the next.
        const auto keys = std::make_shared<codec::FixedKeySource>(codec::Key{9});
        testserver::TestServer server(testserver::ServerOptions{0, nullptr, keys});
        // The calls name ann, so the answers exists="1" and success="1" rely on this user being
        // added before the post.
        server.AddUser("ann", "pw");
        httplib::Client client("127.0.0.1", server.Port());
        // The header names Connect even in the Disconnect case, so that case's fault shows the
        // server judges the call by the body's element, not by SOAPAction.
        const httplib::Headers headers = {{"SOAPAction", "\"urn:kstRope#Connect\""}};
        const auto answer = client.Post("/Soap/kstRope", headers, c.call, "text/xml; charset=utf-8");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // The content type is checked for every status, so a 500 fault must still be sent as
        // text/xml with UTF-8.
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/xml; charset=utf-8");
        // Head is a const char*, so it can be added here only because c.answer is a std::string.
        EXPECT_EQ(answer->body, Head + c.answer + Tail);
        const std::vector<std::string> received = server.ServiceRequests();
        // An empty expectation requires that no request was recorded at all; otherwise the list
        // must hold exactly the one decoded request element.
        if (c.received.empty())
            EXPECT_TRUE(received.empty());
        else
            EXPECT_EQ(received, std::vector<std::string>{c.received});
    }
}

} // namespace
