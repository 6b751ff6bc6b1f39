/*
 * Checks the two streaming readers against a full Document load. ChildElementReader must hand out
 * each element child of the root as its own Document, matching what LoadXml's tree serializes.
 * ScanElements must report each element start with its depth, qualified name, decoded attributes
 * and namespace URI. Both must fail malformed text with a reason worded as the load words it.
 * LoadedChildren and ReadChildren turn both paths into vectors of serialized child strings so that
 * equal results compare equal. A last test checks that an external entity never brings a local
 * file's contents into either reader's output.
 */
#include "xml/reader.h"
#include "xml/xml.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The element children of the document element, as a full load writes them.
std::vector<std::string> LoadedChildren(const std::string &text)
{
    xml::Document doc;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void and this helper returns a vector.
    EXPECT_TRUE(doc.LoadXml(text)) << doc.ParseError();
    std::vector<std::string> children;
    // Only element nodes are collected. Text, comments and processing instructions between
    // children drop out, as they do in what the reader hands out.
    for (xml::Node node = doc.DocumentElement().FirstChild(); node; node = node.NextSibling())
        if (node.Type() == xml::NodeType::Element)
            children.push_back(node.Xml());
    return children;
}

// One Document is refilled by every Next call, so each child is serialized at once before the next
// call replaces it. When error is given, it receives ParseError after the loop; the tests expect
// "" on success.
std::vector<std::string> ReadChildren(const std::string &text, std::string *error = nullptr)
{
    xml::ChildElementReader reader(text);
    std::vector<std::string> children;
    xml::Document child;
    while (reader.Next(child)) {
        EXPECT_TRUE(child.DocumentElement());
        children.push_back(child.DocumentElement().Xml());
    }
    if (error)
        *error = reader.ParseError();
    return children;
}

TEST(ChildElementReader, HandsOutTheChildrenAsAFullLoadHasThem)
{
    // The texts cover an XML declaration naming a non-UTF-8 encoding, entities in attributes and
    // text, comments and a processing instruction between children, non-ASCII bytes and nested
    // same-named elements. The last two roots have no element children, so both sides must give an
    // empty vector.
    const char *texts[] = {
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a x=\"1\"><b>t</b></a><a x=\"2\"/></r>",
        "<r>\n  <a v=\"&lt;&amp;&quot;&apos;\">x &lt; y</a>\n  text between <!-- a comment --><?pi x?>\n  <c/>\n</r>",
        "<r><a n=\"Caf\xC3\xA9\">\xE2\x82\xAC</a><a><a><a/></a></a></r>",
        "<r/>",
        "<r>only text</r>",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // Starting from "unset" shows that ParseError really wrote the empty string rather than
        // leaving the variable alone.
        std::string error = "unset";
        EXPECT_EQ(ReadChildren(text, &error), LoadedChildren(text));
        EXPECT_EQ(error, "");
    }
    // A child standing alone declares the namespaces it uses.
    const std::vector<std::string> expected = {"<k:a xmlns:k=\"urn:k\" k:n=\"1\"><k:b/></k:a>", "<a><![CDATA[<x>]]></a>"};
    EXPECT_EQ(ReadChildren("<r xmlns:k=\"urn:k\"><k:a k:n=\"1\"><k:b/></k:a><a><![CDATA[<x>]]></a></r>"), expected);
}

TEST(ChildElementReader, MalformedTextEndsTheReadingWithItsReason)
{
    // The reader reads ahead, so a fault may show before the children in front of it come out.
    const char *bad[] = {"", "not xml", "<r><a/><b></c></r>", "<r><a/><b/>", "<r><a/></r><r2/>", "<r><a x='1' x='2'/></r>"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_LE(ReadChildren(text, &error).size(), 2u);
        EXPECT_FALSE(error.empty());
    }
    // The reason reads as a full load's does.
    std::string error;
    ReadChildren("<r>\n<a/>\n<b></c>\n</r>", &error);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(ChildElementReader, AChildOutlivesTheReaderAndLaterChildren)
{
    xml::Document first;
    {
        // The reader and second live only in this block. The selection on first after the block
        // shows that a handed-out child needs neither of them.
        xml::ChildElementReader reader("<r><a n=\"1\"><p v=\"x\"/></a><a n=\"2\"/></r>");
        ASSERT_TRUE(reader.Next(first));
        xml::Document second;
        ASSERT_TRUE(reader.Next(second));
        // At the end Next returns false and does not clear the Document passed in.
        EXPECT_FALSE(reader.Next(second));
        EXPECT_EQ(second.DocumentElement().Xml(), "<a n=\"2\"/>"); // left as it was
    }
    EXPECT_EQ(first.SelectSingleNode("//p").GetAttribute("v"), "x");
}

TEST(ScanElements, SeesEveryElementStartWithDepthNameAndAttributes)
{
    std::vector<std::string> seen;
    std::string error = "unset";
    const bool ok = xml::ScanElements(
        "<r k=\"0\"><a a_type=\"2\" t=\"&lt;&amp;&#118;\"><v/></a>text<k:b xmlns:k=\"urn:k\" k:x=\"1\"/>"
        "<a xmlns=\"urn:d\"/></r>",
        [&](const xml::ElementStart &start) {
            // Each start becomes "depth name a_type t k:x uri", with "-" for a missing attribute.
            // The text "text" between elements produces no call.
            seen.push_back(std::to_string(start.Depth()) + " " + std::string(start.Name()) + " " +
                           start.GetAttribute("a_type").value_or("-") + " " + start.GetAttribute("t").value_or("-") +
                           " " + start.GetAttribute("k:x").value_or("-") + " " + std::string(start.NamespaceUri()));
        },
        error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "");
    // Depth counts from 1 at the root. t decodes &lt;, &amp; and the character reference &#118;
    // into "<&v". k:x is found by its qualified name. The default namespace gives the unprefixed
    // last a the URI urn:d, and elements with no namespace get "".
    const std::vector<std::string> expected = {"1 r - - - ", "2 a 2 <&v - ", "3 v - - - ", "2 k:b - - 1 urn:k",
                                               "2 a - - - urn:d"};
    EXPECT_EQ(seen, expected);
}

TEST(ScanElements, MalformedTextFailsAsAFullLoadDoes)
{
    // Besides the reader's cases, an undeclared entity reference and a document cut off inside its
    // root must fail. The error must equal, character for character, what LoadXml leaves in
    // ParseError.
    const char *bad[] = {"", "<a>", "<a></b>", "<a x='1' x='2'/>", "not xml", "<a/><b/>", "<a>&undefined;</a>"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(xml::ScanElements(text, [](const xml::ElementStart &) {}, error));
        xml::Document doc;
        doc.LoadXml(text);
        EXPECT_EQ(error, doc.ParseError());
    }
}

TEST(ScanElements, AnExceptionFromTheVisitStopsTheScanAndComesThrough)
{
    int visits = 0;
    std::string error;
    EXPECT_THROW(xml::ScanElements("<r><a/><b/><c/></r>",
                                   [&](const xml::ElementStart &start) {
                                       ++visits;
                                       if (start.Name() == "a")
                                           throw std::runtime_error("enough");
                                   },
                                   error),
                 std::runtime_error);
    // The visits are r, then a, which throws. b and c are never visited, and the exception leaves
    // ScanElements instead of becoming a false return.
    EXPECT_EQ(visits, 2);
}

TEST(ReadingLargeText, ExternalEntitiesAreNeverRead)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path secret = temp / "secret.txt";
    std::ofstream(secret) << "TOPSECRET";
    const std::string text =
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret.string() + "\">]><r k=\"&s;\"><a>&s;</a></r>";
    for (const std::string &child : ReadChildren(text))
        EXPECT_EQ(child.find("TOPSECRET"), std::string::npos);
    std::string error;
    xml::ScanElements(text, [](const xml::ElementStart &start) {
        EXPECT_EQ(start.GetAttribute("k").value_or("").find("TOPSECRET"), std::string::npos);
    }, error);
}

} // namespace
