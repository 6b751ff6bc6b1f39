// The view templates over fixture data: the links and values each view must carry, read from the
// parsed HTML, and the safety of data values.
#include "browser/dataview.h"
#include "main/viewlink.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadFixture(const std::string &name)
{
    std::ifstream in(std::string(KESTRUNE_BROWSER_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The data text with its header naming another template.
std::string WithTemplate(const std::string &data, const std::string &sheet)
{
    const size_t end = data.find("?>");
    return "<?xml-stylesheet type=\"text/xsl\" href=\"" + sheet + "\"?>" + data.substr(end + 2);
}

// The data text rendered as the pane renders it: a data file (in a folder of its own) with the
// shipped views.
struct Rendered {
    std::string html;
    std::string error;
};

Rendered Render(const std::string &dataText)
{
    const testsupport::TempDir folder("views");
    const std::string file = folder.Path() + "/gamedata.xml";
    std::ofstream(file, std::ios::binary) << dataText;
    const browser::RenderedView view = browser::RenderDataFile(file, KESTRUNE_VIEWS_DIR);
    return {view.html.Whole(), view.error};
}

// A parsed page and the queries the tests make of it.
class Html {
public:
    explicit Html(const std::string &text)
        : m_doc(htmlReadMemory(text.data(), int(text.size()), "view.html", "UTF-8",
                               HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
                xmlFreeDoc)
    {
    }
    bool Parsed() const { return m_doc != nullptr; }

    std::vector<std::string> Values(const char *xpath) const
    {
        std::vector<std::string> values;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(m_doc.get()),
                                                                                 xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath), context.get()), xmlXPathFreeObject);
        if (result == nullptr || result->nodesetval == nullptr)
            return values;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar *content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            values.emplace_back(content != nullptr ? reinterpret_cast<const char *>(content) : "");
            xmlFree(content);
        }
        return values;
    }
    std::string Text() const
    {
        std::string all;
        for (const std::string &text : Values("//body//text()"))
            all += text;
        return all;
    }

private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> m_doc;
};

struct ViewCase {
    const char *sheet;
    const char *fixture;
    std::vector<std::string> links;     // must be there
    std::vector<std::string> notLinks;  // must not
    std::vector<std::string> texts;     // must be shown
};

class DataViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DataViews, CarryTheirLinksAndValues)
{
    const ViewCase &c = GetParam();
    const Rendered rendered = Render(WithTemplate(ReadFixture(c.fixture), c.sheet));
    ASSERT_EQ(rendered.error, "");
    const Html page(rendered.html);
    ASSERT_TRUE(page.Parsed());
    const std::vector<std::string> hrefs = page.Values("//a/@href");
    for (const std::string &link : c.links)
        EXPECT_THAT(hrefs, Contains(link));
    for (const std::string &link : c.notLinks)
        EXPECT_THAT(hrefs, Not(Contains(link)));
    const std::string text = page.Text();
    for (const std::string &value : c.texts)
        EXPECT_THAT(text, HasSubstr(value));

    // Every link is a well-formed view link of an action the window knows; nothing runs script.
    const std::set<std::string> actions{"install", "1", "download", "10", "web"};
    for (const std::string &href : hrefs) {
        SCOPED_TRACE(href);
        const auto link = Kestrune::ParseViewLink(href);
        ASSERT_TRUE(link.has_value());
        EXPECT_TRUE(actions.contains(link->action));
    }
    EXPECT_TRUE(page.Values("//script").empty());
    EXPECT_TRUE(page.Values("//@*[starts-with(name(), 'on')]").empty());
    EXPECT_THAT(page.Values("//meta[@http-equiv='Content-Security-Policy']/@content"),
                Contains(HasSubstr("default-src 'none'")));
}

const ViewCase kViewCases[] = {
    {"MyGames.xslt", "gamedata.xml",
     {"about:blank//install/x4111x", "about:blank//1/x4112x", "about:blank//1/x4113x", "about:blank//install/x4121x",
      "about:blank//1/x4122x", "about:blank//10/x4112x", "about:blank//10/x4101x", "about:blank//web/x4101x",
      "about:blank//download/x4101x"},
     {"about:blank//install/x4131x"},
     {"Frostbound", "1.0 (EU)", "exact match", "12.4 MB", "46.0 MB", "Mirror A", "Mirror B", "Applies", "Brass Lanterns",
      "Up to date", "Unknown Version", "75% match", "\\home\\alice\\Games\\Frostbound\\", "ALICE-PC"}},
    {"VMCGames.xslt", "gamedata.xml",
     {"about:blank//install/x4111x", "about:blank//install/x4131x", "about:blank//1/x4112x", "about:blank//10/x4101x",
      "about:blank//web/x4101x"},
     {},
     {"Version Management Console", "Frostbound", "1.0 (EU)", "Earlier version", "asks on duplicates",
      "no update check", "managed", "2 of 3", "3.1 MB"}},
    {"MyDrivers.xslt", "driverdata.xml",
     {"about:blank//install/x9011x", "about:blank//1/x9012x", "about:blank//10/x9001x", "about:blank//web/x9001x"},
     {},
     {"Radeon RX 6600 (amdgpu)", "23.20", "Stability in games", "Your version", "Newer version", "9 / 10", "310 MB",
      "Vendor"}},
    {"VMCDrivers.xslt", "driverdata.xml",
     {"about:blank//install/x9011x", "about:blank//1/x9012x"},
     {},
     {"Version Management Console", "Drivers", "Radeon RX 6600 (amdgpu)", "Stability in games", "Your version"}},
    {"Results.xslt", "results.xml", {}, {}, {"Search Results", "Frostbound", "Multiple Matches", "DirectX API", "None found"}},
};
INSTANTIATE_TEST_SUITE_P(Views, DataViews, ::testing::ValuesIn(kViewCases),
                         [](const auto &info) { return std::filesystem::path(info.param.sheet).stem().string(); });

// A data value is always text: a game named with markup shows that markup, and no element of it
// reaches the page.
TEST(DataViewsSafety, MarkupInDataIsShownAsText)
{
    for (const char *sheet : {"MyGames.xslt", "VMCGames.xslt"}) {
        SCOPED_TRACE(sheet);
        const Rendered rendered = Render(WithTemplate(ReadFixture("gamedata.xml"), sheet));
        ASSERT_EQ(rendered.error, "");
        const Html page(rendered.html);
        EXPECT_TRUE(page.Values("//script").empty());
        EXPECT_THAT(page.Text(), HasSubstr("Cinder Keep <script>alert(1)</script>"));
    }
}

// Every view: a name carrying a link, a script and a handler is shown as those characters, and none
// of them becomes part of the page.
TEST(DataViewsSafety, MarkupInANameIsTextInEveryView)
{
    const std::string hostile = R"(Pwn <a href="about:blank//install/666">x</a><script>alert(1)</script><img src=x onerror=alert(2)>)";
    const std::string escaped = "Pwn &lt;a href=&quot;about:blank//install/666&quot;&gt;x&lt;/a&gt;&lt;script&gt;alert(1)"
                                "&lt;/script&gt;&lt;img src=x onerror=alert(2)&gt;";
    const struct {
        const char *sheet;
        const char *fixture;
        const char *name; // the plain name the fixture gives, replaced by the hostile one
    } cases[] = {
        {"MyGames.xslt", "gamedata.xml", "Frostbound"},
        {"VMCGames.xslt", "gamedata.xml", "Frostbound"},
        {"MyDrivers.xslt", "driverdata.xml", "Radeon RX 6600 (amdgpu)"},
        {"VMCDrivers.xslt", "driverdata.xml", "Radeon RX 6600 (amdgpu)"},
        {"Results.xslt", "results.xml", "Frostbound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheet);
        std::string data = ReadFixture(c.fixture);
        const std::string plain = std::string("a_name=\"") + c.name + "\"";
        const size_t at = data.find(plain);
        ASSERT_NE(at, std::string::npos);
        data.replace(at, plain.size(), "a_name=\"" + escaped + "\"");

        const Rendered rendered = Render(WithTemplate(data, c.sheet));
        ASSERT_EQ(rendered.error, "");
        const Html page(rendered.html);
        ASSERT_TRUE(page.Parsed());
        EXPECT_THAT(page.Text(), HasSubstr(hostile));
        EXPECT_THAT(page.Values("//a/@href"), Not(Contains("about:blank//install/666")));
        EXPECT_TRUE(page.Values("//script").empty());
        EXPECT_TRUE(page.Values("//img").empty());
        EXPECT_TRUE(page.Values("//@*[starts-with(name(), 'on')]").empty());
    }
}

TEST(DataViewsSafety, EmptyStoresSayWhatToDo)
{
    const Rendered games = Render("<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?><kst_gamedata/>");
    ASSERT_EQ(games.error, "");
    EXPECT_THAT(Html(games.html).Text(), HasSubstr("No games found yet"));
}

TEST(StyleSheetHref, ReadsTheHeader)
{
    const struct {
        const char *data;
        std::optional<std::string> href;
    } cases[] = {
        {"<?xml-stylesheet type=\"text/xsl\" href=\"C:\\Data\\VMCGames.xslt\"?><kst_gamedata/>", "C:\\Data\\VMCGames.xslt"},
        {"<?xml-stylesheet href='MyGames.xslt' type='text/xsl'?>\n<kst_gamedata/>", "MyGames.xslt"},
        {"<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"a.xslt\"?><r/>", "a.xslt"},
        {"<kst_gamedata/>", std::nullopt},
        {"<r/><?xml-stylesheet type=\"text/xsl\" href=\"late.xslt\"?>", std::nullopt},
        {"<?xml-stylesheet type=\"text/xsl\" xhref=\"a.xslt\"?><r/>", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(browser::StyleSheetHref(c.data), c.href);
    }
}

TEST(RenderDataFile, FailsClearly)
{
    const struct {
        const char *data;
        const char *error;
    } cases[] = {
        {"<kst_gamedata/>", "names no view template"},
        {"<?xml-stylesheet type=\"text/xsl\" href=\"Missing.xslt\"?><kst_gamedata/>", "cannot be read"},
        // Only the file name counts: a header cannot reach a template outside the views' folder.
        {"<?xml-stylesheet type=\"text/xsl\" href=\"/etc/../etc/passwd\"?><kst_gamedata/>", "cannot be read"},
        {"<?xml-stylesheet type=\"text/xsl\" href=\"..\"?><kst_gamedata/>", "names no view template"},
        {"<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?><kst_gamedata>", "is not well-formed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const Rendered rendered = Render(c.data);
        EXPECT_THAT(rendered.error, HasSubstr(c.error));
        EXPECT_EQ(rendered.html, "");
    }
}

// What another program or the user put at the name of a data file, or of a picture a page names,
// is refused at once: never waited on (a named pipe waits for a writer), never read through a link
// at its name, never read without end. Each read runs in a child with a deadline, so that a wait
// fails its row.
class NotPlainForAView : public ::testing::TestWithParam<testsupport::NotPlain> {};

TEST_P(NotPlainForAView, IsRefusedAtOnce)
{
    const testsupport::TempDir folder("views");
    const std::string data = folder.Path() + "/gamedata.xml";
    const std::string picture = folder.Path() + "/images/offline.gif";
    const std::string text = "<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?><kst_gamedata/>";
    folder.Write("gamedata.xml", text);
    folder.Write("images/offline.gif", "GIF89a");
    ASSERT_EQ(browser::RenderDataFile(data, KESTRUNE_VIEWS_DIR).error, "");
    ASSERT_EQ(browser::DataFolderPicture(folder.Path(), picture), "GIF89a");
    if (!testsupport::PlantNotPlain(GetParam(), data, text) || !testsupport::PlantNotPlain(GetParam(), picture, "GIF89a"))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(GetParam());
    const auto said = testsupport::InChildWithin([&] {
        return browser::RenderDataFile(data, KESTRUNE_VIEWS_DIR).error + "|" +
               (browser::DataFolderPicture(folder.Path(), picture) ? "picture served" : "no picture");
    });
    const std::string why = GetParam() == testsupport::NotPlain::Link
                                ? "It is a link, and a link is not followed."
                                : "It is not a plain file, but a folder, a named pipe or a device.";
    EXPECT_EQ(said, "The data file " + data + " cannot be read: " + why + "|no picture");
}

INSTANTIATE_TEST_SUITE_P(DataViews, NotPlainForAView, ::testing::ValuesIn(testsupport::kNotPlain),
                         [](const auto &info) { return std::string(NotPlainName(info.param)); });

// Only pictures of the data folder's "images" folder are served, wherever links on the way lead.
TEST(DataFolderPicture, ServesOnlyThePicturesOfTheImagesFolder)
{
    const testsupport::TempDir folder("views");
    folder.Write("data/images/offline.gif", "GIF89a");
    folder.Write("data/images/more/error404.gif", "GIF87a");
    folder.Write("data/secret.txt", "secret");
    std::filesystem::create_directory_symlink(folder.Path() + "/data", folder.Path() + "/linked");
    const struct {
        std::string dataFolder;
        std::string path;
        std::optional<std::string> served;
    } cases[] = {
        {folder / "data", folder / "data/images/offline.gif", "GIF89a"},
        {folder / "data", folder / "data/images/more/error404.gif", "GIF87a"},
        {folder / "linked", folder / "data/images/offline.gif", "GIF89a"},
        {folder / "data", folder / "linked/images/offline.gif", "GIF89a"},
        {folder / "data", folder / "data/images/../secret.txt", std::nullopt},
        {folder / "data", folder / "data/secret.txt", std::nullopt},
        {folder / "data", folder / "data/images", std::nullopt},
        {folder / "data", folder / "data/images/missing.gif", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(browser::DataFolderPicture(c.dataFolder, c.path), c.served);
    }
}

} // namespace

namespace {

// A page is kept in blocks as it is written: whatever the pieces, it reads back as written, from
// any offset and in reads of any size across the blocks.
TEST(PageText, ReadsBackWhatWasWrittenAcrossItsBlocks)
{
    std::string expected;
    browser::PageText page;
    size_t next = 0;
    for (const size_t size : {size_t(1), size_t(4000), size_t(65535), size_t(1), size_t(70000), size_t(0),
                              size_t(131072), size_t(3)}) {
        std::string piece(size, '\0');
        for (char &c : piece)
            c = char('a' + (next++ % 26));
        page.Append(piece);
        expected += piece;
    }
    ASSERT_EQ(page.Size(), expected.size());
    EXPECT_EQ(page.Whole(), expected);
    for (const size_t chunk : {size_t(1000), size_t(65536), size_t(100000)}) {
        SCOPED_TRACE(chunk);
        std::string read;
        std::string buffer(chunk, '\0');
        for (size_t offset = 7; offset < page.Size();) {
            const size_t count = page.Read(offset, buffer.data(), chunk);
            ASSERT_GT(count, 0u);
            read.append(buffer, 0, count);
            offset += count;
        }
        EXPECT_EQ(read, expected.substr(7));
    }
    char beyond = 0;
    EXPECT_EQ(page.Read(page.Size(), &beyond, 1), 0u);
}

} // namespace
