// The wire, letter by letter: what a request looks like in the HTTP body, and replies written by
// hand the way other SOAP servers write them. The other tests talk to the test server, which reads
// and writes envelopes with our own code, so a mistake made on both sides would pass there.
#include "fixture.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kstSOAP::fixture;
using kstSOAP::Currency;
using kstSOAP::Environment;
using kstSOAP::SOAP;

// An rpc/literal description written by hand, with prefixes and names of its own choosing; only
// the namespaces, the service name and the operation are fixed. "{endpoint}" is filled in.
constexpr const char *Description = R"(<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions name="RopeService" targetNamespace="urn:example:rope"
    xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"
    xmlns:wsoap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:tns="urn:example:rope"
    xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <wsdl:documentation>Hand-written for the wire tests</wsdl:documentation>
  <wsdl:message name="In"><wsdl:part name="strRequest" type="xs:string"/></wsdl:message>
  <wsdl:message name="Out"><wsdl:part name="Result" type="xs:string"/></wsdl:message>
  <wsdl:portType name="RopeType">
    <wsdl:operation name="Connect"><wsdl:input message="tns:In"/><wsdl:output message="tns:Out"/></wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="RopeBinding" type="tns:RopeType">
    <wsoap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Connect">
      <wsoap:operation soapAction="urn:example:rope/Connect"/>
      <wsdl:input><wsoap:body use="literal" namespace="urn:example:rope:calls"/></wsdl:input>
      <wsdl:output><wsoap:body use="literal" namespace="urn:example:rope:calls"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="kstRope">
    <wsdl:port name="RopePort" binding="tns:RopeBinding"><wsoap:address location="{endpoint}"/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>
)";

// One POST as the service received it: the body plus its Content-Type and SOAPAction headers,
// which the tests compare letter by letter.
struct Received {
    std::string body;
    std::string contentType;
    std::string soapAction;
};

// A peer that answers every call with the text the test gives it and keeps what it was sent.
class HandWrittenService {
public:
    // Routes are registered before the port is bound. The description route reads m_port only when
    // a request comes, and by then the bind has set it.
    HandWrittenService()
    {
        m_server.Get("/rope.wsdl", [this](const httplib::Request &, httplib::Response &res) {
            std::string text = Description;
            // The 10 characters replaced are those of "{endpoint}", so the description's address
            // points back at this service's /rope.
            text.replace(text.find("{endpoint}"), 10, "http://127.0.0.1:" + std::to_string(m_port) + "/rope");
            res.set_content(text, "text/xml");
        });
        m_server.Post("/rope", [this](const httplib::Request &req, httplib::Response &res) {
            // Handlers run on the server's thread while the test sets replies and reads calls on
            // its own, so every access to the shared fields takes m_mutex.
            std::lock_guard lock(m_mutex);
            m_received.push_back({req.body, req.get_header_value("Content-Type"), req.get_header_value("SOAPAction")});
            res.status = m_status;
            res.set_content(m_reply, "text/xml; charset=utf-8");
        });
        // bind_to_any_port picks a free port and returns a value of 0 or less when it cannot
        // listen.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("The hand-written service cannot listen on 127.0.0.1");
        // The listen loop blocks, so it runs on its own thread. Spinning until is_running means
        // the first request cannot be sent before the server accepts.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // stop() must come first: listen_after_bind only returns once the server is stopped, so
    // joining first would wait forever.
    ~HandWrittenService()
    {
        m_server.stop();
        m_thread.join();
    }

    // The client fetches this description and takes the POST address from the address written into
    // it.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/rope.wsdl"; }
    // The status and body given here answer every following POST until the next call.
    void Reply(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_reply = std::move(body);
    }
    // Returns a copy taken under the lock, so the caller can read it while the server keeps
    // appending.
    std::vector<Received> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    int m_status = 200;
    std::string m_reply;
    std::vector<Received> m_received;
};

// Our request frame, spelt out: the declaration, then the envelope on one line.
constexpr const char *CallHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                 "<SOAP-ENV:Body><m:Connect xmlns:m=\"urn:example:rope:calls\"><strRequest>";
// The expected body of every call is CallHead, then the escaped request, then CallTail, with
// nothing between them.
constexpr const char *CallTail = "</strRequest></m:Connect></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// sessionBefore is set on the SOAP object before the call, and sessionAfter is the session it must
// hold after the reply is read.
struct Exchange {
    const char *name;
    int32_t sessionBefore;
    std::function<std::string(SOAP &)> call;
    std::string request; // the text between CallHead and CallTail
    std::string reply;   // the whole HTTP body of the answer
    std::string result;  // what the call returns
    int32_t sessionAfter;
};

TEST(Wire, RequestsAndHandWrittenRepliesLetterByLetter)
{
    // A request is escaped twice. Its attribute values are escaped inside the element, and the
    // whole element is then escaped again as the text of strRequest, so the quote in the password
    // becomes &amp;quot;. UTF-8 bytes pass through unescaped both times.
    const Exchange exchanges[] = {
        {"login: every value escaped twice, once in the element and once in the envelope; UTF-8 as it is",
         0,
         [](SOAP &s) {
             // The session is 0 before the login. The session_id 1234 in the reply becomes the
             // object's session, as sessionAfter checks.
             return s.UserLogin("zo\xC3\xAB", "a\"b<c&d>", "HOST", "", 0, 7, "Kestrune Client", "QM-001");
         },
         "&lt;kst_user_login username=&quot;zo\xC3\xAB&quot; password=&quot;a&amp;quot;b&amp;lt;c&amp;amp;d&amp;gt;&quot; "
         "host_name=&quot;HOST&quot; ip_address=&quot;&quot; session_id=&quot;0&quot; last_session_id=&quot;7&quot; "
         "source=&quot;Kestrune Client&quot; promo_code=&quot;QM-001&quot;/&gt;",
         // Indented, other prefixes, a typed result, quotes left bare and a character reference.
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
         "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
         "  <soap:Body>\r\n"
         "    <ns1:ConnectResponse xmlns:ns1=\"urn:example:rope:calls\">\r\n"
         "      <Result xsi:type=\"xsd:string\">&lt;kst_connect&gt;&lt;kst_user_login session_id=\"1234\"&gt;"
         "&lt;userevent status=\"4\"&gt;&lt;description&gt;Welcome back, zo&#xEB;&lt;/description&gt;"
         "&lt;/userevent&gt;&lt;/kst_user_login&gt;&lt;/kst_connect&gt;</Result>\r\n"
         "    </ns1:ConnectResponse>\r\n"
         "  </soap:Body>\r\n"
         "</soap:Envelope>\r\n",
         "<kst_user_login session_id=\"1234\"><userevent status=\"4\"><description>Welcome back, zo\xC3\xAB"
         "</description></userevent></kst_user_login>",
         1234},
        {"patch data: the reply's envelope indented inside a CDATA section, a SOAP header before the body",
         42,
         [](SOAP &s) { return s.GetPatchData("<kst_gamedata><a a_id=\"4\"/><a a_id=\"9\"/></kst_gamedata>"); },
         "&lt;kst_getpatchdata session_id=&quot;42&quot; app_list=&quot;4,9&quot;/&gt;",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Header/><SOAP-ENV:Body>"
         "<m:ConnectResponse xmlns:m=\"urn:example:rope:calls\"><Result><![CDATA[<kst_connect>\n"
         "  <kst_getpatchdata ignore_data=\"0\" compressed=\"0\" encrypted=\"0\">\n"
         "    <update_data>\n"
         "      <a a_id=\"4\"><l l_id=\"40\" l_link=\"/files/patch-4.exe\"/></a>\n"
         "      <a a_id=\"9\"/>\n"
         "    </update_data>\n"
         "  </kst_getpatchdata>\n"
         "</kst_connect>]]></Result></m:ConnectResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
         "<update_data><a a_id=\"4\"><l l_id=\"40\" l_link=\"/files/patch-4.exe\"/></a><a a_id=\"9\"/></update_data>",
         42},
        {"download end: a byte count with four decimals; the reply in a default namespace",
         42,
         [](SOAP &s) { return s.DownloadEnd(501, 2, Currency::FromRaw(123456789)); },
         "&lt;kst_download_end session_id=&quot;42&quot; download_id=&quot;501&quot; status_id=&quot;2&quot; "
         "bytes=&quot;12345.6789&quot;/&gt;",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<ConnectResponse xmlns=\"urn:example:rope:calls\"><Result>&lt;kst_connect&gt;"
         "&lt;kst_download_end success=&quot;1&quot;/&gt;&lt;/kst_connect&gt;</Result></ConnectResponse>"
         "</s:Body></s:Envelope>",
         "<kst_download_end success=\"1\"/>",
         42},
        {"application data: the payload compressed (zlib) and in Base64, written by another tool",
         42,
         [](SOAP &s) { return s.GetApplicationData(true); },
         "&lt;kst_getapplicationdata session_id=&quot;42&quot; ignore_data=&quot;0&quot;/&gt;",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<r:ConnectResponse xmlns:r=\"urn:example:rope:calls\"><Result>&lt;kst_connect&gt;"
         "&lt;kst_getapplicationdata ignore_data=\"0\" compressed=\"1\" encrypted=\"0\"&gt;"
         "eJyzyS4uiU8sKMjJTE4syczPS0ksSVRILkpNLElNsVUyMjAy0zUw1jUwVDA0sDIAISU7m0SFxPhMkKwSkJGXmJtqqxScmFuQk6qkb2ejj8VA"
         "OwCL/SDG&lt;/kst_getapplicationdata&gt;&lt;/kst_connect&gt;</Result></r:ConnectResponse></s:Body></s:Envelope>",
         "<kst_applicationdata created=\"2026-03-01 10:00:00\"><a a_id=\"2\" a_name=\"Sample\"/></kst_applicationdata>",
         42},
    };
    // One service and one SOAP object serve every row, so each row depends on the session and
    // reply set for it inside the loop.
    HandWrittenService service;
    SOAP soap(Environment{Keys(), {}, {}});
    soap.SetWSDL_URL(service.Url());
    // kstRope is the service name the description declares, so the client finds its port under
    // that name.
    soap.SetRemoteObject("kstRope");
    soap.SetSOAPTimeout(60000);
    for (const Exchange &e : exchanges) {
        SCOPED_TRACE(e.name);
        // The session is set again for each row, because a login reply changes it and the next row
        // must not inherit that.
        soap.SetSessionID(e.sessionBefore);
        // The reply is set before the call, since the call blocks until the service has answered.
        service.Reply(200, e.reply);
        EXPECT_EQ(e.call(soap), e.result);
        EXPECT_EQ(soap.SessionID(), e.sessionAfter);
        const std::vector<Received> calls = service.Calls();
        // ASSERT ends the row when no POST arrived, because back() on an empty vector would be
        // undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().body, CallHead + e.request + CallTail);
        EXPECT_EQ(calls.back().contentType, "text/xml; charset=utf-8");
        // The SOAPAction header carries the description's soapAction value, wrapped in quotes.
        EXPECT_EQ(calls.back().soapAction, "\"urn:example:rope/Connect\"");
    }
    soap.SetSessionID(0);
}

// A 500 carrying a soap:Fault becomes soap::ServerFault. Its description is a fixed message rather
// than the faultstring, and its source names the method that was called.
TEST(Wire, HandWrittenFaultIsTheServersError)
{
    HandWrittenService service;
    service.Reply(500, "<?xml version=\"1.0\"?>\n"
                       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                       "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Session store offline</faultstring>"
                       "<detail/></soap:Fault></soap:Body></soap:Envelope>");
    SOAP soap(Environment{Keys(), {}, {}});
    soap.SetWSDL_URL(service.Url());
    soap.SetSOAPTimeout(60000);
    soap.SetSessionID(42);
    // ErrorOf catches the com::Error the logout throws, so its number, source and description can
    // be checked.
    const com::Error error = ErrorOf([&] { soap.UserLogout(); });
    EXPECT_EQ(error.Number(), soap::ServerFault);
    EXPECT_EQ(error.Source(), "Kestrune SOAP Interface.SOAP.UserLogout");
    EXPECT_EQ(error.Description(), "There was an unexpected error on the Tallowmark server.");
    EXPECT_EQ(soap.SessionID(), 42) << "a failed logout leaves the session open";
    // Exactly one POST must arrive, so the failed logout is not sent a second time.
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].body,
              std::string(CallHead) + "&lt;kst_user_logout session_id=&quot;42&quot;/&gt;" + CallTail);
    soap.SetSessionID(0);
}

} // namespace
