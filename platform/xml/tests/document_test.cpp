/*
 * Tests of xml::Document and xml::Node through Google Test, covering loading from text and files,
 * serializing with Xml(), editing attributes and children, and keeping node handles usable after
 * their document or tree is gone. Each test builds its own documents, mostly with LoadedXml,
 * changes them through Node handles and compares what Xml() writes with an exact expected string,
 * so any change to spacing or escaping in the serializer shows up here. Temporary folders from
 * testsupport::TempDir hold the files read by the file tests. No state is shared between tests.
 */
#include "xml/xml.h"

#include "testsupport/tempdir.h"
#include "testsupport/xmltext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using testsupport::LoadedXml;

TEST(Document, TextHasNoDeclarationAndKeepsStyleSheetInstruction)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // Each pair is the loaded text and its expected serialization: the XML declaration is dropped,
    // a leading processing instruction is kept with a newline before the root, an apostrophe in an
    // attribute comes back literal, quotes stay escaped, and UTF-8 and CDATA pass through
    // unchanged.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><b/></a>", "<a x=\"1\"><b/></a>"},
        {"<?xml-stylesheet type=\"text/xsl\" href=\"C:\\data\\MyGames.xslt\"?><kst_gamedata/>",
         "<?xml-stylesheet type=\"text/xsl\" href=\"C:\\data\\MyGames.xslt\"?>\n<kst_gamedata/>"},
        {"<a>\n  <b>t</b>\n  <c/>\n</a>", "<a><b>t</b><c/></a>"}, // whitespace between elements dropped
        {"<a v=\"&lt;&amp;&quot;&apos;\">x &lt; y &amp;&amp; z</a>", "<a v=\"&lt;&amp;&quot;'\">x &lt; y &amp;&amp; z</a>"},
        {"<a n=\"Caf\xC3\xA9\">\xE2\x82\xAC</a>", "<a n=\"Caf\xC3\xA9\">\xE2\x82\xAC</a>"}, // UTF-8 as is
        {"<a><![CDATA[<x>]]></a>", "<a><![CDATA[<x>]]></a>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(LoadedXml(c.in).Xml(), c.out);
    }
}

TEST(Document, MalformedTextFailsWithReasonAndLeavesDocumentEmpty)
{
    // The document starts with a tree, so every failed load below must also throw away what was
    // there before, not just report an error.
    xml::Document doc = LoadedXml("<a/>");
    // The bad texts are an empty string, an unclosed element, a mismatched end tag, a duplicate
    // attribute, non-markup, two root elements and an undefined entity; each must fail the same
    // way.
    const char *bad[] = {"", "<a>", "<a></b>", "<a x='1' x='2'/>", "not xml", "<a/><b/>", "<a>&undefined;</a>"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(doc.LoadXml(text));
        EXPECT_FALSE(doc.ParseError().empty());
        EXPECT_FALSE(doc.DocumentElement());
        EXPECT_EQ(doc.Xml(), "");
    }
    // A later good load must clear the error left by the failures before it.
    EXPECT_TRUE(doc.LoadXml("<a/>"));
    EXPECT_EQ(doc.ParseError(), "");
}

TEST(Document, ParseErrorNamesLine)
{
    xml::Document doc;
    ASSERT_FALSE(doc.LoadXml("<a>\n<b></c>\n</a>"));
    EXPECT_NE(doc.ParseError().find("line 2"), std::string::npos) << doc.ParseError();
}

TEST(Document, ExternalEntitiesAreNeverRead)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path secret = temp / "secret.txt";
    std::ofstream(secret) << "TOPSECRET";
    // The entity names a real file in the temporary folder, so its content could only show up if
    // the parser read that file.
    const std::string text = "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + secret.string() + "\">]><a>&s;</a>";
    xml::Document doc;
    // The result is ignored because either a refusal or a load that does not expand the entity
    // passes; only the file's content appearing fails.
    doc.LoadXml(text);
    EXPECT_EQ(doc.Xml().find("TOPSECRET"), std::string::npos);
    // The check on the root runs only when the load produced one.
    if (xml::Node root = doc.DocumentElement()) {
        EXPECT_EQ(root.Text().find("TOPSECRET"), std::string::npos);
    }
}

TEST(Document, LoadReadsFileAndReportsUnreadableOnes)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path folder = temp.Path();
    // The good file starts with a style-sheet instruction before the root, so the file path must
    // accept the same prolog as text loading.
    std::ofstream(folder / "good.xml") << "<?xml-stylesheet type=\"text/xsl\" href=\"v.xslt\"?><r a=\"1\"/>";
    std::ofstream(folder / "bad.xml") << "<r>";

    xml::Document doc;
    EXPECT_TRUE(doc.Load((folder / "good.xml").string())) << doc.ParseError();
    EXPECT_EQ(doc.DocumentElement().GetAttribute("a"), "1");
    EXPECT_FALSE(doc.Load((folder / "bad.xml").string()));
    EXPECT_FALSE(doc.ParseError().empty());
    // A missing file and a directory both fail, and the error must name the path so a caller can
    // tell which file could not be read.
    for (const auto &path : {folder / "missing.xml", folder}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(doc.Load(path.string()));
        EXPECT_NE(doc.ParseError().find(path.string()), std::string::npos) << doc.ParseError();
        EXPECT_FALSE(doc.DocumentElement());
    }
}

// Texts of many megabytes are read a piece at a time and their trees freed with care of their own:
// every element arrives, a node kept from a replaced tree stays readable, and a malformed large
// text fails as a small one does.
TEST(Document, LargeTextsLoadWholeAndReplaceEachOther)
{
    // Builds a root with N empty children, each carrying its index and a 40-character pad; each
    // child takes 56 bytes plus its digits.
    const auto text = [](int elements, const char *tag) {
        std::string out = "<r>";
        for (int i = 0; i < elements; ++i)
            out += std::string("<") + tag + " n=\"" + std::to_string(i) + "\" pad=\"" + std::string(40, 'x') + "\"/>";
        return out + "</r>";
    };
    const std::string first = text(150000, "a"), second = text(160000, "b");
    // For 150000 children that comes to about 9.2 MB, so the assertion keeps the first text above
    // 8 MiB.
    ASSERT_GT(first.size(), size_t{8} << 20);
    xml::Document doc;
    ASSERT_TRUE(doc.LoadCompactXml(first)) << doc.ParseError();
    EXPECT_EQ(doc.DocumentElement().CountNodes("a"), 150000u);
    // The handle points at the child with n="149999" and is kept across the reload below to show
    // that a replaced tree stays readable through it.
    const xml::Node last = doc.DocumentElement().LastChild();
    ASSERT_TRUE(doc.LoadXml(second)) << doc.ParseError();
    EXPECT_EQ(doc.DocumentElement().CountNodes("b"), 160000u);
    // The second text has no whitespace or declaration, so its serialization must equal it byte
    // for byte.
    EXPECT_EQ(doc.Xml(), second);
    EXPECT_EQ(last.GetAttribute("n"), "149999") << "a node of the replaced tree";
    EXPECT_FALSE(doc.LoadXml(first.substr(0, first.size() - 1)));
    EXPECT_NE(doc.ParseError().find("line 1"), std::string::npos) << doc.ParseError();
    EXPECT_FALSE(doc.DocumentElement());
}

TEST(Document, CopiesAndMovesShareOneTree)
{
    xml::Document first = LoadedXml("<r/>");
    // A copied or moved Document refers to the same tree, so the attribute set through the copy
    // appears in both other handles.
    xml::Document copy = first;
    xml::Document moved = std::move(first);
    copy.DocumentElement().SetAttribute("a", "1");
    EXPECT_EQ(moved.Xml(), "<r a=\"1\"/>");
    // The moved-from document still reaches that same tree.
    EXPECT_EQ(first.Xml(), "<r a=\"1\"/>"); // NOLINT(bugprone-use-after-move): still usable
}

TEST(Attributes, KeepInsertionOrderAndPositionOnUpdate)
{
    xml::Document doc;
    xml::Node a = doc.CreateElement("a");
    a.SetAttribute("z", "1");
    a.SetAttribute("b", "2");
    a.SetAttribute("m", "3");
    // Setting "z" again replaces its value in place, keeping its first position; the value is
    // stored raw and escaped only when written out.
    a.SetAttribute("z", "4 & <5> \"q\"");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(a.Attributes(), (Pairs{{"z", "4 & <5> \"q\""}, {"b", "2"}, {"m", "3"}}));
    EXPECT_EQ(a.Xml(), "<a z=\"4 &amp; &lt;5&gt; &quot;q&quot;\" b=\"2\" m=\"3\"/>");

    // Removing an attribute and setting it again puts it last, and removing a name that is absent
    // changes nothing.
    a.RemoveAttribute("b");
    a.RemoveAttribute("missing");
    a.SetAttribute("b", "");
    EXPECT_EQ(a.Attributes(), (Pairs{{"z", "4 & <5> \"q\""}, {"m", "3"}, {"b", ""}}));
    // An empty value is still present, which GetAttribute tells apart from an absent one
    // (nullopt).
    EXPECT_EQ(a.GetAttribute("b"), std::optional<std::string>(""));
    EXPECT_EQ(a.GetAttribute("missing"), std::nullopt);
    EXPECT_EQ(xml::Node().GetAttribute("z"), std::nullopt);
    // A name with a space is not a valid XML name and is refused.
    EXPECT_THROW(a.SetAttribute("bad name", "x"), std::invalid_argument);
}

TEST(Attributes, ValueIsTakenLiterally)
{
    xml::Document doc = LoadedXml("<a/>");
    xml::Node a = doc.DocumentElement();
    // SetAttribute takes no entity syntax, so "&apos;" stays six literal characters and survives a
    // write and reparse as the same text.
    a.SetAttribute("k", "it&apos;s|x");
    EXPECT_EQ(a.GetAttribute("k"), "it&apos;s|x");
    EXPECT_EQ(LoadedXml(doc.Xml()).DocumentElement().GetAttribute("k"), "it&apos;s|x");
}

// Text that XML cannot carry was written as is and made the whole document unreadable later: a
// file name with a control character or bytes that are not UTF-8 must be refused where it enters.
TEST(Attributes, TextThatXmlCannotCarryIsRefused)
{
    xml::Document doc = LoadedXml("<a/>");
    xml::Node a = doc.DocumentElement();
    // Each entry is a control character, an embedded NUL kept by the explicit length of 4, or a
    // byte sequence that is not valid UTF-8; all three ways text enters must throw.
    const std::string bad[] = {std::string("p\x01q"), std::string("n\0ul", 4), "\xff", "\xC3", "\xC0\xAF",
                               "\xED\xA0\x80", "\xEF\xBF\xBE"};
    for (const auto &text : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(a.SetAttribute("x", text), std::invalid_argument);
        EXPECT_THROW(a.SetText(text), std::invalid_argument);
        EXPECT_THROW(doc.CreateTextNode(text), std::invalid_argument);
    }
    // A comment holding "--", instruction data holding "?>" and a target spelled like "xml" in any
    // case are refused as well.
    EXPECT_THROW(doc.CreateComment("a--b"), std::invalid_argument);
    EXPECT_THROW(doc.CreateProcessingInstruction("p", "a?>b"), std::invalid_argument);
    EXPECT_THROW(doc.CreateProcessingInstruction("XmL", "version=\"1.0\""), std::invalid_argument);
    // None of the refused calls left anything in the document.
    EXPECT_EQ(doc.Xml(), "<a/>");

    // Tab, newline, carriage return, DEL and multibyte characters are allowed; to come back equal
    // from an attribute they must be written in a form that attribute-value normalization leaves
    // alone.
    const std::string good = "tab\tline\ncr\r \xF0\x9F\x8E\xAE \xE2\x82\xAC \x7f";
    a.SetAttribute("x", good);
    a.SetText(good);
    xml::Document again = LoadedXml(doc.Xml());
    EXPECT_EQ(again.DocumentElement().GetAttribute("x"), good);
    EXPECT_EQ(again.DocumentElement().Text(), good);
}

// Markup built with AppendAttributeText must read exactly as the elements it stands for.
TEST(Markup, WritesAsTheElementsItStandsFor)
{
    // The values cover plain text, an apostrophe, all the escaped characters, whitespace, "]]>",
    // multibyte UTF-8, literal entity text and the empty string.
    const std::string values[] = {"plain.exe", "it's", "a&b<c>d\"e", "tab\tline\ncr\r", "]]>", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE",
                                  "&apos;|x", ""};
    xml::Document byNodes = LoadedXml("<d/>");
    xml::Document byMarkup = LoadedXml("<d/>");
    std::string markup;
    for (const auto &value : values) {
        xml::Node f = byNodes.CreateElement("f");
        f.SetAttribute("f_name", value);
        byNodes.DocumentElement().AppendChild(f);
        markup += "<f f_name=\"";
        // AppendAttributeText escapes the value for a double-quoted attribute, so the hand-built
        // markup must parse back to the same value SetAttribute stored.
        xml::AppendAttributeText(markup, value);
        markup += "\"/>";
    }
    // AppendMarkup parses the fragment into children of the node; matching serializations show
    // both routes built the same tree.
    byMarkup.DocumentElement().AppendMarkup(markup);
    EXPECT_EQ(byMarkup.Xml(), byNodes.Xml());
    // Reparsing finds one f element per value, so no value broke the markup into more or fewer
    // elements.
    EXPECT_EQ(LoadedXml(byMarkup.Xml()).SelectNodes("//f").size(), std::size(values));

    std::string refused;
    EXPECT_THROW(xml::AppendAttributeText(refused, "p\x01q"), std::invalid_argument);
    // A null node has nowhere to put the markup, so it throws instead of dropping it.
    EXPECT_THROW(xml::Node().AppendMarkup("<f/>"), std::invalid_argument);
}

TEST(Tree, AppendInsertRemoveAndReinsert)
{
    xml::Document doc = LoadedXml("<r><a/><b/></r>");
    xml::Node root = doc.DocumentElement();
    xml::Node c = root.AppendChild(doc.CreateElement("c"));
    // InsertBefore with the first child as reference puts the new element at the front.
    root.InsertBefore(doc.CreateElement("first"), root.FirstChild());
    EXPECT_EQ(doc.Xml(), "<r><first/><a/><b/><c/></r>");

    xml::Node a = root.SelectSingleNode("a");
    ASSERT_TRUE(a);
    a.SetAttribute("x", "1");
    // RemoveChild returns the detached node with its attribute, and it can be appended back
    // anywhere.
    xml::Node removed = root.RemoveChild(a);
    EXPECT_FALSE(removed.ParentNode());
    EXPECT_EQ(doc.Xml(), "<r><first/><b/><c/></r>");
    EXPECT_EQ(removed.Xml(), "<a x=\"1\"/>");
    c.AppendChild(removed); // back into the tree, elsewhere
    EXPECT_EQ(doc.Xml(), "<r><first/><b/><c><a x=\"1\"/></c></r>");

    // ReplaceChild swaps the element "first" for a text node in the same place.
    root.ReplaceChild(doc.CreateTextNode("t"), root.FirstChild());
    EXPECT_EQ(doc.Xml(), "<r>t<b/><c><a x=\"1\"/></c></r>");
    // Adjacent text nodes stay separate nodes (no merging that would free the inserted one).
    xml::Node t2 = root.InsertBefore(doc.CreateTextNode("u"), root.SelectSingleNode("b"));
    // The children are now the texts "t" and "u", then b and c.
    EXPECT_EQ(root.ChildNodes().size(), 4u);
    // The inserted node is still the live node, so changing its text shows in the root's text as
    // "tv".
    t2.SetText("v");
    EXPECT_EQ(root.Text(), "tv");
}

TEST(Tree, RejectsCyclesAndMisplacedNodes)
{
    xml::Document doc = LoadedXml("<r><a k=\"1\"><b/></a></r>");
    xml::Node a = doc.SelectSingleNode("//a");
    xml::Node b = doc.SelectSingleNode("//b");
    // Appending an ancestor to its own descendant would make a cycle and is refused.
    EXPECT_THROW(b.AppendChild(a), std::invalid_argument);
    // An attribute as the reference node was linked into the attribute list and freed twice.
    EXPECT_THROW(a.InsertBefore(doc.CreateElement("x"), a.SelectSingleNode("@k")), std::invalid_argument);
    // Refused in turn: a node as its own child, a second root on the document, removing a
    // grandchild as if it were a child, a reference node that is not a child, and null nodes on
    // either side.
    EXPECT_THROW(a.AppendChild(a), std::invalid_argument);
    EXPECT_THROW(doc.AsNode().AppendChild(doc.CreateElement("second")), std::invalid_argument);
    EXPECT_THROW(doc.DocumentElement().RemoveChild(b), std::invalid_argument);
    EXPECT_THROW(a.InsertBefore(doc.CreateElement("x"), doc.DocumentElement()), std::invalid_argument);
    EXPECT_THROW(xml::Node().AppendChild(a), std::invalid_argument);
    EXPECT_THROW(a.AppendChild(xml::Node()), std::invalid_argument);
    // Every refusal left the tree as loaded.
    EXPECT_EQ(doc.Xml(), "<r><a k=\"1\"><b/></a></r>");
}

TEST(Tree, MoveAndCopyAcrossDocuments)
{
    // The source is held by a pointer so it can be destroyed halfway through while its moved nodes
    // are still used.
    auto source = std::make_unique<xml::Document>(LoadedXml("<s><a id=\"1\"><p v=\"x\"/></a><a id=\"2\"/></s>"));
    xml::Document target = LoadedXml("<t/>");

    // ImportNode makes a deep copy owned by the target; the originals below are appended without
    // importing and leave the source.
    xml::Node copy = target.ImportNode(source->SelectSingleNode("//a[@id='1']"), true);
    xml::Node moved = source->SelectSingleNode("//a[@id='2']");
    xml::Node inner = source->SelectSingleNode("//p");
    target.DocumentElement().AppendChild(copy);
    target.DocumentElement().AppendChild(moved);                    // moved without import
    // The parent of p is the original a with id 1, so this moves that element with p into the
    // target after the copy.
    target.DocumentElement().AppendChild(inner.ParentNode());       // the rest of a, with p
    EXPECT_EQ(source->Xml(), "<s/>");
    source.reset(); // the source document goes; the moved nodes live on in the target

    EXPECT_EQ(target.Xml(), "<t><a id=\"1\"><p v=\"x\"/></a><a id=\"2\"/><a id=\"1\"><p v=\"x\"/></a></t>");
    EXPECT_EQ(inner.OwnerDocument().Xml(), target.Xml());
    // The target holds two p elements, one in the copy and one in the moved original, and "//"
    // from a moved node searches the target.
    EXPECT_EQ(moved.SelectNodes("//p").size(), 2u); // "//" searches the new document
    inner.SetAttribute("v", "y");
    // Handles compare equal when they reach the same node, so the change through inner is found in
    // the target.
    EXPECT_EQ(target.SelectSingleNode("//p[@v='y']"), inner);
}

TEST(Tree, NodesOutliveTheirDocument)
{
    xml::Node attached;
    {
        xml::Document doc = LoadedXml("<r><a/></r>");
        // The handle outlives the document object and still reaches the tree and its owner.
        attached = doc.SelectSingleNode("//a");
    }
    EXPECT_EQ(attached.OwnerDocument().Xml(), "<r><a/></r>");

    xml::Node kept;
    xml::Node child;
    {
        xml::Document doc = LoadedXml("<r><a><b>t</b></a></r>");
        child = doc.SelectSingleNode("//b");
        // The removed subtree and a handle to its child are kept while the reload replaces the
        // tree they came from.
        kept = doc.DocumentElement().RemoveChild(doc.SelectSingleNode("//a"));
        doc.LoadXml("<other/>"); // replaces the tree that held them
    }
    EXPECT_EQ(kept.Xml(), "<a><b>t</b></a>");
    EXPECT_EQ(child.ParentNode(), kept);

    xml::Document other = LoadedXml("<o/>");
    // Appending the subtree to another document and dropping the last handle to it must leave it
    // owned by that document.
    other.DocumentElement().AppendChild(kept);
    kept = {};
    EXPECT_EQ(other.Xml(), "<o><a><b>t</b></a></o>");
    EXPECT_EQ(child.OwnerDocument().Xml(), other.Xml());
}

// A compact tree shares its names through a dictionary and keeps short texts inside the nodes:
// changing them, and moving nodes to a plain document and back, must copy rather than share.
TEST(Tree, CompactDocumentBehavesLikeAPlainOne)
{
    // The n value is longer than the short texts a compact node keeps inside itself, so both
    // storage forms are covered.
    const std::string text = "<s><a id=\"1\" n=\"a rather longer value than fits\">t<p v=\"x\"/></a><a id=\"2\"/></s>";
    auto compact = std::make_unique<xml::Document>();
    ASSERT_TRUE(compact->LoadCompactXml(text));
    EXPECT_EQ(compact->Xml(), text);
    // A compact load still refuses malformed text.
    EXPECT_FALSE(xml::Document().LoadCompactXml("<s><a></s>"));

    xml::Node first = compact->SelectSingleNode("//a[@id='1']");
    // Changing an attribute and a text in the compact tree must not change what other nodes share.
    first.SetAttribute("id", "one");
    first.FirstChild().SetText("u");
    xml::Document plain = LoadedXml("<t/>");
    // One copy and the original both go into the plain document; only the original is changed
    // afterwards.
    plain.DocumentElement().AppendChild(plain.ImportNode(first, true));
    xml::Node moved = plain.DocumentElement().AppendChild(first);
    xml::Node second = compact->DocumentElement().RemoveChild(compact->SelectSingleNode("//a[@id='2']"));
    compact.reset(); // its dictionary may go now; the plain document and the removed node stay whole
    plain.DocumentElement().AppendChild(second);
    // Only the moved node gets the short value, so the imported copy must keep the long one as the
    // expected text shows.
    moved.SetAttribute("n", "short");
    EXPECT_EQ(plain.Xml(), "<t><a id=\"one\" n=\"a rather longer value than fits\">u<p v=\"x\"/></a>"
                           "<a id=\"one\" n=\"short\">u<p v=\"x\"/></a><a id=\"2\"/></t>");

    // Moving the node back into a compact document and then replacing the plain one must leave the
    // moved node whole.
    xml::Document back;
    ASSERT_TRUE(back.LoadCompactXml("<b/>"));
    back.DocumentElement().AppendChild(moved);
    plain = xml::Document();
    EXPECT_EQ(back.Xml(), "<b><a id=\"one\" n=\"short\">u<p v=\"x\"/></a></b>");
}

// The text a document was loaded from stands for its tree only while the tree is as loaded: any
// change lets go of it, and loading the same text again gives the text's tree, never a changed one
// nor one that a node handle from before the load still reaches.
TEST(Tree, KeptTextStandsForTheTreeUntilItChanges)
{
    // The text has a declaration, whitespace and a single-quoted attribute, so its serialization
    // differs from the kept text and the two can be told apart.
    const std::string text = "<?xml version=\"1.0\"?>\n<s>\n <a id='1'>t</a>\n <a id=\"2\"/>\n</s>";
    const std::string tree = "<s><a id=\"1\">t</a><a id=\"2\"/></s>";
    xml::Document doc;
    ASSERT_TRUE(doc.LoadKeepingText(text));
    // After a load that keeps text, LoadedText gives the exact text loaded.
    ASSERT_NE(doc.LoadedText(), nullptr);
    EXPECT_EQ(*doc.LoadedText(), text);
    EXPECT_EQ(doc.Xml(), tree);

    struct Change {
        const char *what;
        std::function<void(xml::Document &)> make;
    };
    // Each change reaches the tree by a different path, and each one must release the kept text.
    const Change changes[] = {
        {"attribute set", [](xml::Document &d) { d.SelectSingleNode("//a").SetAttribute("id", "9"); }},
        {"attribute removed", [](xml::Document &d) { d.SelectSingleNode("//a").RemoveAttribute("id"); }},
        {"text set", [](xml::Document &d) { d.SelectSingleNode("//a").SetText("u"); }},
        {"child appended", [](xml::Document &d) { d.DocumentElement().AppendChild(d.CreateElement("b")); }},
        {"child removed", [](xml::Document &d) { d.DocumentElement().RemoveChild(d.SelectSingleNode("//a")); }},
        {"child replaced",
         [](xml::Document &d) { d.DocumentElement().ReplaceChild(d.CreateElement("b"), d.SelectSingleNode("//a")); }},
        {"markup appended", [](xml::Document &d) { d.DocumentElement().AppendMarkup("<m/>"); }},
        {"node moved to another document",
         [](xml::Document &d) { LoadedXml("<o/>").DocumentElement().AppendChild(d.SelectSingleNode("//a")); }},
        {"loaded from other text", [](xml::Document &d) { d.LoadCompactXml("<s/>"); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Each change starts from a fresh load of the same text.
        ASSERT_TRUE(doc.LoadKeepingText(text));
        change.make(doc);
        EXPECT_EQ(doc.LoadedText(), nullptr);
        // Loading the same text again after a change must rebuild the text's tree instead of
        // keeping the changed one.
        ASSERT_TRUE(doc.LoadKeepingText(text));
        EXPECT_EQ(doc.Xml(), tree);
        ASSERT_NE(doc.LoadedText(), nullptr);
    }

    // A handle from before a reload reaches the old tree, not the document.
    const xml::Node held = doc.SelectSingleNode("//a");
    // held reaches the tree from the load before, so removing it changes neither this document nor
    // its kept text.
    ASSERT_TRUE(doc.LoadKeepingText(text));
    held.ParentNode().RemoveChild(held);
    EXPECT_EQ(doc.Xml(), tree);
    EXPECT_NE(doc.LoadedText(), nullptr);

    // Handed out, the text stays what it was when the document loads another.
    const auto handedOut = doc.LoadedText();
    // Loading another text makes LoadedText point at the new text, while the earlier result keeps
    // the old one.
    ASSERT_TRUE(doc.LoadKeepingText("<t/>"));
    EXPECT_EQ(*handedOut, text);
    EXPECT_EQ(*doc.LoadedText(), "<t/>");

    // A failed load keeping text drops both the kept text and the root, and gives the same error
    // LoadXml gives for the same text.
    const std::string bad = "<s>\n<a></s>";
    EXPECT_FALSE(doc.LoadKeepingText(bad));
    EXPECT_EQ(doc.LoadedText(), nullptr);
    EXPECT_FALSE(doc.DocumentElement());
    xml::Document plain;
    plain.LoadXml(bad);
    EXPECT_EQ(doc.ParseError(), plain.ParseError());
}

// A node that left its place kept pointing at the namespace declaration of an element it left,
// and read freed memory once that element was gone (moved, removed, or an attribute removed;
// elements with attributes had their children skipped by libxml2's own removal helper).
TEST(Tree, NamespacesOutliveTheElementThatDeclaredThem)
{
    // Only q declares the prefix p, while x, w and e under it use it in element and attribute
    // names.
    xml::Document doc = LoadedXml("<r><q xmlns:p=\"urn:p\"><x k=\"1\"><p:n p:a=\"1\"/></x>"
                                  "<w k=\"2\"><p:m/></w><e p:b=\"2\"/></q></r>");
    xml::Node q = doc.SelectSingleNode("//q");
    xml::Node inner = doc.SelectSingleNode("//p:m");
    // Removes w with its attribute and its prefixed child, moves x to the root, then removes q;
    // each step takes a prefixed node away from the element that declared the prefix.
    q.RemoveChild(doc.SelectSingleNode("//w"));
    xml::Node attribute = doc.SelectSingleNode("//e/@p:b");
    doc.SelectSingleNode("//e").RemoveAttribute("p:b");
    doc.DocumentElement().AppendChild(doc.SelectSingleNode("//x"));
    doc.DocumentElement().RemoveChild(q);
    q = {}; // frees q and its declaration

    // With q gone, p:n carries its own declaration of the prefix, so the written document still
    // parses with p bound.
    EXPECT_EQ(doc.Xml(), "<r><x k=\"1\"><p:n xmlns:p=\"urn:p\" p:a=\"1\"/></x></r>");
    EXPECT_EQ(LoadedXml(doc.Xml()).SelectSingleNode("//p:n/@p:a").Text(), "1");
    // Handles to the removed element and the removed attribute still read their names and values.
    EXPECT_EQ(inner.NodeName(), "p:m");
    EXPECT_EQ(attribute.Xml(), "p:b=\"2\"");
    xml::Document other = LoadedXml("<o/>");
    other.DocumentElement().AppendChild(inner);
    // The removed element brings its prefix declaration into the other document.
    EXPECT_EQ(other.Xml(), "<o><p:m xmlns:p=\"urn:p\"/></o>");
}

TEST(Tree, SetTextReplacesChildrenButKeepsReferencedOnes)
{
    xml::Document doc = LoadedXml("<r><a>x<b/></a></r>");
    xml::Node b = doc.SelectSingleNode("//b");
    xml::Node a = doc.SelectSingleNode("//a");
    // SetText replaces all children with one escaped text node; b, still held by a handle, stays
    // readable but detached.
    a.SetText("new & <text>");
    EXPECT_EQ(a.Xml(), "<a>new &amp; &lt;text&gt;</a>");
    EXPECT_FALSE(b.ParentNode());
    EXPECT_EQ(b.Xml(), "<b/>");
    // An empty text leaves no children at all rather than an empty text node.
    a.SetText("");
    EXPECT_FALSE(a.HasChildNodes());
}

TEST(Tree, CloneNodeDeepAndShallow)
{
    xml::Document doc = LoadedXml("<r><a k=\"1\"><b/></a></r>");
    xml::Node a = doc.SelectSingleNode("//a");
    // A deep clone takes the children; a shallow one keeps the attributes but not the children.
    xml::Node deep = a.CloneNode(true);
    xml::Node shallow = a.CloneNode(false);
    EXPECT_EQ(deep.Xml(), "<a k=\"1\"><b/></a>");
    EXPECT_EQ(shallow.Xml(), "<a k=\"1\"/>");
    EXPECT_FALSE(deep.ParentNode());
    // The clone is independent, so changing it leaves the original's attribute as it was.
    deep.SetAttribute("k", "2");
    EXPECT_EQ(a.GetAttribute("k"), "1");
    doc.DocumentElement().AppendChild(deep);
    EXPECT_EQ(doc.Xml(), "<r><a k=\"1\"><b/></a><a k=\"2\"><b/></a></r>");

    // A copied attribute lost its prefix ("p:k" came back as "k").
    xml::Document prefixed = LoadedXml("<r xmlns:p=\"urn:p\" p:k=\"1\"/>");
    // The prefixed attribute must keep "p:k" both when cloned and when imported into a document
    // without the declaration.
    xml::Node attribute = prefixed.SelectSingleNode("/r/@p:k");
    EXPECT_EQ(attribute.CloneNode(true).Xml(), "p:k=\"1\"");
    EXPECT_EQ(doc.ImportNode(attribute, true).NodeName(), "p:k");
}

TEST(Tree, BuildsDocumentFromScratch)
{
    xml::Document doc;
    // An empty document writes as the empty string.
    EXPECT_EQ(doc.Xml(), "");
    // The instruction goes at document level before any root exists, and stays ahead of it in the
    // output.
    doc.AsNode().AppendChild(doc.CreateProcessingInstruction("xml-stylesheet", "type=\"text/xsl\" href=\"R.xslt\""));
    doc.SetDocumentElement(doc.CreateElement("kst_searchresults"));
    doc.DocumentElement().AppendChild(doc.CreateComment("c"));
    // Only "]]>" ends a CDATA section, so content starting with "<![CDATA[" is written as is.
    doc.DocumentElement().AppendChild(doc.CreateCDataSection("<![CDATA[x"));
    EXPECT_EQ(doc.Xml(), "<?xml-stylesheet type=\"text/xsl\" href=\"R.xslt\"?>\n"
                         "<kst_searchresults><!--c--><![CDATA[<![CDATA[x]]></kst_searchresults>");
    // SetDocumentElement replaces the existing root and keeps the instruction before it.
    doc.SetDocumentElement(doc.CreateElement("other"));
    EXPECT_EQ(doc.Xml(), "<?xml-stylesheet type=\"text/xsl\" href=\"R.xslt\"?>\n<other/>");
    // Reparsing the output writes the same text again.
    EXPECT_EQ(LoadedXml(doc.Xml()).Xml(), doc.Xml());
}

TEST(Node, NullNodeAnswersEmpty)
{
    // A null node answers reads with empty values but refuses writes.
    xml::Node null;
    EXPECT_FALSE(null);
    EXPECT_EQ(null.Type(), xml::NodeType::None);
    EXPECT_EQ(null.Text(), "");
    EXPECT_EQ(null.Xml(), "");
    EXPECT_TRUE(null.SelectNodes("//a").empty());
    EXPECT_FALSE(null.FirstChild());
    EXPECT_THROW(null.SetText("x"), std::invalid_argument);
    EXPECT_THROW(null.SetAttribute("a", "b"), std::invalid_argument);
}

TEST(Node, KindsNamesAndText)
{
    xml::Document doc = LoadedXml("<?pi d?><r a=\"v\">x<!--c--><![CDATA[y]]><e>z</e></r>");
    struct Case {
        xml::Node node;
        xml::NodeType type;
        const char *name;
        const char *text;
    };
    xml::Node r = doc.DocumentElement();
    // A document's or element's text joins the text, CDATA and element text below it ("x", "y",
    // "z") and leaves out comments; a comment's own text is its content.
    const Case cases[] = {
        {doc.AsNode(), xml::NodeType::Document, "#document", "xyz"},
        {doc.AsNode().FirstChild(), xml::NodeType::ProcessingInstruction, "pi", "d"},
        {r, xml::NodeType::Element, "r", "xyz"},
        {r.SelectSingleNode("@a"), xml::NodeType::Attribute, "a", "v"},
        {r.FirstChild(), xml::NodeType::Text, "#text", "x"},
        {r.FirstChild().NextSibling(), xml::NodeType::Comment, "#comment", "c"},
        {r.LastChild().PreviousSibling(), xml::NodeType::CData, "#cdata-section", "y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node.Type(), c.type);
        EXPECT_EQ(c.node.NodeName(), c.name);
        EXPECT_EQ(c.node.Text(), c.text);
    }
    // An attribute writes as name="value".
    EXPECT_EQ(r.SelectSingleNode("@a").Xml(), "a=\"v\"");
}

} // namespace
