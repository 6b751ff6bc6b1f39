/*
 * Runs the xml layer's path queries against one fixture document. Each case picks a context node,
 * calls SelectNodes and compares the result as Describe renders it, while CountNodes and
 * SelectSingleNode must agree with the list's size and first entry. Besides ordinary location
 * paths and predicates, the cases use "&&", "$lt$", "$gt$", "$not$", index() and end(). f[0]
 * selecting the first f shows that positions count from 0. Further tests cover the document versus
 * root as context, malformed patterns throwing invalid_argument, a failed load selecting nothing,
 * and removal leaving the rest of a NodeList usable.
 */
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Installed data with its search options, events and a message; keys as the name encoding writes
// them (a backslash as "|", an apostrophe as the six characters "&apos;").
constexpr const char *kFixture = R"(<kst_gamedata update_q_all="1">
  <c c_name="pc1" c_local="1" c_id="7">
    <m m_name="c:">
      <d d_name="c:|games|it&amp;apos;s">
        <f f_name="game.exe"/>
        <a a_id="12" a_manage="1" a_update_q="1" a_dupes_q="1" a_type="2">
          <v v_id="3" v_status="current"><f f_id="1" f_exists="0" f_weight="10"/><f f_id="2" f_exists="0" f_weight="0"/><f f_id="3" f_exists="1" f_weight="5"/><f f_id="4" f_exists="0" f_weight="9"/></v>
          <v v_id="4" v_status="previous"/>
          <l l_id="100"/>
          <u u_id="200" u_status="cur"><l l_id="101"/></u>
          <u u_id="201" u_status="old"/>
          <u u_id="202" u_status="any"/>
          <r r_id="9"><rs a_id="12"/></r>
        </a>
      </d>
      <d d_name="c:|apps">
        <a a_id="12" a_manage="0" a_update_q="0" a_dupes_q="1" a_type="1"><v v_id="5" v_status="current"/><u u_id="203" u_status="cur"/></a>
      </d>
    </m>
  </c>
  <c c_name="a&quot;b&amp;&amp;c|d" c_local="0" c_id="8">
    <m m_name="e:"><d d_name="e:|"><a a_id="13" a_manage="1" a_update_q="0" a_dupes_q="0"/></d></m>
  </c>
  <options>
    <s s_a_type="2" s_e_type="1" s_include="1" s_processed="0" s_soap="True" s_online="True" s_http_domain="one.test"/>
    <s s_a_type="2" s_e_type="2" s_include="0" s_processed="1" s_soap="True" s_online="False" s_http_domain="two.test"/>
    <s s_a_type="5" s_e_type="1" s_include="1" s_processed="1" s_soap="False" s_online="True"/>
  </options>
  <events><event type="1"><description>x</description></event><event type="3"/></events>
  <message>busy</message>
</kst_gamedata>)";

// The selected nodes, each as its name and its first attribute's value.
std::string Describe(const xml::NodeList &nodes)
{
    // Nodes are joined with single spaces. An empty list gives "", which is what cases that match
    // nothing expect.
    std::string text;
    for (const xml::Node &node : nodes) {
        if (!text.empty())
            text += ' ';
        text += node.NodeName();
        auto attributes = node.Attributes();
        // An attribute node renders as name=value, an element as name:first-attribute-value, and
        // an element without attributes as its bare name. For example, the first v in the fixture
        // is "v:3".
        if (node.Type() == xml::NodeType::Attribute)
            text += "=" + node.Text();
        else if (!attributes.empty())
            text += ":" + attributes.front().second;
    }
    return text;
}

struct SelectionCase {
    // Resolved with SelectSingleNode on the document, so it must match at least one node. The
    // first match is used.
    const char *context; // pattern from the document that picks the context node; "" the document
    const char *pattern;
    // The expected Describe output.
    const char *selected;
};

// A pattern starting with "//" searches the whole document even from an inner node. From the
// context a_id 13 it still finds both a_id 12 elements. Only the first attribute shows, so the
// three s rows read "s:2 s:2 s:5". &amp;apos; in the fixture parses to the text "&apos;", and the
// literal 'it&apos;s' matches it unchanged, while a literal without that text matches nothing. Of
// the s rows, only the first has both s_soap and s_online equal to True.
constexpr SelectionCase kSelections[] = {
    // Whole-document searches, from the document, the root and inner nodes alike.
    {"", "//event", "event:1 event:3"},
    {"//v[@v_id='3']", "//events", "events"},
    {"//v[@v_id='3']", "//message", "message"},
    {"//a[@a_id='13']", "//a[@a_id='12']", "a:12 a:12"},
    {"//rs", "//r[@r_id='9']", "r:9"},
    {"/kst_gamedata", "//kst_gamedata/c", "c:pc1 c:a\"b&&c|d"},
    {"/kst_gamedata", "//c", "c:pc1 c:a\"b&&c|d"},
    {"/kst_gamedata", "//a/l", "l:100"},
    {"/kst_gamedata", "//u", "u:200 u:201 u:202 u:203"},
    {"/kst_gamedata", "//a[@a_type='1']/v", "v:5"},
    {"/kst_gamedata", "//u[@u_status='cur' or @u_status='any']", "u:200 u:202 u:203"},
    {"/kst_gamedata", "//a[@a_manage='1']/u[@u_status='any' or @u_status='cur']", "u:200 u:202"},
    {"/kst_gamedata", "//u[@u_id='200']/l", "l:101"},
    {"/kst_gamedata", "//s[@s_http_domain='two.test']", "s:2"},
    {"/kst_gamedata", "//s[@s_soap='True' && @s_online='True']", "s:2"},
    {"/kst_gamedata", "//s[@s_soap='True' and @s_online='True']", "s:2"},
    // Keys in literals match as written.
    {"/kst_gamedata", "//c[@c_name='pc1']/m[@m_name='c:']/d[@d_name='c:|games|it&apos;s']/f[@f_name='game.exe']",
     "f:game.exe"},
    {"/kst_gamedata", "//c[@c_name='pc1']/m[@m_name='c:']/d[@d_name='c:|games|it&apos;s']/a[@a_id='12']", "a:12"},
    {"/kst_gamedata", "//c[@c_name='pc1']/m[@m_name='c:']/d[@d_name='c:|games|it']/a[@a_id='12']", ""},
    {"/kst_gamedata", "//c[@c_name='a\"b&&c|d']", "c:a\"b&&c|d"},
    {"/kst_gamedata", "//c[@c_name=\"a\"]", ""},
    // Relative searches stay below the context node.
    {"/kst_gamedata", ".//c[@c_local='1']", "c:pc1"},
    {"/kst_gamedata", ".//a", "a:12 a:12 a:13"},
    {"/kst_gamedata", ".//a[@a_update_q='0']", "a:12 a:13"},
    {"/kst_gamedata", ".//a[@a_update_q='1']", "a:12"},
    {"/kst_gamedata", ".//a[@a_manage='1']", "a:12 a:13"},
    {"/kst_gamedata", ".//c[@c_id='7']//a", "a:12 a:12"},
    {"/kst_gamedata", ".//c[@c_name='pc1']//d[@d_name='c:|apps']/a[@a_id='12']", "a:12"},
    {"/kst_gamedata", ".//l[@l_id='101']", "l:101"},
    {"/kst_gamedata", ".//u[@u_id='203']", "u:203"},
    {"/kst_gamedata", ".//d", "d:c:|games|it&apos;s d:c:|apps d:e:|"},
    {"", ".//s[@s_include='1']", "s:2 s:5"},
    {"", ".//s[@s_processed='0']", "s:2"},
    {"", ".//s[@s_a_type='2' && @s_e_type='2']", "s:2"},
    {"", ".//s[@s_a_type='5']", "s:5"},
    {"//c[@c_id='7']", ".//a[@a_dupes_q='1']", "a:12 a:12"},
    {"//c[@c_id='7']", ".//a[@a_id='12' && @a_dupes_q='1']", "a:12 a:12"},
    {"//c[@c_id='8']", ".//a[@a_id='12' && @a_dupes_q='1']", ""},
    {"//a[@a_type='2']", ".//rs", "rs:12"},
    {"//a[@a_type='2']", ".//r", "r:9"},
    {"//c[@c_id='7']", "./m", "m:c:"},
    {"//m[@m_name='c:']", "./d", "d:c:|games|it&apos;s d:c:|apps"},
    {"//m[@m_name='c:']", "./d[@d_name='c:|apps']", "d:c:|apps"},
    {"//c[@c_id='7']", "./m[@m_name='c:']", "m:c:"},
    {"//d[@d_name='c:|apps']", "./a", "a:12"},
    {"//d[@d_name='c:|apps']", "./a[@a_id='12']", "a:12"},
    {"//a[@a_type='2']", "./v", "v:3 v:4"},
    {"//a[@a_type='2']", "./v[@v_id='3' && @v_status='current']", "v:3"},
    {"//a[@a_type='2']", "./v[@v_id='4' && @v_status='current']", ""},
    {"//a[@a_type='2']", "./l", "l:100"},
    {"//a[@a_type='2']", "./u", "u:200 u:201 u:202"},
    {"//v[@v_id='3']", "./f", "f:1 f:2 f:3 f:4"},
    {"//v[@v_id='3']", "./f[@f_id='3']", "f:3"},
    // "&&" is and; ">" against a quoted literal compares numbers (10 and 9 are both above 0).
    {"//v[@v_id='3']", "./f[@f_exists='0' && @f_weight>'0']", "f:1 f:4"},
    {"/kst_gamedata/options", "s", "s:2 s:2 s:5"},
    // More of the grammar.
    {"//v[@v_id='3']", "..", "a:12"},
    {"//v[@v_id='3']", "f[0]", "f:1"},
    {"//v[@v_id='3']", "f[end()]", "f:4"},
    {"//v[@v_id='3']", "f[index() $lt$ 2]", "f:1 f:2"},
    {"//v[@v_id='3']", "f[1]/@f_weight", "f_weight=0"},
    {"//v[@v_id='3']", "f[$not$ @f_weight $gt$ 5]", "f:2 f:3"},
    {"//v[@v_id='3']", "f[@f_id != '1' && @f_exists = '0']", "f:2 f:4"},
};

TEST(Select, EveryQueryFormFindsWhatItShould)
{
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(kFixture)) << doc.ParseError();
    for (const auto &c : kSelections) {
        SCOPED_TRACE(std::string(c.context) + " -> " + c.pattern);
        // An empty context string means the document node itself rather than its root element.
        xml::Node context = *c.context ? doc.SelectSingleNode(c.context) : doc.AsNode();
        ASSERT_TRUE(context);
        xml::NodeList nodes = context.SelectNodes(c.pattern);
        EXPECT_EQ(Describe(nodes), c.selected);
        // CountNodes must count exactly what SelectNodes returns, including 0.
        EXPECT_EQ(context.CountNodes(c.pattern), nodes.size());
        xml::Node first = context.SelectSingleNode(c.pattern);
        // SelectSingleNode must give the list's first entry, or a null Node when nothing matches.
        EXPECT_EQ(first, nodes.empty() ? xml::Node() : nodes.front());
    }
}

TEST(Select, DocumentAndRootAnswerAlike)
{
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(kFixture));
    // A "//" search returns the same nodes whether it starts at the document or at the root
    // element.
    EXPECT_EQ(Describe(doc.SelectNodes("//a")), Describe(doc.DocumentElement().SelectNodes("//a")));
    // From the document node, a relative path first steps through the root element by name.
    EXPECT_EQ(Describe(doc.SelectNodes("kst_gamedata/c")), "c:pc1 c:a\"b&&c|d");
    // "/" selects the document node itself, not the root element.
    EXPECT_EQ(doc.SelectSingleNode("/").Type(), xml::NodeType::Document);
}

TEST(Select, BadPatternThrowsAndEmptyDocumentSelectsNothing)
{
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(kFixture));
    // An unclosed predicate, and a pattern ending in "&", must throw from each entry point,
    // SelectNodes, SelectSingleNode and CountNodes alike, rather than select nothing.
    EXPECT_THROW(doc.SelectNodes("//a[@a_id='1'"), std::invalid_argument);
    EXPECT_THROW(doc.DocumentElement().SelectSingleNode("a &"), std::invalid_argument);
    EXPECT_THROW(doc.DocumentElement().CountNodes("a &"), std::invalid_argument);

    xml::Document empty;
    // A failed load leaves no document element. Selections on the document and on the null node
    // from DocumentElement must then give empty results and 0 without throwing.
    EXPECT_FALSE(empty.LoadXml("<broken"));
    EXPECT_TRUE(empty.SelectNodes("//c").empty());
    EXPECT_FALSE(empty.SelectSingleNode("//c"));
    EXPECT_FALSE(empty.DocumentElement().SelectSingleNode("//c"));
    EXPECT_EQ(empty.DocumentElement().CountNodes("//c"), 0u);
}

TEST(Select, RemovingSelectedNodesKeepsTheRestOfTheListValid)
{
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(kFixture));
    // Remove an ancestor first, then its descendants that the list still holds.
    xml::NodeList nodes = doc.SelectNodes("//m | //a | //v");
    for (xml::Node &node : nodes) {
        // Each node is removed from whatever parent it has at that moment. Nodes without a parent
        // are skipped.
        if (xml::Node parent = node.ParentNode())
            parent.RemoveChild(node);
    }
    EXPECT_TRUE(doc.SelectNodes("//a").empty());
    // The last handle is a v that is no longer in the document. Selecting from it must still work,
    // and it has no element children.
    EXPECT_EQ(Describe(nodes.back().SelectNodes("./*")), "");
    // Releasing the handles before the next query shows the document stays consistent once the
    // detached nodes are dropped.
    nodes.clear();
    // Only m and the nodes below it were removed, so both c elements remain.
    EXPECT_EQ(Describe(doc.SelectNodes("//c")), "c:pc1 c:a\"b&&c|d");
}

} // namespace
