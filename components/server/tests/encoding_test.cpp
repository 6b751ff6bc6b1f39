// A reply decoded from its Base64 text, and a payload unpacked from it, are documents in bytes: read in
// the encoding their byte-order mark or declaration names, from the first byte to the last, and
// handed on as the text they were read as. Regression: they were read as UTF-8 whatever they said,
// but their declaration took over some 4 KB in: UTF-16 and a UTF-8 mark were refused, and a link
// of UTF-8 declared ISO-8859-1 read "Café" early and "CafÃ©" late.
#include "fixture.h"

#include "unwrap_p.h"

#include "codec/codec.h"
#include "testsupport/encoded.h"
#include "xml/xml.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kstSOAP::fixture;
using testsupport::Encoded;
using testsupport::Utf16Be;
using testsupport::Utf16Le;

constexpr const char *kLink = "http://h/Caf\xC3\xA9 No\xC3\xABl.exe";
constexpr const char *kLinkReadAsLatin1 = "http://h/Caf\xC3\x83\xC2\xA9 No\xC3\x83\xC2\xABl.exe";

std::string Declaration(const std::string &encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

// The details of link 7; late, the link comes past 6,000 bytes of other elements.
std::string Details(bool late, const std::string &attributes)
{
    std::string padding;
    while (late && padding.size() < 6000)
        padding += "<x>" + std::string(90, 'x') + "</x>";
    return "<kst_url_getdetails" + attributes + ">" + padding + "<l l_id=\"7\" l_link=\"" + kLink +
           "\"/></kst_url_getdetails>";
}

using Encoding = std::function<std::string(const std::string &document)>;

Encoding Declared(const std::string &encoding, const char *converter)
{
    return [=](const std::string &document) { return Encoded(Declaration(encoding) + document, converter); };
}

struct EncodedCase {
    const char *name;
    Encoding encode; // a document in the row's encoding, declaration and mark included
    bool late;
    std::string link; // as the client reads it, or "refused"
    std::string attributes = "";
};

std::vector<EncodedCase> Cases()
{
    const Encoding asItIs = [](const std::string &document) { return document; };
    const Encoding marked = [](const std::string &document) {
        return std::string(testsupport::kUtf8Mark) + Declaration("UTF-8") + document;
    };
    const Encoding utf16le = [](const std::string &document) { return Utf16Le(Declaration("UTF-16") + document); };
    const Encoding utf16be = [](const std::string &document) { return Utf16Be(Declaration("UTF-16") + document); };
    const Encoding lying = [](const std::string &document) { return Declaration("ISO-8859-1") + document; };
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += " a" + std::to_string(i) + "=\"\"";
    return {
        {"UTF-8", asItIs, true, kLink},
        {"UTF-8 with a byte-order mark", marked, true, kLink},
        {"UTF-16 LE with a byte-order mark", utf16le, true, kLink},
        {"UTF-16 BE with a byte-order mark", utf16be, true, kLink},
        {"ISO-8859-1, accents early", Declared("ISO-8859-1", "ISO-8859-1"), false, kLink},
        {"ISO-8859-1, accents late", Declared("ISO-8859-1", "ISO-8859-1"), true, kLink},
        {"windows-1252, accents late", Declared("windows-1252", "CP1252"), true, kLink},
        {"UTF-8 declared ISO-8859-1, accents early", lying, false, kLinkReadAsLatin1},
        {"UTF-8 declared ISO-8859-1, accents late", lying, true, kLinkReadAsLatin1},
        {"ISO-8859-1 undeclared", [](const std::string &document) { return Encoded(document, "ISO-8859-1"); }, true,
         "refused"},
        {"300 attributes, in UTF-16", utf16le, true, "refused", many},
    };
}

std::string Encrypted(const std::string &bytes)
{
    return codec::Encoder().Base64Encode(codec::Encryptor(Keys()).Encrypt(bytes));
}

// The payload of a reply, packed as its flags say.
std::string PackedPayload(const std::string &bytes, bool encrypted)
{
    const std::string inner = encrypted ? codec::Encryptor(Keys()).Encrypt(bytes) : codec::Compressor().Compress(bytes);
    return std::string("<kst_connect><kst_url_getdetails ignore_data=\"0\" ") + (encrypted ? "encrypted" : "compressed") +
           "=\"1\">" + codec::Encoder().Base64Encode(inner) + "</kst_url_getdetails></kst_connect>";
}

// The call, then the client's read of the link, as it resolves a download.
std::string LinkRead(const testserver::TestServer &server)
{
    try {
        xml::Document details;
        if (!details.LoadXml(ClientOf(server)->URLGetDetails(7)))
            return "handed on unreadable: " + details.ParseError();
        const xml::Node link = details.SelectSingleNode("//l");
        return link ? link.GetAttribute("l_link").value_or("no link") : "no l";
    } catch (const com::Error &e) {
        // A reply that does not read, or a payload whose event check cannot read it.
        const bool refused = e.Number() == kstSOAP::ReplyEnvelopeError || e.Number() == com::ObjectNotSetError;
        return refused ? "refused" : "error " + std::to_string(e.Number());
    }
}

TEST(ReplyEncoding, AReplyAndAPayloadAreReadInTheEncodingTheyName)
{
    testserver::TestServer server(ServerOptions());
    for (const EncodedCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string details = Details(c.late, c.attributes);
        server.SetReplyBody(Encrypted(c.encode("<kst_connect>" + details + "</kst_connect>")));
        EXPECT_EQ(LinkRead(server), c.link) << "an encoded reply";
        for (const bool encrypted : {false, true}) {
            server.SetReplyBody(PackedPayload(c.encode(details), encrypted));
            EXPECT_EQ(LinkRead(server), c.link) << (encrypted ? "an encrypted payload" : "a compressed payload");
        }
    }
}

} // namespace
