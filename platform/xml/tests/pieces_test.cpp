// A document reads the same wherever a piece of its conversion ends. The bytes are converted a
// piece at a time as the parser asks for them; documents large enough to cross many pieces are
// moved a byte at a time, so that every kind of character, and every state a converter keeps (an
// SCSU window, an HZ or ISO-2022 mode, half a UTF-16 or CESU-8 pair), stands across a piece's end
// in some row. Every reader reads each exactly as the XML library reads it given the whole document
// at once. Regression: the conversion told the converter at each piece that the text ended there,
// and SCSU, HZ-GB-2312 and CESU-8 read other characters, or were refused, after a piece's end;
// glibc's TSCII converter, run out of room inside the characters of a byte, read them wrong.
#include "readers.h"

#include "testsupport/encoded.h"
#include "testsupport/libraryread.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Words with the characters each encoding writes in more than one byte, or in a byte as several.
constexpr const char *kLatinWords = "Caf\xC3\xA9 No\xC3\xABl \xC3\x85ngstr\xC3\xB6m ";
constexpr const char *kJapaneseWords = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
                                       "\xE3\x82\xB9\xE3\x83\x88 abc ";
constexpr const char *kRussianAndChineseWords = "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 "
                                                "\xD0\xB5\xD1\x89\xD1\x91 \xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 ";
constexpr const char *kChineseWords = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc ";
constexpr const char *kBeyondTheFirstPlane = "\xF0\x9F\x98\x80 a\xE4\xB8\xAD Caf\xC3\xA9 ";
// A syllable TSCII writes in one byte as four characters, twelve bytes of UTF-8, and a word of
// several bytes.
constexpr const char *kTamilWords = "\xE0\xAE\xB8\xE0\xAF\x8D\xE0\xAE\xB0\xE0\xAF\x80 "
                                    "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D ";
constexpr const char *kTamilSyllable = "\xE0\xAE\xB8\xE0\xAF\x8D\xE0\xAE\xB0\xE0\xAF\x80";

std::string Repeated(const std::string &words, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += words;
    return text;
}

struct Encoding {
    const char *name;
    std::string text; // what the element "c" holds as its attribute "a", and as its text, then `more`
    // The document's bytes from its text in UTF-8.
    std::function<std::string(const std::string &)> write;
    // The library given the whole document reads it as written (glibc's TSCII converter, given
    // the whole at once, runs out of the library's room inside a byte's characters).
    bool libraryReadsItWhole = true;
    std::string more{};
};

std::string Declaration(const char *encoding)
{
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

// The declaration as it stands, the rest written by the C library or, where it has no converter,
// by the XML library's.
std::function<std::string(const std::string &)> AfterAsciiDeclaration(const char *encoding, bool byIconv = true)
{
    return [encoding, byIconv](const std::string &utf8) {
        return Declaration(encoding) + (byIconv ? testsupport::Encoded(utf8, encoding)
                                                : testsupport::LibraryEncoded(utf8, encoding));
    };
}

std::vector<Encoding> Encodings()
{
    // Characters that span pieces for each shift of the document: at least three pieces of the
    // largest (16 KiB of bytes).
    constexpr size_t kText = 24 * 1024;
    // A run of the syllable longer than what glibc converts in one go (8,160 bytes), and than the
    // library's parser reads of a text before a piece it is handed ends inside a character.
    const std::string syllables = Repeated(kTamilSyllable, 20000 * std::strlen(kTamilSyllable));
    return {
        {"UTF-8", Repeated(kBeyondTheFirstPlane, 2 * kText),
         [](const std::string &utf8) { return Declaration("UTF-8") + utf8; }},
        {"UTF-16LE", Repeated(kBeyondTheFirstPlane, kText),
         [](const std::string &utf8) { return testsupport::Utf16Le(Declaration("UTF-16") + utf8); }},
        {"UTF-16BE", Repeated(kBeyondTheFirstPlane, kText),
         [](const std::string &utf8) { return testsupport::Utf16Be(Declaration("UTF-16") + utf8); }},
        {"ISO-8859-1", Repeated(kLatinWords, 2 * kText), AfterAsciiDeclaration("ISO-8859-1")},
        {"Shift_JIS", Repeated(kJapaneseWords, 2 * kText), AfterAsciiDeclaration("Shift_JIS")},
        {"EUC-JP", Repeated(kJapaneseWords, 2 * kText), AfterAsciiDeclaration("EUC-JP")},
        {"ISO-2022-JP", Repeated(kJapaneseWords, 2 * kText), AfterAsciiDeclaration("ISO-2022-JP")},
        {"SCSU", Repeated(kRussianAndChineseWords, 2 * kText), AfterAsciiDeclaration("SCSU", false)},
        {"HZ-GB-2312", Repeated(kChineseWords, 2 * kText), AfterAsciiDeclaration("HZ-GB-2312", false)},
        {"CESU-8", Repeated(kBeyondTheFirstPlane, 2 * kText), AfterAsciiDeclaration("CESU-8", false)},
        {"TSCII", Repeated(kTamilWords, kText), AfterAsciiDeclaration("TSCII"), false, syllables},
    };
}

// The element read behind `shift` bytes of other markup (more in UTF-16), so that each row puts
// the pieces' ends at other places in the text.
std::string Body(const Encoding &encoding, size_t shift)
{
    return "<r><p>" + std::string(shift, 'x') + "</p><c a=\"" + encoding.text + "\">" + encoding.text +
           encoding.more + "</c></r>";
}

// Where two reads part, with a little of each around it.
std::string WhereTheyPart(const std::string &read, const std::string &expected)
{
    size_t at = 0;
    while (at < read.size() && at < expected.size() && read[at] == expected[at])
        ++at;
    const size_t from = at < 24 ? 0 : at - 24;
    return "at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + ": read \"" +
           read.substr(from, 48) + "\", written \"" + expected.substr(from, 48) + "\"";
}

TEST(ConversionPieces, EveryReaderReadsADocumentAsTheLibraryReadsItWholeWhereverAPieceEnds)
{
    const testsupport::TempDir folder("xml-pieces");
    for (const Encoding &encoding : Encodings()) {
        const std::string whole = encoding.text + "|" + encoding.text + encoding.more;
        for (size_t shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(std::string(encoding.name) + ", moved by " + std::to_string(shift));
            const std::string bytes = encoding.write(Body(encoding, shift));
            ASSERT_FALSE(bytes.empty());
            if (encoding.libraryReadsItWhole) {
                const std::string library = xmltest::ReadByTheLibrary(bytes);
                ASSERT_EQ(library, whole) << "the library itself, " << WhereTheyPart(library, whole);
            }
            for (const xmltest::Reader &reader : xmltest::kReaders) {
                const std::string read = reader.read(bytes, folder);
                const std::string &expected = reader.readsText ? whole : encoding.text;
                EXPECT_TRUE(read == expected) << reader.name << " " << WhereTheyPart(read, expected);
            }
        }
    }
}

// The data update's reading of downloaded application data: checked as a kept text, its names read
// from that text, the text stored, and loaded again at the next start. Regression: application
// data of 20,000 names in SCSU was taken as complete with 19,304 of them stored wrong, in HZ-GB-2312
// with 15.
TEST(ConversionPieces, ApplicationNamesReadAsWrittenByTheUpdateAndAtTheNextStart)
{
    const struct {
        const char *encoding;
        const char *words;
    } cases[] = {
        {"SCSU", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE4\xB8\xAD\xE6\x96\x87"},
        {"HZ-GB-2312", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB8\xB8\xE6\x88\x8F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        std::vector<std::string> names;
        std::string data = "<kst_applicationdata created=\"2026-03-01 10:00:00\">";
        for (int i = 0; i < 20'000; ++i) {
            names.push_back(std::string(c.words) + " " + std::to_string(i));
            data += "<a a_id=\"" + std::to_string(i) + "\" a_name=\"" + names.back() + "\" a_type=\"1\"/>";
        }
        data += "</kst_applicationdata>";
        const std::string bytes = AfterAsciiDeclaration(c.encoding, false)(data);

        xml::Document downloaded;
        if (!downloaded.LoadKeepingText(bytes)) {
            ADD_FAILURE() << "not taken: " << downloaded.ParseError();
            continue;
        }
        std::vector<std::string> scanned;
        std::string error;
        EXPECT_TRUE(xml::ScanElements(
            *downloaded.LoadedText(),
            [&](const xml::ElementStart &element) {
                if (element.Name() == "a")
                    scanned.push_back(element.GetAttribute("a_name").value_or("?"));
            },
            error))
            << error;
        EXPECT_TRUE(scanned == names) << "as the update reads them";

        xml::Document atTheNextStart;
        EXPECT_TRUE(atTheNextStart.LoadKeepingText(*downloaded.LoadedText())) << atTheNextStart.ParseError();
        std::vector<std::string> stored;
        for (const xml::Node &a : atTheNextStart.SelectNodes("//a"))
            stored.push_back(a.GetAttribute("a_name").value_or("?"));
        size_t wrong = 0;
        for (size_t i = 0; i < names.size(); ++i)
            wrong += i >= stored.size() || stored[i] != names[i];
        EXPECT_EQ(stored.size(), names.size());
        EXPECT_EQ(wrong, 0u) << "names stored wrong";
    }
}

// Regression: where a piece of converted text ended a few bytes past one of the parser's reads, the
// reader handed the parser those few bytes alone, and the library's parser (2.9.14) took the long
// text after them, of characters of several bytes, for malformed ("Input is not proper UTF-8").
// The readers hand the parser all it asks for but at the end. With today's pieces (16 KiB of
// bytes), the first shifts end one 3 to 25 bytes past a read of the parser's.
TEST(ConversionPieces, ALongTextOfCharactersOfSeveralBytesReadsWhereverAPieceEndsInsideIt)
{
    const testsupport::TempDir folder("xml-reads");
    const std::string syllables = Repeated(kTamilSyllable, 20000 * std::strlen(kTamilSyllable));
    for (size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE("moved by " + std::to_string(shift));
        const std::string attribute(shift, 'x');
        const std::string bytes =
            Declaration("TSCII") +
            testsupport::Encoded("<r><c a=\"" + attribute + "\"/><t>" + syllables + "</t></r>", "TSCII");
        for (const xmltest::Reader &reader : xmltest::kReaders)
            EXPECT_EQ(reader.read(bytes, folder).substr(0, 200), reader.readsText ? attribute + "|" : attribute)
                << reader.name;
    }
}

} // namespace
