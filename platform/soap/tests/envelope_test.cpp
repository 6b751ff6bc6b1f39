/*
 * Checks that SOAP calls, results and faults written by the soap layer read back as written. It
 * also checks that the readers refuse text that is not a namespaced envelope, or that carries a
 * document type declaration, and that a written service description is found by service name.
 */
#include "soap/envelope.h"

#include <gtest/gtest.h>

namespace {

TEST(Envelope, CallAndResultCarryAnyTextAsWritten)
{
    // Empty text, an entity reference inside markup, every XML special character with CR, LF and
    // tab, and base64-like text must each come back byte for byte through write and read.
    const std::string texts[] = {"", "<kst_user_login password=\"a&quot;b\"/>", "a & b < c > d \" ' \r\n\t end",
                                 "QUJD+/=="};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(soap::ReadCall(soap::WriteCall("urn:kstRope", text)), text);
        const soap::CallOutcome outcome = soap::ReadResult(soap::WriteResult("urn:kstRope", text));
        EXPECT_EQ(outcome.result, text);
        EXPECT_FALSE(outcome.fault);
    }
}

TEST(Envelope, FaultIsReadAsAFault)
{
    const soap::CallOutcome outcome = soap::ReadResult(soap::WriteFault("The service failed"));
    // A fault carries its message and no result.
    EXPECT_EQ(outcome.fault, "The service failed");
    EXPECT_FALSE(outcome.result);
}

TEST(Envelope, RefusesWhatIsNotAnEnvelope)
{
    const char *texts[] = {
        "",
        "not xml",
        "<Envelope><Body><ConnectResponse><Result>x</Result></ConnectResponse></Body></Envelope>", // no namespace
        // A document type declaration could expand entities without end: never read.
        "<!DOCTYPE e [<!ENTITY a \"aaaa\">]><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\"><SOAP-ENV:Body><m:ConnectResponse xmlns:m=\"u\"><Result>&a;</Result></m:ConnectResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const soap::CallOutcome outcome = soap::ReadResult(text);
        EXPECT_FALSE(outcome.result);
        // A refused text reads as neither a result nor a fault.
        EXPECT_FALSE(outcome.fault);
        EXPECT_FALSE(soap::ReadCall(text));
    }
}

TEST(ServiceDescription, NamesTheEndpointOfTheService)
{
    // The endpoint holds "&", so it must survive escaping in the description.
    const std::string wsdl =
        soap::WriteServiceDescription("kstRope", "https://127.0.0.1:8443/Soap/kstRope?a=1&b=2", "urn:kstRope");
    const auto found = soap::ReadServiceDescription(wsdl, "kstRope");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->endpoint, "https://127.0.0.1:8443/Soap/kstRope?a=1&b=2");
    // The action is the method namespace followed by "#Connect".
    EXPECT_EQ(found->soapAction, "urn:kstRope#Connect");
    EXPECT_EQ(found->methodNamespace, "urn:kstRope");
    EXPECT_FALSE(soap::ReadServiceDescription(wsdl, "otherService"));
    // A description that names no service gives nothing.
    EXPECT_FALSE(soap::ReadServiceDescription("<definitions/>", "kstRope"));
}

} // namespace
