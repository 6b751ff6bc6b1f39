// The reply's way back, fed directly: the envelope rules and the module routines.
#include "fixture.h"

#include "general_p.h"
#include "request_p.h"
#include "unwrap_p.h"

#include "codec/codec.h"

namespace {

using namespace kstSOAP::fixture;

// Holds one encryptor, encoder and compressor for the whole test, so the inputs a test builds with
// them decode with the same keys and codecs that UnwrapReply is given.
struct Unwrapper {
    codec::Encryptor encryptor{Keys()};
    codec::Encoder encoder;
    codec::Compressor compressor;

    // The request name defaults to "kst_a", the element each reply's envelope must hold; only the
    // text field of UnwrapReply's result is returned.
    std::string operator()(const std::string &reply, std::string_view request = "kst_a")
    {
        return kstSOAP::detail::UnwrapReply(reply, request, {encryptor, encoder, compressor}).text;
    }
    // Runs the unwrap inside ErrorOf, which catches what it throws, and answers the caught error's
    // number.
    int32_t ErrorNumber(const std::string &reply)
    {
        return ErrorOf([&] { (*this)(reply); }).Number();
    }
    // Encrypts first and then encodes as Base64, the reverse of the order the unwrap decodes a
    // whole encoded envelope in.
    std::string Encoded(std::string_view text) { return encoder.Base64Encode(encryptor.Encrypt(text)); }
};

// Each row gives a reply and either 0, when it must unwrap without throwing, or the error number
// it must fail with.
TEST(Unwrap, EnvelopeRules)
{
    Unwrapper unwrap;
    struct Case {
        std::string reply;
        // Since 0 marks a reply that unwraps, no expected error number here can be 0.
        int32_t number; // 0: unwrapped
    };
    // Only the envelope's name ignores case: KST_CONNECT passes but KST_A inside fails. A name
    // with extra letters, text in place of an element, an unclosed element and an empty reply all
    // fail alike, while an empty envelope and a nested event get numbers of their own.
    const Case cases[] = {
        {"<kst_connect><kst_a x=\"1\"/></kst_connect>", 0},
        {"<KST_CONNECT><kst_a x=\"1\"/></KST_CONNECT>", 0},                // the envelope's case does not matter
        {"<kst_connect><n:kst_a xmlns:n=\"urn:n\" x=\"1\"/></kst_connect>", 0}, // the base name is compared
        {" <kst_connect><kst_a/></kst_connect>", kstSOAP::ReplyEnvelopeError}, // not plain, not decodable
        {"<?xml version=\"1.0\"?><kst_connect><kst_a/></kst_connect>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connectx><kst_a/></kst_connectx>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connect>text</kst_connect>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connect><KST_A/></kst_connect>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connect><kst_b/></kst_connect>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connect><kst_a></kst_connect>", kstSOAP::ReplyEnvelopeError},
        {"<kst_connect/>", kstSOAP::EmptyEnvelopeError},
        {"<kst_connect><kst_a><b><event/></b></kst_a></kst_connect>", kstSOAP::ServerEventError},
        {"", kstSOAP::ReplyEnvelopeError},
    };
    // SCOPED_TRACE prints the reply beside any failure, since the loop alone does not show which
    // row broke.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        if (c.number == 0)
            EXPECT_NO_THROW(unwrap(c.reply));
        else
            EXPECT_EQ(unwrap.ErrorNumber(c.reply), c.number);
    }
}

// The whole reply arrives encrypted and in Base64, yet it is decoded even though nothing in it
// says so. Text that decodes to something other than XML still fails as a broken envelope.
TEST(Unwrap, EncodedEnvelopeIsDecodedWhateverEncryptSays)
{
    Unwrapper unwrap;
    // Once decoded, only the inner kst_a element comes back, with the envelope stripped.
    EXPECT_EQ(unwrap(unwrap.Encoded("<kst_connect><kst_a x=\"1\"/></kst_connect>")), "<kst_a x=\"1\"/>");
    EXPECT_EQ(unwrap.ErrorNumber(unwrap.Encoded("not xml")), kstSOAP::ReplyEnvelopeError);
}

TEST(Unwrap, PayloadFlags)
{
    Unwrapper unwrap;
    // zipped is compressed and then Base64-encoded, and both is compressed, encrypted and then
    // encoded, so the unwrap must undo Base64, then decryption, then decompression, in that order.
    const std::string data = "<data><a a_id=\"1\"/></data>";
    const std::string zipped = unwrap.encoder.Base64Encode(unwrap.compressor.Compress(data));
    const std::string both = unwrap.encoder.Base64Encode(unwrap.encryptor.Encrypt(unwrap.compressor.Compress(data)));
    // ignore_data="0" announces data, so the result is the decoded payload rather than the element
    // around it.
    EXPECT_EQ(unwrap("<kst_connect><kst_a ignore_data=\"0\" compressed=\"1\">" + zipped + "</kst_a></kst_connect>"),
              data);
    EXPECT_EQ(unwrap("<kst_connect><kst_a ignore_data=\"0\" compressed=\"1\" encrypted=\"1\">" + both +
                     "</kst_a></kst_connect>"),
              data);
    // Not announced as data: the element itself, undecoded.
    EXPECT_EQ(unwrap("<kst_connect><kst_a ignore_data=\"1\" compressed=\"1\">" + zipped + "</kst_a></kst_connect>"),
              "<kst_a ignore_data=\"1\" compressed=\"1\">" + zipped + "</kst_a>");
    // With no ignore_data attribute at all, the payload counts as not announced: the element comes
    // back undecoded although compressed="1" is set.
    EXPECT_EQ(unwrap("<kst_connect><kst_a compressed=\"1\">x</kst_a></kst_connect>"),
              "<kst_a compressed=\"1\">x</kst_a>");
    // A payload that its flags announce but that does not decode is a broken reply.
    const std::string undecodable[] = {
        "<kst_a ignore_data=\"0\" compressed=\"1\">%%%</kst_a>",                                   // not Base64
        "<kst_a ignore_data=\"0\" encrypted=\"1\">" + zipped + "</kst_a>",                         // not encrypted
        "<kst_a ignore_data=\"0\" compressed=\"1\">" + unwrap.encoder.Base64Encode("raw") + "</kst_a>", // not zlib
        "<kst_a ignore_data=\"0\" compressed=\"1\"/>",                                             // no payload
    };
    // Each broken element goes inside a valid envelope, so the only fault left to find is its
    // payload.
    for (const std::string &element : undecodable) {
        SCOPED_TRACE(element);
        EXPECT_EQ(unwrap.ErrorNumber("<kst_connect>" + element + "</kst_connect>"), kstSOAP::ReplyEnvelopeError);
    }
    // A payload that decodes to something other than XML.
    const std::string text = unwrap.encoder.Base64Encode(unwrap.compressor.Compress("plain words"));
    // Compressed plain text decodes without fault but is not XML, and it fails with a number of
    // its own, not ReplyEnvelopeError.
    EXPECT_EQ(unwrap.ErrorNumber("<kst_connect><kst_a ignore_data=\"0\" compressed=\"1\">" + text +
                                 "</kst_a></kst_connect>"),
              91);
}

// Known numbers map to fixed messages. Any other number, whether 5410, CreateObjectError or 13,
// falls back to the fixture's DefaultMessage.
TEST(General, ErrorMessages)
{
    struct Case {
        int32_t number;
        const char *message;
    };
    const Case cases[] = {
        {5052, "Access to the Tallowmark server was denied."},
        {5405, "The URL for the Tallowmark server could not be resolved.  Please check your DNS settings and try "
               "again."},
        {5403, "An invalid call was made to the Tallowmark server."},
        {5415, "The connection to the Tallowmark server timed out.  Please try again."},
        {static_cast<int32_t>(0x80020009u),
         "Kestrune could not contact the Tallowmark server.  Please check your internet connection and try again."},
        {5410, DefaultMessage},
        {kstSOAP::CreateObjectError, DefaultMessage},
        {13, DefaultMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(kstSOAP::detail::ErrorMessage(c.number), c.message);
    }
}

TEST(General, ExtractDomain)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://login.kestrune.net/Soap/kstRope.wsdl", "login.kestrune.net"},
        {"http://127.0.0.1:8080", "127.0.0.1:8080"},
        {"https://127.0.0.1:8443/Soap/kstRope.wsdl", "127.0.0.1:8443"},
        {"login.kestrune.net", "login.kestrune.net"},
        {"ftp://host/x", "ftp:"},
    };
    for (const auto &[url, host] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(kstSOAP::detail::ExtractDomain(url), host);
    }
}

// Currency holds four implied decimals, and trailing zeros are dropped: raw 12345 gives "1.2345"
// and raw 15000 gives "1.5". Raw -1 keeps its sign as "-0.0001", a value past 32 bits prints
// whole, and INT64_MIN, whose negation would overflow, still prints exactly.
TEST(General, ByteCountsAsDecimalText)
{
    using kstSOAP::Currency;
    const std::pair<Currency, const char *> cases[] = {
        {Currency::FromInteger(0), "0"},
        {Currency::FromRaw(12345), "1.2345"},
        {Currency::FromRaw(15000), "1.5"},
        {Currency::FromRaw(-1), "-0.0001"},
        {Currency::FromInteger(5000000000), "5000000000"},
        {Currency::FromRaw(INT64_MIN), "-922337203685477.5808"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(kstSOAP::detail::CurrencyText(value), text);
}

} // namespace
