/*
 * Tests XSLT through two entry points. Document::TransformNode runs a loaded sheet over a loaded
 * document and returns the output, or throws runtime_error. xml::TransformFile reads both from
 * paths, passes the output in pieces to a callback that returns whether to go on, and returns an
 * error text that is empty on success. The tests cover output methods, a source tree left usable,
 * includes resolved beside the sheet file, sheets that cannot write files, error texts, the two
 * entry points agreeing, refusal of files that are not plain files at each path, and errors kept
 * apart across threads.
 */
#include "xml/transform.h"
#include "xml/xml.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"
#include "testsupport/xmltext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testsupport::LoadedXml;

// A processing instruction comes before the root, and one attribute holds non-ASCII bytes and an
// escaped ampersand. Outputs therefore show how encoding and escaping come through.
const std::string kData = "<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?>"
                          "<kst_gamedata><a a_name=\"Caf\xC3\xA9 &amp; Co\"/><a a_name=\"Two\"/></kst_gamedata>";

std::string Sheet(const std::string &output, const std::string &body)
{
    // An XSLT 1.0 sheet with the given output element, which may be empty, and one template
    // matching the document node.
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + output +
           "<xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
}

TEST(Transform, WritesOutputAsTheSheetSays)
{
    xml::Document data = LoadedXml(kData);
    const std::string list = "<xsl:for-each select=\"//a\"><li><xsl:value-of select=\"@a_name\"/></li></xsl:for-each>";

    std::string html = data.TransformNode(LoadedXml(Sheet("<xsl:output method=\"html\"/>", "<html><body><ul>" + list +
                                                                                           "</ul></body></html>")));
    // The html method escapes the ampersand again in text and writes no XML declaration.
    EXPECT_NE(html.find("<li>Caf\xC3\xA9 &amp; Co</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("<li>Two</li>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<?xml"), std::string::npos);

    std::string text = data.TransformNode(LoadedXml(Sheet("<xsl:output method=\"text\" encoding=\"UTF-8\"/>",
                                                       "<xsl:value-of select=\"count(//a)\"/>")));
    EXPECT_EQ(text, "2");

    std::string xmlOut = data.TransformNode(
        LoadedXml(Sheet("<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>", "<r>" + list + "</r>")));
    // The xml method, with the declaration left out, ends its output with a newline.
    EXPECT_EQ(xmlOut, "<r><li>Caf\xC3\xA9 &amp; Co</li><li>Two</li></r>\n");
}

TEST(Transform, LeavesTheSourceUsable)
{
    // libxslt stamps elements with their document order; the source must not keep those stamps,
    // or selections after a move come back in the old order.
    xml::Document data = LoadedXml(kData);
    data.TransformNode(LoadedXml(Sheet("", "<r/>")));
    xml::Node root = data.DocumentElement();
    // Moves the second a before the first. The selection that follows must then report them in the
    // new order.
    root.InsertBefore(root.LastChild(), root.FirstChild());
    xml::NodeList all = data.SelectNodes("//a");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].GetAttribute("a_name"), "Two");
    // The processing instruction still opens the serialized source, so the transform neither
    // removed nor moved it.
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
    // Loading by path gives the sheet its location, and href "part.xslt" resolves against that
    // folder.
    ASSERT_TRUE(sheet.Load((folder / "main.xslt").string())) << sheet.ParseError();
    EXPECT_EQ(LoadedXml(kData).TransformNode(sheet), "included");
}

TEST(Transform, SheetCannotWriteFiles)
{
    const testsupport::TempDir temp("xml");
    const std::filesystem::path target = temp / "written.txt";
    // xsl:document needs version 1.1 and would write secret to the target path. The transform must
    // throw instead, and the file must not exist afterwards.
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
    // A root that is not a stylesheet, an unterminated predicate, an xsl:message that terminates,
    // and an unknown function.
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
    // A Document that never loaded anything is refused as a sheet with the same exception type.
    EXPECT_THROW(data.TransformNode(xml::Document()), std::runtime_error);
    try {
        data.TransformNode(LoadedXml(bad[2]));
    } catch (const std::runtime_error &error) {
        // The terminating message's own text must reach the exception.
        EXPECT_NE(std::string(error.what()).find("stop"), std::string::npos) << error.what();
    }
}

} // namespace

// A transformation from files, as the data views run it off the window's thread.
class TransformFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &text)
    {
        // Writes in binary so that the bytes land exactly as given, and returns the full path for
        // TransformFile.
        const std::string path = (std::filesystem::path(m_temp.Path()) / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The output and the error of one transformation, the pieces joined.
    std::pair<std::string, std::string> Run(const std::string &data, const std::string &sheet)
    {
        std::string output;
        // The callback appends each piece and returns true so the writing goes on. The pair is the
        // joined output and the error text.
        std::string error = xml::TransformFile(data, sheet, [&](std::string_view piece) {
            output += piece;
            return true;
        });
        return {output, error};
    }

    // Each test gets its own temporary folder, so file names may repeat between tests.
    testsupport::TempDir m_temp{"xml"};
};

TEST_F(TransformFileTest, WritesWhatTransformNodeWrites)
{
    const std::string list = "<xsl:for-each select=\"//a\"><li><xsl:value-of select=\"@a_name\"/></li></xsl:for-each>";
    // A long enough document that the output comes in many pieces.
    std::string many = "<kst_gamedata>";
    // 3000 entries whose attribute values hold backslashes and non-ASCII bytes make output large
    // enough to arrive in many pieces.
    for (int i = 0; i < 3000; ++i)
        many += "<d d_text=\"\\Games\\" + std::to_string(i) + "\\\"><a a_name=\"Caf\xC3\xA9 " + std::to_string(i) +
                "\">text " + std::to_string(i) + "</a></d>";
    many += "</kst_gamedata>";
    const std::string sheets[] = {
        Sheet("<xsl:output method=\"html\"/>", "<html><body><ul>" + list + "</ul></body></html>"),
        Sheet("<xsl:output method=\"text\" encoding=\"UTF-8\"/>", "<xsl:value-of select=\"count(//a)\"/>"),
        Sheet("<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>", "<r>" + list + "</r>"),
        // Copies of the source's own nodes outlive the source, which goes before the output is written.
        Sheet("<xsl:output method=\"xml\"/>", "<r><xsl:copy-of select=\"//d\"/></r>"),
    };
    for (const std::string &data : {kData, many}) {
        // data.xml is written once for each data text, and sheet.xslt is rewritten for each sheet.
        const std::string dataFile = Write("data.xml", data);
        for (const std::string &sheet : sheets) {
            SCOPED_TRACE(sheet);
            const auto [output, error] = Run(dataFile, Write("sheet.xslt", sheet));
            EXPECT_EQ(error, "");
            // The joined pieces must equal TransformNode's string for the same texts byte for
            // byte, and the copy-of sheet must survive the source going first.
            EXPECT_EQ(output, LoadedXml(data).TransformNode(LoadedXml(sheet)));
        }
    }
}

TEST_F(TransformFileTest, FailuresSayWhatFailed)
{
    const std::string goodSheet = Write("good.xslt", Sheet("<xsl:output method=\"text\"/>", "ok"));
    const std::string goodData = Write("good.xml", kData);
    const struct {
        std::string data;
        std::string sheet;
        // A substring that the error must contain.
        const char *error;
    } cases[] = {
        {m_temp.Path() + "/missing.xml", goodSheet, "cannot be read"},
        {m_temp.Path(), goodSheet, "cannot be read"}, // a folder
        {Write("cut.xml", "<kst_gamedata><a>"), goodSheet, "is not well-formed"},
        {goodData, m_temp.Path() + "/missing.xslt", "cannot be read"},
        {goodData, Write("bad.xslt", "<not-a-sheet/>"), "is not valid"},
        {goodData, Write("stop.xslt", Sheet("", "<xsl:message terminate=\"yes\">stop here</xsl:message>")),
         "stop here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data + " " + c.sheet);
        const auto [output, error] = Run(c.data, c.sheet);
        // Only a substring is checked, so the path and the rest of the wording may vary.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The taker may stop the writing.
    EXPECT_NE(xml::TransformFile(goodData, goodSheet, [](std::string_view) { return false; }).find("stopped"),
              std::string::npos);
}

// What another program or the user put at the name of a file a view reads (the data, its sheet, a
// sheet that sheet includes) fails that view at once and says so: it is never waited on (a named
// pipe waits for a writer), never read through a link, never read without end (a device). Each view
// runs in a child with a deadline, so that a wait fails its row.
enum class ViewFile { Data, Sheet, IncludedSheet };
struct ViewFileCase {
    ViewFile file;
    testsupport::NotPlain kind;
};
std::string ViewFileName(const ViewFileCase &c)
{
    // Indexed by the ViewFile value, so the order here must follow the enum's order.
    static const char *names[] = {"data", "sheet", "included_sheet"};
    // For example "sheet_as_" followed by NotPlainName of the kind. These are also the test-case
    // names.
    return std::string(names[static_cast<int>(c.file)]) + "_as_" + NotPlainName(c.kind);
}
// Lets gtest print a parameter by that name instead of by its bytes.
void PrintTo(const ViewFileCase &c, std::ostream *os) { *os << ViewFileName(c); }

class NotPlainViewFile : public TransformFileTest, public ::testing::WithParamInterface<ViewFileCase> {};

TEST_P(NotPlainViewFile, FailsTheViewAtOnce)
{
    const ViewFileCase &c = GetParam();
    const std::string data = Write("data.xml", kData);
    const std::string part = Write("part.xslt", "<xsl:stylesheet version=\"1.0\" "
                                                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                "<xsl:template name=\"n\">included</xsl:template></xsl:stylesheet>");
    const std::string sheet = Write("main.xslt", "<xsl:stylesheet version=\"1.0\" "
                                                 "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                 "<xsl:include href=\"part.xslt\"/><xsl:output method=\"text\"/>"
                                                 "<xsl:template match=\"/\"><xsl:call-template name=\"n\"/>"
                                                 "</xsl:template></xsl:stylesheet>");
    // A first run with all three files plain must give "included" and no error. Any failure after
    // this comes from the file that was replaced.
    ASSERT_EQ(Run(data, sheet), std::make_pair(std::string("included"), std::string()));
    const std::string &at = c.file == ViewFile::Data ? data : c.file == ViewFile::Sheet ? sheet : part;
    // The file's current contents, passed to PlantNotPlain along with the kind.
    const std::string was = testsupport::TempDir::ReadFile(at);
    if (!testsupport::PlantNotPlain(c.kind, at, was))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(c.kind);
    // The run happens in a child with a deadline. said is empty when the deadline passed, which
    // counts as the view having waited.
    const auto said = testsupport::InChildWithin([&] {
        const auto [output, error] = Run(data, sheet);
        return output + "|" + error;
    });
    ASSERT_TRUE(said) << "the view waited on it";
    // Output must be empty, so the result starts straight with the "|" separator.
    EXPECT_TRUE(said->starts_with("|")) << *said;
    const std::string why = c.kind == testsupport::NotPlain::Link ? "It is a link"
                                                                    : "It is not a plain file";
    // The file by its name, and what it is: "the data "…" cannot be read: It is a link".
    const std::string what = c.file == ViewFile::Data ? "|the data " : c.file == ViewFile::Sheet ? "|the style sheet " : "";
    EXPECT_NE(said->find(what + "\"" + at + "\" cannot be read: " + why), std::string::npos) << *said;
}

// One case for each of the three files combined with each kind in kNotPlain.
INSTANTIATE_TEST_SUITE_P(TransformFile, NotPlainViewFile, ::testing::ValuesIn([] {
                             std::vector<ViewFileCase> cases;
                             for (const ViewFile file : {ViewFile::Data, ViewFile::Sheet, ViewFile::IncludedSheet})
                                 for (const testsupport::NotPlain kind : testsupport::kNotPlain)
                                     cases.push_back({file, kind});
                             return cases;
                         }()),
                         [](const auto &info) { return ViewFileName(info.param); });

// Transformations on several threads at once each get their own output and their own messages.
TEST_F(TransformFileTest, ThreadsTakeTurnsWithTheirOwnDocuments)
{
    const std::string count =
        Write("count.xslt", Sheet("<xsl:output method=\"text\"/>", "<xsl:value-of select=\"count(//a)\"/>"));
    // A sheet that does not compile: the processor reports that on its one channel for the process.
    const std::string failing = Write("fail.xslt", Sheet("", "<xsl:value-of select=\"thread[\"/>"));
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        std::string data = "<r>";
        // File i holds i*50+1 a elements, since a runs from 0 to i*50 inclusive. For example, file
        // 2 holds 101.
        for (int a = 0; a <= i * 50; ++a)
            data += "<a/>";
        files.push_back(Write("data" + std::to_string(i) + ".xml", data + "</r>"));
    }
    // The first half holds each thread's count output and the second half its error. Each thread
    // writes only its own two slots.
    std::vector<std::string> results(files.size() * 2);
    {
        // The jthreads join when this block ends, so the results are read only after every thread
        // has finished.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < files.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round) {
                    results[i] = Run(files[i], count).first;
                    results[files.size() + i] = Run(files[i], failing).second;
                }
            });
        // Meanwhile the main thread runs a failing sheet of its own, whose message names "main[".
        for (int round = 0; round < 20; ++round)
            EXPECT_THROW(LoadedXml(kData).TransformNode(LoadedXml(Sheet("", "<xsl:value-of select=\"main[\"/>"))),
                         std::runtime_error);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(results[i], std::to_string(i * 50 + 1));
        // Each thread's error names its own pattern "thread[" and none of the main thread's, so
        // messages were not crossed between threads.
        EXPECT_NE(results[files.size() + i].find("thread["), std::string::npos) << results[files.size() + i];
        EXPECT_EQ(results[files.size() + i].find("main["), std::string::npos) << results[files.size() + i];
    }
}
