// The refresh: listed files placed in every known installation, and the upgrade of older
// installed data that comes first.
#include "refreshlisting_p.h"
#include "search_p.h"
#include "searchfixture.h"

#include "brcLocator/search.h"
#include "logger/eventlogger.h"
#include "xml/reader.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships none of its headers (sanitizer/allocator_interface.h).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace brcLocator {
namespace {

using fixture::SearchTest;

constexpr const char *kAppData =
    "<kst_applicationdata created=\"2004-05-24 14:03:09\">"
    "<a a_id=\"7\" a_name=\"Foo\">"
    "<v v_id=\"1\"><f f_name=\"Foo.exe\" f_relpath=\"\\\"/><f f_name=\"levels.dat\" f_relpath=\"data\"/></v>"
    "<v v_id=\"2\"><f f_name=\"foo.exe\" f_relpath=\"\\\"/>"
    "<f f_name=\"sys.dll\" f_relpath=\"\\windows\\system32\" f_fullpath=\"True\"/>"
    "<f f_name=\"tool.exe\" f_relpath=\"\\bin\"/><f f_name=\"notes.txt\" f_relpath=\"\"/></v>"
    "</a></kst_applicationdata>";

class SearchRefresh : public SearchTest {
protected:
    std::string Refresh(const std::string &installed, const std::string &fileTypes = "exe|dll|dat",
                        const std::string &appData = kAppData)
    {
        Folder("c");
        Search search(Environment({{'c', "c"}}));
        search.SetProcessInline(true);
        m_document = search.Start(installed, appData, true, fileTypes);
        m_fileCount = search.FileCount();
        m_folderCount = search.FolderCount();
        return Normalised(m_document);
    }
    std::string m_document;
    int32_t m_fileCount = 0;
    int32_t m_folderCount = 0;
};

TEST_F(SearchRefresh, PlacesEveryListedFileInItsInstallation)
{
    const std::string result = Refresh(
        "<kst_gamedata><c c_name=\"PC1\" c_text=\"PC1\"><m m_name=\"C:\" m_text=\"C:\">"
        "<d d_text=\"\\games\\foo\"><a a_id=\"7\" a_name=\"Foo\"/><a a_id=\"9\" a_name=\"Bob's Game\"/></d>"
        "</m></c></kst_gamedata>");

    // foo.exe is listed by both versions at the same place: the second chain has no file.
    // notes.txt is not a kept type. The drive type is asked of this computer's own C:.
    EXPECT_EQ(result,
              "<brc_searchdata search_start=\"T\" search_end=\"T\" refresh=\"1\">"
              "<c c_id=\"1\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"1\" d_name=\"|games|foo|\" d_text=\"\\games\\foo\\\"><f f_name=\"foo.exe\" f_text=\"Foo.exe\"/></d></m></c>"
              "<c c_id=\"2\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"2\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"2\" d_name=\"|games|foo|data|\" d_text=\"\\games\\foo\\data\\\"><f f_name=\"levels.dat\" f_text=\"levels.dat\"/></d></m></c>"
              "<c c_id=\"3\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"3\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"3\" d_name=\"|games|foo|\" d_text=\"\\games\\foo\\\"/></m></c>"
              "<c c_id=\"4\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"4\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"4\" d_name=\"|windows|system32|\" d_text=\"\\windows\\system32\\\"><f f_name=\"sys.dll\" f_text=\"sys.dll\"/></d></m></c>"
              "<c c_id=\"5\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"5\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"5\" d_name=\"|games|foo|bin|\" d_text=\"\\games\\foo\\bin\\\"><f f_name=\"tool.exe\" f_text=\"tool.exe\"/></d></m></c>"
              "<c c_id=\"6\" c_name=\"PC1\" c_text=\"PC1\" c_local=\"0\"><m m_id=\"6\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">"
              "<d d_id=\"6\" d_name=\"|games|foo|\" d_text=\"\\games\\foo\\\"/></m></c>"
              "<events><event type=\"2\"><description>&lt;![CDATA['Bob's Game' is not currently supported]]&gt;</description></event></events>"
              "</brc_searchdata>");
    EXPECT_EQ(m_fileCount, 4);
    EXPECT_EQ(m_folderCount, 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, "0x80040837");
    EXPECT_EQ(reports[0].procedure, "AppRefresh");
}

TEST_F(SearchRefresh, UpgradesOlderInstalledDataFirst)
{
    Refresh("<kst_gamedata><c c_name=\"Bob's PC\"><m m_name=\"C:\">"
            "<d d_text=\"\\foo\\\"><a a_id=\"7\"/></d></m></c></kst_gamedata>",
            "dat");
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(m_document));
    const xml::Node file = doc.SelectSingleNode("//f");
    ASSERT_TRUE(file);
    const xml::Node computer = file.ParentNode().ParentNode().ParentNode();
    EXPECT_EQ(computer.GetAttribute("c_text"), "Bob's PC");
    EXPECT_EQ(computer.GetAttribute("c_name"), "Bob&apos;s PC");
    EXPECT_EQ(file.ParentNode().GetAttribute("d_text"), "\\foo\\data\\");
}

TEST_F(SearchRefresh, UnreadableInputEndsCompleteWithAnErrorEvent)
{
    struct Case {
        const char *installed;
        const char *appData;
        const char *error;
    };
    const Case cases[] = {
        {"<kst_gamedata><c>", kAppData, "The installed data could not be read: "},
        {"<kst_gamedata/>", "not xml", "The application data could not be read: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.installed);
        Search search(Environment({{'c', "c"}}));
        search.SetProcessInline(true);
        xml::Document doc;
        ASSERT_TRUE(doc.LoadXml(search.Start(c.installed, c.appData, true)));
        EXPECT_EQ(doc.SelectNodes("//c").size(), 0u);
        const xml::Node event = doc.SelectSingleNode("//event[@type='1']");
        ASSERT_TRUE(event);
        EXPECT_TRUE(logger::UnwrapDescription(event.Text()).starts_with(c.error)) << event.Text();
        EXPECT_EQ(search.Status(), JobStatus::Complete);
    }
}

TEST_F(SearchRefresh, InstalledDataWithoutComputersAddsNothing)
{
    Refresh("<kst_gamedata/>");
    // The events element is there whenever the thread's logger is, here the fixture's.
    EXPECT_EQ(Normalised(m_document),
              "<brc_searchdata search_start=\"T\" search_end=\"T\" refresh=\"1\"><events/></brc_searchdata>");
    EXPECT_EQ(m_fileCount, 0);
}

// Regression: an application without a_id was taken for an installation whose a_id is missing or
// empty (both read as ""), so its files were listed; only an a_id that is there selects it.
TEST_F(SearchRefresh, AnApplicationWithoutIdentifierMatchesNoInstallation)
{
    Refresh("<kst_gamedata><c c_name=\"PC1\" c_text=\"PC1\"><m m_name=\"C:\" m_text=\"C:\">"
            "<d d_text=\"\\foo\\\"><a a_name=\"No Id\"/><a a_id=\"\" a_name=\"Empty Id\"/></d></m></c></kst_gamedata>",
            "exe",
            "<kst_applicationdata><a a_name=\"x\"><v><f f_name=\"x.exe\"/></v></a>"
            "<a a_id=\"\"><v><f f_name=\"y.exe\"/></v></a></kst_applicationdata>");
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(m_document));
    std::vector<std::string> files;
    for (const auto &f : doc.SelectNodes("//f"))
        files.push_back(f.GetAttribute("f_name").value_or("?"));
    // A missing a_id reads as "", so both installations find the application whose a_id is "".
    EXPECT_EQ(files, std::vector<std::string>{"y.exe"});
    EXPECT_TRUE(Reports().empty());
}

// The heap in use now, in bytes, as the allocator counts it (the address sanitizer's own, which
// malloc's statistics do not see); 0 where the allocator does not say.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Fault: a refresh parsed the whole application data into a tree that the object then held, some
// ten times the text's size (1.1 GiB for the 46 MB of twenty thousand applications), where it
// needs the files of the few applications installed.
TEST_F(SearchRefresh, HoldsOnlyTheInstalledApplicationsOfTheData)
{
    if (HeapInUse() == 0)
        GTEST_SKIP() << "the allocator does not count its heap";
    std::string appData = "<kst_applicationdata>";
    for (int a = 1; a <= 3000; ++a) {
        const std::string id = std::to_string(a);
        appData += "<a a_id=\"" + id + "\" a_name=\"Game " + id + "\" a_type=\"2\"><v v_id=\"" + id + "\">";
        for (int f = 0; f < 5; ++f)
            appData += "<f f_id=\"" + std::to_string(f) + "\" f_name=\"file" + std::to_string(f) + "_" + id +
                       ".dat\" f_relpath=\"data\" f_fullpath=\"False\" f_weight=\"1\"><p p_type=\"2\" "
                       "p_weight=\"1\" p_value=\"100\"/></f>";
        appData += "</v></a>";
    }
    appData += "</kst_applicationdata>";
    Folder("c");
    Search search(Environment({{'c', "c"}}));
    search.SetProcessInline(true);
    const size_t before = HeapInUse();
    const std::string result = search.Start(
        "<kst_gamedata><c c_name=\"PC1\" c_text=\"PC1\"><m m_name=\"C:\" m_text=\"C:\">"
        "<d d_text=\"\\games\\g7\"><a a_id=\"7\" a_name=\"Game 7\"/></d></m></c></kst_gamedata>",
        appData, true, "dat");
    const size_t held = HeapInUse() - std::min(before, HeapInUse());
    EXPECT_EQ(search.FileCount(), 5);
    // The result and the search data of five files, far less than the text itself.
    EXPECT_LT(held, appData.size() / 4) << "held " << held << " bytes for " << appData.size() << " of text";
}

// A refresh reads the application data in the pass Start makes over their text, without a
// document: the files it lists of each installed application must be those the document's queries
// select ("./a[@a_id=...]" of the root, the first of equal ids, then ".//f"), whatever the text holds.
TEST(RefreshListing, ListsWhatTheDocumentSelects)
{
    const std::string appData =
        "<kst_applicationdata xmlns:x=\"urn:x\">"
        "<a a_id=\"1\" a_name=\"One\"><v><f f_name=\"A &amp; B.exe\" f_relpath=\"\\bin\" f_fullpath=\"True\"/>"
        "<group><f f_name=\"deep&#39;s.dat\" f_relpath=\"da&#x74;a\"/></group><f/></v>"
        "<x:f f_name=\"prefixed.exe\"/><f xmlns=\"urn:y\" f_name=\"other.exe\"/><f f_name=\"tab\there.txt\"/></a>"
        "<a a_id=\"1\"><v><f f_name=\"second.exe\"/></v></a>"
        "<b a_id=\"2\"><f f_name=\"not an application.exe\"/></b>"
        "<x:a a_id=\"3\"><f f_name=\"prefixed application.exe\"/></x:a>"
        "<a a_id=\"4\"><a a_id=\"5\"><f f_name=\"nested.exe\"/></a></a>"
        "<a a_name=\"no id\"><f f_name=\"nobody.exe\"/></a>"
        "<a a_id=\"\"><f f_name=\"empty id.exe\"/></a>"
        "<a a_id=\"6\"/><a a_id=\"7\"><f f_name=\"not installed.exe\"/></a>"
        "</kst_applicationdata>";
    const std::vector<std::string> ids = {"1", "2", "3", "4", "5", "6", "", "8"};
    std::string installed = "<kst_gamedata><c><m><d>";
    for (const std::string &id : ids)
        installed += "<a a_id=\"" + id + "\"/>";
    installed += "<a a_name=\"without id\"/></d></m></c></kst_gamedata>";

    xml::Document document;
    ASSERT_TRUE(document.LoadXml(appData));
    RefreshListing listing;
    listing.Want(installed);
    std::string error;
    ASSERT_TRUE(xml::ScanElements(appData, [&](const xml::ElementStart &e) { listing.Visit(e); }, error));
    for (const std::string &id : ids) {
        SCOPED_TRACE("a_id " + id);
        std::vector<std::string> fromDocument, fromText;
        xml::Node application;
        for (const xml::Node &a : document.DocumentElement().SelectNodes("a"))
            if (!application && a.GetAttribute("a_id") == id)
                application = a;
        if (application)
            for (const xml::Node &f : application.SelectNodes(".//f"))
                fromDocument.push_back(f.GetAttribute("f_relpath").value_or("") + "|" +
                                       f.GetAttribute("f_fullpath").value_or("") + "|" +
                                       f.GetAttribute("f_name").value_or(""));
        const auto *files = listing.Find(id);
        EXPECT_EQ(files != nullptr, bool(application));
        if (files)
            for (const RefreshListing::File &f : *files)
                fromText.push_back(f.relPath + "|" + f.fullPath + "|" + f.name);
        EXPECT_EQ(fromText, fromDocument);
    }
    // Applications that no installation names are not kept.
    EXPECT_EQ(listing.Find("7"), nullptr);
}

TEST(UpgradeData, EncodesTheKeysOfOldComputersOnly)
{
    struct Case {
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"<r><c c_name=\"PC1\"><m m_name=\"C:\"/></c></r>",
         "<r><c c_name=\"PC1\" c_text=\"PC1\"><m m_name=\"C:\" m_text=\"C:\"/></c></r>"},
        {"<r><c c_name=\"Bob's\"><m m_name=\"\\\\s\\it's\"/></c></r>",
         "<r><c c_name=\"Bob&amp;apos;s\" c_text=\"Bob's\"><m m_name=\"||s|it&amp;apos;s\" m_text=\"\\\\s\\it's\"/></c></r>"},
        // Present text: computer and drives untouched, even a drive without text.
        {"<r><c c_name=\"a'b\" c_text=\"x\"><m m_name=\"C:\"/></c></r>",
         "<r><c c_name=\"a'b\" c_text=\"x\"><m m_name=\"C:\"/></c></r>"},
        // Present but empty counts as old.
        {"<r><c c_name=\"PC\" c_text=\"\"/></r>", "<r><c c_name=\"PC\" c_text=\"PC\"/></r>"},
        {"<r><d/></r>", "<r><d/></r>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        xml::Document doc;
        ASSERT_TRUE(doc.LoadXml(c.before));
        UpgradeData(doc);
        EXPECT_EQ(doc.Xml(), c.after);
        UpgradeData(doc);
        EXPECT_EQ(doc.Xml(), c.after) << "a second run changes nothing";
    }
}

} // namespace
} // namespace brcLocator
