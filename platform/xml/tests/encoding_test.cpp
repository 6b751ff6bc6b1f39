// Every reader of the XML layer reads a document's bytes as the XML library reads them when it is
// told nothing of their encoding: in the encoding the byte-order mark names, else the declaration's,
// else UTF-8, from the first byte to the last. Side by side with the library reading the bytes
// itself (as the SOAP envelope's reader did before it went through this layer), row by row: what it
// read, every reader reads alike, and what it refused, every reader refuses.
#include "readers.h"

#include "testsupport/encoded.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::Encoded;
using testsupport::Utf16Be;
using testsupport::Utf16Le;

constexpr const char *kWord = "Caf\xC3\xA9 No\xC3\xABl"; // "Café Noël"
constexpr const char *kLatin1ReadOfWord = "Caf\xC3\x83\xC2\xA9 No\xC3\x83\xC2\xABl"; // its UTF-8 bytes read as Latin-1
constexpr const char *kJapaneseWord = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // "日本語"
constexpr const char *kEuroWord = "\xE2\x82\xAC 5, Caf\xC3\xA9"; // "€ 5, Café"
// Tamil letters and the syllables TSCII writes in one byte as up to four characters.
constexpr const char *kTamilWord = "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D "
                                   "\xE0\xAE\xB8\xE0\xAF\x8D\xE0\xAE\xB0\xE0\xAF\x80";

std::string Declaration(const std::string &encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

// The element read: its attribute and its text hold the same words, behind 6,000 bytes of other
// markup when late (past the first piece any reader hands its parser).
std::string Document(const std::string &declaration, const std::string &word, bool late)
{
    const std::string padding = late ? "<p>" + std::string(6000, 'x') + "</p>" : "";
    return declaration + "<r>" + padding + "<c a=\"" + word + "\">" + word + "</c></r>";
}

struct EncodedCase {
    const char *name;
    std::string bytes;
    std::string read; // the attribute as the library reads it, or "refused"
};

std::vector<EncodedCase> EncodedCases()
{
    const std::string early = Document("", kWord, false);
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    std::vector<EncodedCase> cases = {
        {"UTF-8", early, kWord},
        {"UTF-8 declared", Document(Declaration("UTF-8"), kWord, true), kWord},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + early, kWord},
        {"UTF-8 with a byte-order mark, declared", "\xEF\xBB\xBF" + Document(Declaration("utf-8"), kWord, true), kWord},
        {"UTF-16 LE with a byte-order mark", Utf16Le(Document(Declaration("UTF-16"), kWord, true)),
         kWord},
        {"UTF-16 BE with a byte-order mark", Utf16Be(Document(Declaration("UTF-16"), kWord, true)),
         kWord},
        {"UTF-16 LE with a byte-order mark, undeclared", Utf16Le(early), kWord},
        {"UTF-16 LE declared, without a byte-order mark", Encoded(Document(Declaration("UTF-16"), kWord, false), "UTF-16LE"),
         kWord},
        {"ISO-8859-1, accents early", Encoded(Document(Declaration("ISO-8859-1"), kWord, false), "ISO-8859-1"), kWord},
        {"ISO-8859-1, accents late", Encoded(Document(Declaration("ISO-8859-1"), kWord, true), "ISO-8859-1"), kWord},
        {"windows-1252, accents early", Encoded(Document(Declaration("windows-1252"), kEuroWord, false), "CP1252"),
         kEuroWord},
        {"windows-1252, accents late", Encoded(Document(Declaration("windows-1252"), kEuroWord, true), "CP1252"),
         kEuroWord},
        {"UCS-4", Encoded(Document(Declaration("UCS-4"), kWord, true), "UCS-4BE"), kWord},
        {"EBCDIC", Encoded(Document(Declaration("IBM037"), kWord, true), "IBM037"), kWord},
        // A declaration that lies is believed from the first byte to the last: UTF-8 read as Latin-1.
        {"UTF-8 declared ISO-8859-1, accents early", Document(Declaration("ISO-8859-1"), kWord, false), kLatin1ReadOfWord},
        {"UTF-8 declared ISO-8859-1, accents late", Document(Declaration("ISO-8859-1"), kWord, true), kLatin1ReadOfWord},
        {"a UTF-8 mark before an ISO-8859-1 declaration",
         "\xEF\xBB\xBF" + Encoded(Document(Declaration("ISO-8859-1"), kWord, true), "ISO-8859-1"), kWord},
        // What the library refuses, every reader refuses.
        {"ISO-8859-1 undeclared", Encoded(early, "ISO-8859-1"), "refused"},
        {"ISO-8859-1 declared UTF-8, accents late", Encoded(Document(Declaration("UTF-8"), kWord, true), "ISO-8859-1"),
         "refused"},
        {"UTF-8 declared UTF-16", Document(Declaration("UTF-16"), kWord, false), "refused"},
        {"UTF-16 LE declared UTF-16BE", Utf16Le(Document(Declaration("UTF-16BE"), kWord, true)),
         "refused"},
        {"an encoding nobody knows", Document(Declaration("x-kestrune"), kWord, false), "refused"},
        {"US-ASCII with accents", Document(Declaration("US-ASCII"), kWord, true), "refused"},
        {"a malformed declaration", "<?xml encoding=\"ISO-8859-1\"?>" + Encoded(early, "ISO-8859-1"), "refused"},
        // The library passes over bytes at the end that make no whole character.
        {"a UTF-16 text cut in a character", Utf16Le(early) + "<", kWord},
        // A second declaration after one that names another encoding is no declaration: the parser
        // refuses it where it stands, as it refuses a second byte-order mark.
        {"a second declaration after an ISO-8859-1 one",
         Encoded(latin1 + Document(Declaration("ISO-8859-1"), kWord, false), "ISO-8859-1"), "refused"},
        {"a second declaration, of UTF-16, after an ISO-8859-1 one",
         Encoded(latin1 + Document(Declaration("UTF-16"), kWord, false), "ISO-8859-1"), "refused"},
        {"two UTF-8 byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + early, "refused"},
        {"two UTF-16 byte-order marks", Utf16Le("\xEF\xBB\xBF" + early), "refused"},
        {"UCS-4 declaring UTF-16BE", Encoded(Document(Declaration("UTF-16BE"), kWord, true), "UCS-4BE"), "refused"},
        // An encoding whose characters take up to four of the parser's (twelve bytes of UTF-8 a byte).
        {"TSCII", Encoded(Document(Declaration("TSCII"), kTamilWord, true), "TSCII"), kTamilWord},
        // A byte that is no text in the encoding ends the text, as it ends the library's reading: the
        // document is read when it ended before it (a NUL ends what the parser reads), refused
        // when the parser needed what came after it. Regression: the check of a kept text and
        // DocumentText converted to the last byte first and refused what the loads read.
        {"Shift_JIS, a NUL, 300 \"a\" and a byte that is no text after the document",
         Encoded(Document(Declaration("Shift_JIS"), kJapaneseWord, false), "Shift_JIS") + std::string(1, '\0') +
             std::string(300, 'a') + "\xFF",
         kJapaneseWord},
        {"TSCII, a NUL, 300 \"a\" and a byte that is no text after the document",
         Encoded(Document(Declaration("TSCII"), kTamilWord, true), "TSCII") + std::string(1, '\0') +
             std::string(300, 'a') + "\xFF",
         kTamilWord},
        {"Shift_JIS, a byte that is no text right after the document",
         Encoded(Document(Declaration("Shift_JIS"), kJapaneseWord, true), "Shift_JIS") + "\xFF", kJapaneseWord},
        {"Shift_JIS, 300 \"a\" and a byte that is no text after the document",
         Encoded(Document(Declaration("Shift_JIS"), kJapaneseWord, false), "Shift_JIS") + std::string(300, 'a') +
             "\xFF",
         "refused"},
        {"Shift_JIS, a byte that is no text inside the document",
         Encoded(Declaration("Shift_JIS") + "<r><c a=\"x\">", "Shift_JIS") + "\xFF" +
             Encoded("</c></r>", "Shift_JIS"),
         "refused"},
        {"a lone UTF-16 surrogate",
         Utf16Le("<r><c a=\"") + std::string("\x00\xD8", 2) +
             Encoded("\">x</c></r>", "UTF-16LE"),
         "refused"},
    };
    return cases;
}

TEST(DocumentEncoding, EveryReaderReadsTheBytesAsTheLibraryReadsThemItself)
{
    const testsupport::TempDir folder("xml-encoding");
    for (const EncodedCase &c : EncodedCases()) {
        const std::string library = xmltest::ReadByTheLibrary(c.bytes);
        EXPECT_EQ(library.substr(0, library.find('|')), c.read) << c.name << ": the library itself";
        for (const xmltest::Reader &reader : xmltest::kReaders) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            const std::string expected = reader.readsText || library == "refused" ? library
                                                                                   : library.substr(0, library.find('|'));
            EXPECT_EQ(xmltest::Verdict(reader.read(c.bytes, folder)), expected);
        }
    }
}

// The text handed back reads the same loaded again, and names no encoding it is not in.
TEST(DocumentEncoding, DocumentTextIsUtf8WithoutAMarkOrAForeignDeclaration)
{
    const struct {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8, taken as it is", Document(Declaration("UTF-8"), kWord, false), Document(Declaration("UTF-8"), kWord, false)},
        {"a UTF-8 mark goes", "\xEF\xBB\xBF<r/>", "<r/>"},
        {"UTF-16: the mark and the declaration go", Utf16Le(Declaration("UTF-16") + "<r>" + kWord + "</r>"),
         std::string("\n<r>") + kWord + "</r>"},
        {"ISO-8859-1: the declaration goes", Encoded(Declaration("ISO-8859-1") + "<r>" + kWord + "</r>", "ISO-8859-1"),
         std::string("\n<r>") + kWord + "</r>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        std::string error;
        ASSERT_TRUE(xml::DocumentText(c.bytes, text, error)) << error;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(error, "");
    }
    std::string text;
    std::string error;
    EXPECT_FALSE(xml::DocumentText(Document(Declaration("x-kestrune"), kWord, false), text, error));
    EXPECT_NE(error.find("x-kestrune"), std::string::npos) << error;
}

} // namespace
