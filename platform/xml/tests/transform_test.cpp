#include "xml/xml.h"

#include "testsupport/tempdir.h"
#include "testsupport/xmltext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using testsupport::LoadedXml;

const std::string kData = "<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?>"
                          "<kst_gamedata><a a_name=\"Caf\xC3\xA9 &amp; Co\"/><a a_name=\"Two\"/></kst_gamedata>";

std::string Sheet(const std::string &output, const std::string &body)
{
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + output +
           "<xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
}

TEST(Transform, WritesOutputAsTheSheetSays)
{
    xml::Document data = LoadedXml(kData);
    const std::string list = "<xsl:for-each select=\"//a\"><li><xsl:value-of select=\"@a_name\"/></li></xsl:for-each>";

    std::string html = data.TransformNode(LoadedXml(Sheet("<xsl:output method=\"html\"/>", "<html><body><ul>" + list +
                                                                                           "</ul></body></html>")));
    EXPECT_NE(html.find("<li>Caf\xC3\xA9 &amp; Co</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("<li>Two</li>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<?xml"), std::string::npos);

    std::string text = data.TransformNode(LoadedXml(Sheet("<xsl:output method=\"text\" encoding=\"UTF-8\"/>",
                                                       "<xsl:value-of select=\"count(//a)\"/>")));
    EXPECT_EQ(text, "2");

    std::string xmlOut = data.TransformNode(
        LoadedXml(Sheet("<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>", "<r>" + list + "</r>")));
    EXPECT_EQ(xmlOut, "<r><li>Caf\xC3\xA9 &amp; Co</li><li>Two</li></r>\n");
}

TEST(Transform, LeavesTheSourceUsable)
{
    // libxslt stamps elements with their document order; the source must not keep those stamps,
    // or selections after a move come back in the old order.
    xml::Document data = LoadedXml(kData);
    data.TransformNode(LoadedXml(Sheet("", "<r/>")));
    xml::Node root = data.DocumentElement();
    root.InsertBefore(root.LastChild(), root.FirstChild());
    xml::NodeList all = data.SelectNodes("//a");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].GetAttribute("a_name"), "Two");
    EXPECT_EQ(data.Xml().find("<?xml-stylesheet"), 0u);
}

TEST(Transform, IncludesResolveAgainstTheSheetFile)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path folder = temp.Path();
    std::ofstream(folder / "part.xslt") << "<xsl:stylesheet version=\"1.0\" "
                                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                           "<xsl:template name=\"n\">included</xsl:template></xsl:stylesheet>";
    std::ofstream(folder / "main.xslt") << "<xsl:stylesheet version=\"1.0\" "
                                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                           "<xsl:include href=\"part.xslt\"/><xsl:output method=\"text\"/>"
                                           "<xsl:template match=\"/\"><xsl:call-template name=\"n\"/>"
                                           "</xsl:template></xsl:stylesheet>";
    xml::Document sheet;
    ASSERT_TRUE(sheet.Load((folder / "main.xslt").string())) << sheet.ParseError();
    EXPECT_EQ(LoadedXml(kData).TransformNode(sheet), "included");
}

TEST(Transform, SheetCannotWriteFiles)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path target = temp / "written.txt";
    const std::string sheet =
        "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><xsl:document href=\"" + target.string() + "\">secret</xsl:document>"
        "</xsl:template></xsl:stylesheet>";
    EXPECT_THROW(LoadedXml(kData).TransformNode(LoadedXml(sheet)), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Transform, BadSheetsGiveAnError)
{
    xml::Document data = LoadedXml(kData);
    const std::string bad[] = {
        "<not-a-sheet/>",
        Sheet("", "<xsl:value-of select=\"//a[\"/>"),
        Sheet("", "<xsl:message terminate=\"yes\">stop</xsl:message>"),
        Sheet("", "<xsl:value-of select=\"no-such-function()\"/>"),
    };
    for (const auto &text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(data.TransformNode(LoadedXml(text)), std::runtime_error);
    }
    EXPECT_THROW(data.TransformNode(xml::Document()), std::runtime_error);
    try {
        data.TransformNode(LoadedXml(bad[2]));
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("stop"), std::string::npos) << error.what();
    }
}

} // namespace
