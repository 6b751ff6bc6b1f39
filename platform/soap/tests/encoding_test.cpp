// A reply's envelope is read in the encoding its byte-order mark or declaration names, from its first
// byte to its last. Regression: once envelopes went through the XML layer, which read text as UTF-8
// whatever it declared but let a declaration switch the encoding some 4 KB in, replies in UTF-16, in
// ISO-8859-1 or with a UTF-8 byte-order mark ended with 5100, and UTF-8 declared ISO-8859-1 read as
// UTF-8 early and as Latin-1 late. The same bytes go through the earlier reader (the XML library
// reading them itself) and through ours, side by side: what it read, ours reads the same.
#include "soap/client.h"
#include "soap/envelope.h"

#include "com/error.h"
#include "testsupport/encoded.h"
#include "testsupport/laughs.h"
#include "testsupport/libraryread.h"
#include "testsupport/peakmemory.h"
#include "testsupport/scriptedpeer.h"
#include "xml/markup.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using testsupport::Encoded;
using testsupport::Utf16Be;
using testsupport::Utf16Le;

constexpr const char *kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char *kLink = "http://h/Caf\xC3\xA9 No\xC3\xABl.exe";
constexpr const char *kLinkReadAsLatin1 = "http://h/Caf\xC3\x83\xC2\xA9 No\xC3\x83\xC2\xABl.exe";
constexpr const char *kEuroLink = "http://h/\xE2\x82\xAC 5, Caf\xC3\xA9.exe";

std::string Declaration(const std::string &encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

// A result envelope as a service writes it; late, the result's words come past 6,000 bytes.
std::string Envelope(const std::string &declaration, const std::string &result, bool late,
                     const std::string &prolog = "", const std::string &attributes = "")
{
    return declaration + prolog + "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs + "\"" + attributes +
           "><SOAP-ENV:Body><m:ConnectResponse xmlns:m=\"urn:kstRope\"><Result>" +
           (late ? std::string(6000, ' ') : "") + result + "</Result></m:ConnectResponse></SOAP-ENV:Body>" +
           "</SOAP-ENV:Envelope>";
}

const xmlNode *FirstElement(const xmlNode *parent)
{
    for (const xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            return n;
    }
    return nullptr;
}

// The envelope reader of the earlier client (68e0e2a): the markup counted in the bytes, the library
// reading them itself, its own detection of their encoding untouched, and a document type
// declaration refused once the parse was done. The result's text, trimmed of the padding, or
// "refused".
std::string EarlierRead(const std::string &bytes)
{
    const xml::MarkupCount markup = xml::CountMarkup(bytes);
    if (markup.tags > 4096 || markup.mostAttributes > 256)
        return "refused";
    const testsupport::LibraryDocument doc = testsupport::LibraryRead(bytes);
    if (!doc || doc->intSubset || doc->extSubset)
        return "refused";
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    const xmlNode *body = FirstElement(root);
    const xmlNode *result = FirstElement(FirstElement(body));
    if (!result)
        return "no result";
    xmlChar *text = xmlNodeGetContent(result);
    std::string read = text ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return read.substr(read.find_first_not_of(' '));
}

std::string OurRead(const std::string &bytes)
{
    const soap::CallOutcome outcome = soap::ReadResult(bytes);
    return outcome.result ? outcome.result->substr(outcome.result->find_first_not_of(' ')) : "refused";
}

struct EnvelopeCase {
    std::string name;
    std::string bytes;
    std::string read; // the result, or "refused"
};

// Words of 48 KB that SCSU writes with its windows and HZ in its modes.
std::string LongResult(bool chinese)
{
    const std::string words = chinese ? "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc "
                                      : "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xE4\xB8\xAD\xE6\x96\x87 ";
    std::string result;
    while (result.size() < 48 * 1024)
        result += words;
    return result;
}

// Regression: the conversion told the converter at each piece of 16 KiB that the text ended there,
// and an answer of 48 KB in SCSU read other characters after the first piece's end wherever it fell,
// one in HZ-GB-2312 as well. Moved a byte at a time, the pieces end at other characters.
void AddLongAnswers(std::vector<EnvelopeCase> &cases)
{
    static const std::string names[] = {"SCSU", "HZ-GB-2312"};
    for (const std::string &name : names) {
        const std::string result = LongResult(name == "HZ-GB-2312");
        for (size_t shift = 0; shift < 4; ++shift) {
            cases.push_back({"a result of 48 KB in " + name + ", moved by " + std::to_string(shift),
                             Declaration(name) + testsupport::LibraryEncoded(
                                                     Envelope("", result, false, "<!--" + std::string(shift, 'x') + "-->"),
                                                     name.c_str()),
                             result});
        }
    }
}

std::vector<EnvelopeCase> Cases()
{
    const std::string utf8 = Envelope("", kLink, false);
    std::vector<EnvelopeCase> cases = {
        {"UTF-8", utf8, kLink},
        {"UTF-8 declared", Envelope(Declaration("UTF-8"), kLink, true), kLink},
        {"UTF-8 with a byte-order mark", std::string(testsupport::kUtf8Mark) + utf8, kLink},
        {"UTF-8 with a byte-order mark, declared",
         std::string(testsupport::kUtf8Mark) + Envelope(Declaration("utf-8"), kLink, true), kLink},
        {"UTF-16 LE with a byte-order mark", Utf16Le(Envelope(Declaration("UTF-16"), kLink, true)), kLink},
        {"UTF-16 BE with a byte-order mark", Utf16Be(Envelope(Declaration("UTF-16"), kLink, true)), kLink},
        {"UTF-16 LE with a byte-order mark, undeclared", Utf16Le(utf8), kLink},
        {"ISO-8859-1, accents early", Encoded(Envelope(Declaration("ISO-8859-1"), kLink, false), "ISO-8859-1"), kLink},
        {"ISO-8859-1, accents late", Encoded(Envelope(Declaration("ISO-8859-1"), kLink, true), "ISO-8859-1"), kLink},
        {"windows-1252, accents early", Encoded(Envelope(Declaration("windows-1252"), kEuroLink, false), "CP1252"),
         kEuroLink},
        {"windows-1252, accents late", Encoded(Envelope(Declaration("windows-1252"), kEuroLink, true), "CP1252"),
         kEuroLink},
        // A declaration that lies is believed throughout, early and late alike.
        {"UTF-8 declared ISO-8859-1, accents early", Envelope(Declaration("ISO-8859-1"), kLink, false), kLinkReadAsLatin1},
        {"UTF-8 declared ISO-8859-1, accents late", Envelope(Declaration("ISO-8859-1"), kLink, true), kLinkReadAsLatin1},
        {"ISO-8859-1 undeclared", Encoded(utf8, "ISO-8859-1"), "refused"},
        {"ISO-8859-1 declared UTF-8, accents late", Encoded(Envelope(Declaration("UTF-8"), kLink, true), "ISO-8859-1"),
         "refused"},
        {"UTF-8 declared UTF-16", Envelope(Declaration("UTF-16"), kLink, false), "refused"},
        // The refusal of a document type declaration and the bound on attributes hold in every encoding.
        {"a document type declaration, in UTF-16",
         Utf16Le(Envelope(Declaration("UTF-16"), "&lol;", true,
                          testsupport::LaughsDeclaration("SOAP-ENV:Envelope", testsupport::Laughs::Nested))),
         "refused"},
        {"300 attributes, in UTF-16 BE",
         Utf16Be(Envelope(Declaration("UTF-16"), kLink, true, "",
                          [] {
                              std::string many;
                              for (int i = 0; i < 300; ++i)
                                  many += " a" + std::to_string(i) + "=\"\"";
                              return many;
                          }())),
         "refused"},
    };
    AddLongAnswers(cases);
    return cases;
}

TEST(EnvelopeEncoding, ReadAsTheEarlierReaderReadIt)
{
    for (const EnvelopeCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EarlierRead(c.bytes), c.read) << "the earlier reader";
        EXPECT_EQ(OurRead(c.bytes), c.read);
    }
}

// A call answered with `bytes`: its result (trimmed), "refused", or the error's number.
std::string Call(const std::string &bytes)
{
    std::string endpoint;
    testsupport::ScriptedPeer peer([&](size_t connection, size_t piece) -> std::optional<std::string> {
        if (piece > 0)
            return std::nullopt;
        const std::string body =
            connection == 0 ? soap::WriteServiceDescription("kstRope", endpoint, "urn:kstRope") : bytes;
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    endpoint = peer.Url("/Soap/kstRope");
    soap::Client client;
    client.Init(peer.Url("/Soap/kstRope.wsdl"), "kstRope");
    client.Connector().Timeout = 60000;
    try {
        const std::string result = client.Connect("<kst_url_getdetails/>");
        const size_t start = result.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : result.substr(start);
    } catch (const com::Error &e) {
        return e.Number() == soap::ServerFault ? "refused" : "error " + std::to_string(e.Number());
    }
}

// "ஸ்ரீ": four characters, twelve bytes of UTF-8, one byte of TSCII.
constexpr const char *kSri = "\xE0\xAE\xB8\xE0\xAF\x8D\xE0\xAE\xB0\xE0\xAF\x80";

// An answer whose text, read as UTF-8, is `size` bytes: its result the syllable above again and
// again, in elements of a text the parser takes; declared TSCII and written in it when `tscii`
// (written straight in its bytes: the frame is ASCII, the syllable the byte 0x82).
std::string AnswerOfTextSize(size_t size, bool tscii)
{
    const std::string declaration = tscii ? Declaration("TSCII") : "";
    const std::string syllable = tscii ? "\x82" : kSri;
    const size_t frame = Envelope(declaration, "", false).size();
    std::string content;
    size_t textSize = frame;
    while (textSize < size) {
        const size_t room = size - textSize;
        if (room < 20) {
            content.append(room, 'x');
            break;
        }
        const size_t body = std::min<size_t>(room - 7, 8'000'000);
        content += "<p>";
        for (size_t i = 0; i < body / 12; ++i)
            content += syllable;
        content.append(body % 12, 'x');
        content += "</p>";
        textSize += body + 7;
    }
    return Envelope(declaration, content, false);
}

// Regression: the bound on an answer counted the bytes received, and a document grew into its text
// whole before it was measured: an answer of 32 MB in TSCII (up to twelve bytes of UTF-8 a byte)
// took 793 MB, where one in UTF-8 took 105 MB. The bound counts the text as it is read, and an
// answer past it is refused while it is converted: at the bound, an answer in any encoding takes no
// more than twice the memory of one in UTF-8.
TEST(EnvelopeEncoding, AnAnswerIsBoundedByTheTextItReadsAsInAnyEncoding)
{
    struct BoundCase {
        const char *name;
        std::string bytes;
        bool taken;
    };
    const BoundCase atTheBound{"UTF-8 at the bound", AnswerOfTextSize(soap::MaxAnswer - 100, false), true};
    const BoundCase cases[] = {
        {"TSCII just under the bound", AnswerOfTextSize(soap::MaxAnswer - 100, true), true},
        {"TSCII just over the bound", AnswerOfTextSize(soap::MaxAnswer + 100, true), false},
        // Received whole, it would read as twelve times the bound.
        {"TSCII of as many bytes as the bound", AnswerOfTextSize(12 * (soap::MaxAnswer - 1'000'000), true), false},
    };
    // What the process holds from before goes back first, so that each peak is its call's.
    const auto peakOf = [](const std::string &bytes, std::string &said) {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const testsupport::PeakWatch peak;
        said = Call(bytes);
        return peak.GrownKiB();
    };
    std::string said;
    const std::optional<uint64_t> utf8Peak = peakOf(atTheBound.bytes, said);
    EXPECT_NE(said, "refused") << atTheBound.name;
    for (const BoundCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<uint64_t> peak = peakOf(c.bytes, said);
        EXPECT_EQ(said != "refused", c.taken) << said.substr(0, 100);
        if (testsupport::kMemoryFiguresMeanSomething && peak && utf8Peak && *utf8Peak > 0) {
            EXPECT_LE(*peak, 2 * *utf8Peak) << "KiB more at the peak, against " << *utf8Peak << " in UTF-8";
        }
    }
}

// The same envelopes as a service's answer to a call, through the client.
TEST(EnvelopeEncoding, ACallAnsweredInAnyEncodingHasItsResult)
{
    for (const EnvelopeCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.bytes), c.read);
    }
}

} // namespace
