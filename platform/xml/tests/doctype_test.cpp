// No document from outside brings a document type declaration in: every loader refuses one where
// the parser meets it, before an entity is declared, so no parse and no read of a node expands one.
// Each case runs in a child of bounded memory and time: a loader that took the document would spend
// gigabytes on it, in the parse or in the first read.
#include "xml/reader.h"
#include "xml/transform.h"
#include "xml/xml.h"

#include "testsupport/encoded.h"
#include "testsupport/laughs.h"
#include "testsupport/memorylimit.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testsupport::Laughs;
using testsupport::LaughsDeclaration;
using testsupport::LaughsReferences;

constexpr rlim_t kMemoryBound = rlim_t{512} << 20;
// Far above what a refusal takes.
constexpr uint64_t kGrowthBoundKiB = 32 * 1024;

std::string Refused(const std::string &why) { return "refused: " + why; }

// What the reads of a loaded document find, in sizes: the row shows what a loader took.
std::string Read(const xml::Document &doc)
{
    size_t text = 0;
    size_t values = 0;
    for (const xml::Node &element : doc.SelectNodes("//*")) {
        text += element.Text().size();
        for (const auto &attribute : element.Attributes())
            values += attribute.second.size();
    }
    return "loaded: " + std::to_string(text) + " bytes of text, " + std::to_string(values) +
           " bytes of attribute values, " + std::to_string(doc.Xml().size()) + " bytes of markup";
}

std::string Sheet(const std::string &body)
{
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">" +
           body + "</xsl:template></xsl:stylesheet>";
}

// The transformation's output size, or its error.
std::string Transformed(const std::string &data, const std::string &sheet)
{
    size_t output = 0;
    const std::string error = xml::TransformFile(data, sheet, [&](std::string_view piece) {
        output += piece.size();
        return true;
    });
    return error.empty() ? "transformed: " + std::to_string(output) + " bytes" : Refused(error);
}

using Loader = std::function<std::string(const std::string &text, const testsupport::TempDir &folder)>;

const struct {
    const char *name;
    Loader load;
} kLoaders[] = {
    {"LoadXml", [](const std::string &text, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadXml(text) ? Read(doc) : Refused(doc.ParseError());
     }},
    {"LoadCompactXml", [](const std::string &text, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadCompactXml(text) ? Read(doc) : Refused(doc.ParseError());
     }},
    {"LoadKeepingText", [](const std::string &text, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadKeepingText(text) ? Read(doc) : Refused(doc.ParseError());
     }},
    {"Load", [](const std::string &text, const testsupport::TempDir &folder) {
         xml::Document doc;
         return doc.Load(folder.Write("data.xml", text)) ? Read(doc) : Refused(doc.ParseError());
     }},
    {"ScanElements", [](const std::string &text, const testsupport::TempDir &) {
         std::string error;
         size_t values = 0;
         const bool scanned = xml::ScanElements(
             text, [&](const xml::ElementStart &start) { values += start.GetAttribute("x").value_or("").size(); },
             error);
         return scanned ? "scanned: " + std::to_string(values) + " bytes of attribute values" : Refused(error);
     }},
    {"ChildElementReader", [](const std::string &text, const testsupport::TempDir &) {
         xml::ChildElementReader reader(text);
         std::string said;
         for (xml::Document child; reader.Next(child);)
             said += Read(child) + "; ";
         return reader.ParseError().empty() ? said : Refused(reader.ParseError());
     }},
    {"TransformFile", [](const std::string &text, const testsupport::TempDir &folder) {
         return Transformed(folder.Write("data.xml", text),
                            folder.Write("view.xslt", Sheet("<xsl:value-of select=\"//c/@x\"/><xsl:value-of select=\"//c\"/>")));
     }},
};

const struct {
    const char *name;
    std::string text;
} kDocuments[] = {
    {"nested laughs in an attribute", LaughsDeclaration("r", Laughs::Nested) + "<r><c x=\"&lol;\"/></r>"},
    {"nested laughs in text", LaughsDeclaration("r", Laughs::Nested) + "<r><c>&lol;</c></r>"},
    // Regression: taken, and a read of the attribute or the text took a gigabyte.
    {"wide laughs in an attribute", LaughsDeclaration("r", Laughs::Wide) + "<r><c x=\"" + LaughsReferences(1000) + "\"/></r>"},
    {"wide laughs in text", LaughsDeclaration("r", Laughs::Wide) + "<r><c>" + LaughsReferences(1000) + "</c></r>"},
    {"an external subset", "<!DOCTYPE r SYSTEM \"/dev/zero\"><r><c x=\"1\"/></r>"},
    {"a bare declaration after the prolog", "<?xml version=\"1.0\"?><!-- c --><?p x?><!DOCTYPE r><r><c/></r>"},
    // In every encoding, and wherever it stands.
    {"wide laughs in text, in UTF-16",
     testsupport::Utf16Le(LaughsDeclaration("r", Laughs::Wide) + "<r><c>" + LaughsReferences(1000) + "</c></r>")},
    {"an external subset behind 8 KB of comments, in UTF-16 BE",
     testsupport::Utf16Be("<!--" + std::string(8000, 'x') + "--><!DOCTYPE r SYSTEM \"/dev/zero\"><r><c x=\"1\"/></r>")},
    {"nested laughs behind 8 KB of comments, in ISO-8859-1",
     testsupport::Encoded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- Caf\xC3\xA9 " + std::string(8000, 'x') +
                              "-->" + LaughsDeclaration("r", Laughs::Nested) + "<r><c x=\"&lol;\"/></r>",
                          "ISO-8859-1")},
};

TEST(DocumentTypeDeclaration, IsRefusedByEveryLoaderWhereTheParserMeetsIt)
{
    const testsupport::TempDir temp("xml-doctype");
    for (const auto &document : kDocuments) {
        for (const auto &loader : kLoaders) {
            SCOPED_TRACE(std::string(loader.name) + ", " + document.name);
            const testsupport::BoundedRun run =
                testsupport::WithMemoryLimit(kMemoryBound, [&] { return loader.load(document.text, temp); });
            EXPECT_TRUE(run.said.starts_with("refused: ")) << run.said;
            EXPECT_NE(run.said.find("document type declaration"), std::string::npos) << run.said;
            testsupport::ExpectGrownBelowKiB(run, kGrowthBoundKiB);
        }
    }
}

// Style sheets are ours, but what they load goes through the same parser: a sheet, an included or
// imported one, or a document() read with a declaration is refused as a data file is.
TEST(DocumentTypeDeclaration, IsRefusedInWhatAStyleSheetLoads)
{
    const testsupport::TempDir folder("xml-doctype");
    const std::string open = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                             "<xsl:output method=\"text\"/>";
    const std::string laughing = LaughsDeclaration("xsl:stylesheet", Laughs::Wide) + open +
                                 "<xsl:template match=\"/\">" + LaughsReferences(1000) + "</xsl:template></xsl:stylesheet>";
    folder.Write("laughing.xsl", laughing);
    folder.Write("laughing.xml", LaughsDeclaration("r", Laughs::Wide) + "<r>" + LaughsReferences(1000) + "</r>");
    const std::string data = folder.Write("plain.xml", "<r/>");
    const struct {
        const char *name;
        std::string sheet;
        const char *said; // what the transformation says, or the start of its refusal
    } cases[] = {
        {"the sheet", laughing, "refused: the style sheet "},
        {"an include", open + "<xsl:include href=\"laughing.xsl\"/></xsl:stylesheet>", "refused: the style sheet "},
        {"an import", open + "<xsl:import href=\"laughing.xsl\"/></xsl:stylesheet>", "refused: the style sheet "},
        // A document that does not load is an empty node-set, not a failure of the sheet.
        {"a document()", Sheet("<xsl:value-of select=\"count(document('laughing.xml')/r)\"/>"), "transformed: 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheet = folder.Write("view.xslt", c.sheet);
        const testsupport::BoundedRun run = testsupport::WithMemoryLimit(kMemoryBound, [&] {
            std::string output;
            const std::string error = xml::TransformFile(data, sheet, [&](std::string_view piece) {
                output.append(piece.substr(0, 100));
                return true;
            });
            return error.empty() ? "transformed: " + output : Refused(error);
        });
        EXPECT_TRUE(run.said.starts_with(c.said)) << run.said;
        testsupport::ExpectGrownBelowKiB(run, kGrowthBoundKiB);
    }
}

} // namespace
