/*
 * Unit tests for the separate pieces of the comparison: fitting relative paths to folders, file
 * and property weights, choosing application types, normalising dates, the found-files table, the
 * streaming application reader, and the candidate tree. The found-files table and the application
 * reader are each checked against what an xml::Document reading the same text yields. The
 * candidate-tree tests go through a fixture that builds candidates with GetInstallation and then
 * prunes them with RemoveIncompleteApps. They read the result back by writing the tree into a
 * document and parsing it again.
 */
#include "reports.h"

#include "applications_p.h"
#include "apptypes_p.h"
#include "candidates_p.h"
#include "data_p.h"
#include "compare_p.h"
#include "fileproperties_p.h"
#include "foundfiles_p.h"
#include "xmlwalk_p.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

namespace brcLocator {
namespace {

// Trace: for "foo\\bin\\" in "|games|foo|bin|", the relative folders are cut from the end and
// "|games|" remains. A relative path that does not end the folder gives "". With fullPath set, the
// folder must be the path as a whole.
TEST(ConvertPath, FitsTheRelativePathToTheFolder)
{
    struct Case {
        const char *relative, *folder;
        bool fullPath;
        const char *expected;
    } cases[] = {
        {"", "|Games|Foo|", false, "|Games|Foo|"}, // unchanged, not decoded
        {"bin", "|games|foo|bin|", false, "|games|foo|"},
        {"foo\\bin\\", "|games|foo|bin|", false, "|games|"},
        {"other", "|games|foo|bin|", false, ""},
        {"bin", "|games|foobin|", false, ""}, // matched with its leading backslash
        {"\\bin", "|bin|", false, "|"},
        {"data", "|it&apos;s|data|", false, "|it&apos;s|"},
        {"a\\b\\c\\d", "|b|", false, ""}, // shorter than the path
        {"\\windows\\system32", "|windows|system32|", true, "|windows|system32|"},
        {"\\windows\\system32", "|games|windows|system32|", true, ""},
    };
    for (const auto &c : cases) {
        // Labels each failure with its case, since all cases share one test.
        SCOPED_TRACE(std::string(c.relative) + " in " + c.folder);
        EXPECT_EQ(ConvertPath(c.relative, c.folder, c.fullPath), c.expected);
    }
}

// Exponents of 0 or below weigh 0, and otherwise the weight is 2 to the power exponent-1, capped
// at 16384 from exponent 15 up. For example, 5 gives 2^4 = 16, and 16 or 40 still give 16384.
TEST(Weights, ArePowersOfTwoOfTheExponent)
{
    const std::pair<int32_t, int32_t> files[] = {{-3, 0}, {0, 0}, {1, 1}, {5, 16}, {15, 16384}, {16, 16384}, {40, 16384}};
    for (const auto &[exponent, weight] : files)
        EXPECT_EQ(FileWeight(exponent), weight) << exponent;
    const std::pair<int16_t, int32_t> properties[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {15, 16384}};
    for (const auto &[exponent, weight] : properties)
        EXPECT_EQ(PropertyWeight(exponent), weight) << exponent;
}

// Pairs inside a nested element are read too. Only s_include "1" includes a pair; "yes" or a
// missing attribute does not.
TEST(AppTypes, SelectsThePairsOfTheSearchOptions)
{
    const std::string options = "<kst_searchoptions>"
                                "<s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/><s s_a_type=\"2\" s_e_type=\"2\" s_include=\"1\"/>"
                                "<g><s s_a_type=\"5\" s_e_type=\"1\" s_include=\"0\"/></g>"
                                "<s s_a_type=\"6\" s_e_type=\"1\" s_include=\"yes\"/><s s_a_type=\"1\" s_e_type=\"1\"/>"
                                "</kst_searchoptions>";
    struct Case {
        std::string options;
        const char *type, *entry;
        bool included;
    } cases[] = {
        {options, "2", "1", true},  {options, "2", "2", true},  {options, "5", "1", false},
        {options, "6", "1", false}, {options, "1", "1", false}, {options, "", "1", false},
        {"<o><s s_a_type=\"*\" s_e_type=\"2\" s_include=\"1\"/></o>", "2", "1", true}, // "*" type: any entry
        {"<o><s s_a_type=\"2\" s_e_type=\"*\" s_include=\"1\"/></o>", "2", "7", true},
        {"<o><s s_a_type=\"2\" s_e_type=\"*\" s_include=\"1\"/></o>", "5", "1", false},
        {"<o><s s_a_type=\"02\" s_e_type=\"1\" s_include=\"1\"/></o>", "2", "1", false},
        {"", "2", "1", false},
        {"<o", "2", "1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options + " " + c.type + "/" + c.entry);
        AppTypeSelection selection;
        // With the automatic flag false, the options decide and the application data argument is
        // not needed.
        selection.PrepareAppTypes(c.options, false, "");
        EXPECT_EQ(selection.IncludeApp(c.type, c.entry), c.included);
    }
}

TEST(AppTypes, AutomaticTakesTheDistinctPairsOfTheApplicationData)
{
    const std::string apps = "<x><a a_type=\"2\" a_e_type=\"1\"/><a a_type=\"5\" a_e_type=\"1\"/>"
                             "<a a_type=\"2\" a_e_type=\"1\"/><a a_type=\"02\" a_e_type=\"1\"/></x>";
    AppTypeSelection selection;
    // With the automatic flag true, the options are ignored and the pairs come from the a_type and
    // a_e_type of the application data. Duplicates are dropped, the order of first appearance is
    // kept, and "02" stays distinct from "2".
    selection.PrepareAppTypes("<o><s s_a_type=\"9\" s_e_type=\"9\" s_include=\"1\"/></o>", true, apps);
    EXPECT_EQ(selection.Pairs(), (std::vector<AppTypeSelection::Pair>{{"2", "1"}, {"5", "1"}, {"02", "1"}}));
    EXPECT_FALSE(selection.IncludeApp("9", "9"));
}

// Either '-' or '/' separates the date parts, surrounding spaces are trimmed, and missing seconds
// or a missing time are filled with zeros. Impossible dates such as 2003-02-29, month 13 or hour
// 24 give nullopt, as do day-first text and empty text.
TEST(NormaliseDate, WritesDatesToTheSecond)
{
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"2004-05-24 14:03:09", "2004-05-24 14:03:09"},
        {"2004/05/24", "2004-05-24 00:00:00"},
        {" 2004-05-24 14:03 ", "2004-05-24 14:03:00"},
        {"2004-02-29 00:00:00", "2004-02-29 00:00:00"},
        {"2003-02-29", std::nullopt},
        {"2004-13-01", std::nullopt},
        {"2004-05-24 24:00:00", std::nullopt},
        {"24.05.2004", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(NormaliseDate(text), expected) << text;
}

TEST(FoundFiles, HoldsEveryFileOfTheSearchData)
{
    xml::Document data;
    // In the text, f_name carries "it&amp;apos;s.exe", which parses to the encoded name
    // "it&apos;s.exe". The folder "|Empty|" has no files and adds no row.
    ASSERT_TRUE(data.LoadXml(
        "<brc_searchdata>"
        "<c c_name=\"PC\" c_text=\"PC\" c_local=\"1\"><m m_name=\"C:\" m_text=\"C:\">"
        "<d d_name=\"|Games|A|\" d_text=\"\\Games\\A\\\"><f f_name=\"it&amp;apos;s.exe\" f_text=\"It's.exe\"/></d>"
        "<d d_name=\"|Empty|\" d_text=\"\\Empty\\\"/></m></c>"
        "<c c_name=\"SERVER\" c_text=\"SERVER\" c_local=\"0\"><m m_name=\"share\" m_text=\"share\">"
        "<d d_name=\"|B|\" d_text=\"\\B\\\"><f f_name=\"it&amp;apos;s.exe\" f_text=\"it's.exe\"/></d></m></c>"
        "</brc_searchdata>"));
    FoundFiles table = PrepareRecordset();
    FillRecordset(data, table);
    ASSERT_EQ(table.RecordCount(), 2u);
    // The table is keyed by the encoded f_name, so filtering by the decoded name "it's.exe" finds
    // nothing.
    const auto rows = table.Filter("it&apos;s.exe");
    ASSERT_EQ(rows.size(), 2u);
    // The full path is built from the drive, the lowercased folder text and the lowercased f_text.
    // DiskFolder keeps the original case.
    EXPECT_EQ(rows[0]->FullPath(), "C:\\games\\a\\it's.exe");
    EXPECT_EQ(rows[0]->EncodedFolder(), "|games|a|");
    EXPECT_EQ(rows[0]->folder->DiskFolder, "\\Games\\A\\");
    EXPECT_TRUE(rows[0]->LocalMachine());
    // A computer that is not local gets a UNC path made from the machine and share names, and file
    // ids follow the order of the files across computers.
    EXPECT_EQ(rows[1]->FullPath(), "\\\\SERVER\\share\\b\\it's.exe");
    EXPECT_EQ(rows[1]->FileID, 2);
    EXPECT_TRUE(table.Filter("it's.exe").empty());

    // A table limited to the names the data look up keeps only those rows, numbered and counted
    // among all.
    FoundFiles limited = PrepareRecordset();
    // Only names whose hash is in the set are stored. The skipped other.exe still counts in
    // RecordCount and still takes FileID 1, so it's.exe keeps id 2.
    limited.LimitTo({FoundFiles::NameHash("it&apos;s.exe")});
    xml::Document more;
    ASSERT_TRUE(more.LoadXml("<brc_searchdata><c c_name=\"PC\" c_text=\"PC\" c_local=\"1\"><m m_name=\"C:\" "
                             "m_text=\"C:\"><d d_name=\"|A|\" d_text=\"\\A\\\"><f f_name=\"other.exe\" "
                             "f_text=\"other.exe\"/><f f_name=\"it&amp;apos;s.exe\" f_text=\"it's.exe\"/></d>"
                             "</m></c></brc_searchdata>"));
    FillRecordset(more, limited);
    EXPECT_EQ(limited.RecordCount(), 2u);
    EXPECT_TRUE(limited.Filter("other.exe").empty());
    ASSERT_EQ(limited.Filter("it&apos;s.exe").size(), 1u);
    EXPECT_EQ(limited.Filter("it&apos;s.exe").front()->FileID, 2);
}

// The fill reads the text of a search in one pass; it must give the rows the document gives,
// whatever else the text holds, and leave to the document what it cannot read alike.
TEST(FoundFiles, TextGivesTheRowsOfTheDocument)
{
    // The chain holds an f nested in an x element, an f directly under m, and an empty folder,
    // none of which makes a row; only a.exe and it's.exe do.
    const std::string chain = "<m m_name=\"C:\" m_text=\"C:\"><d d_name=\"|A|\" d_text=\"\\A\\\">"
                              "<f f_name=\"a.exe\" f_text=\"A.exe\"/><x><f f_name=\"no.exe\" f_text=\"no.exe\"/></x>"
                              "<f f_name=\"it&amp;apos;s.exe\" f_text=\"it's.exe\"/></d>"
                              "<f f_name=\"stray.exe\" f_text=\"stray.exe\"/><d d_name=\"|B|\" d_text=\"\\B\\\"/></m>";
    // The six rows come from the two files in each of the three chains, including the one whose
    // computer is wrapped in x. The d placed directly under the SRV computer adds nothing.
    const std::pair<std::string, size_t> texts[] = {
        {"<brc_searchdata refresh=\"0\" search_start=\"S\"><c c_name=\"PC\" c_text=\"PC\" c_local=\"1\">" + chain +
            "</c><events/><c c_name=\"SRV\" c_text=\"SRV\" c_local=\"0\">" + chain + "<d d_name=\"|no|\">"
            "<f f_name=\"no.exe\"/></d></c><x><c c_name=\"X\" c_text=\"X\">" + chain + "</c></x></brc_searchdata>",
         6},
        {"<c c_name=\"PC\" c_text=\"PC\" c_local=\"1\">" + chain + "</c>", 2}, // the root is a computer
    };
    const auto rows = [](const FoundFiles &table) {
        std::vector<std::string> out;
        for (const char *name : {"a.exe", "it&apos;s.exe", "no.exe", "stray.exe"})
            for (const FoundFile *row : table.Filter(name))
                out.push_back(std::to_string(row->FileID) + " " + row->FullPath() + " " + row->folder->DiskFolder + " " +
                              row->EncodedMachine() + " " + row->EncodedDrive() + " " + row->EncodedFolder());
        return out;
    };
    for (const auto &[text, kept] : texts) {
        SCOPED_TRACE(text);
        // The root must be accepted before the text fill is used, and both texts, one with a
        // computer as root, pass.
        ASSERT_TRUE(ReadSearchDataRoot(text));
        xml::Document document;
        ASSERT_TRUE(document.LoadXml(text));
        FoundFiles fromDocument, fromText;
        FillRecordset(document, fromDocument);
        // The string_view overload fills the table straight from the text, and its rows and count
        // must equal those of the document fill.
        FillRecordset(std::string_view(text), fromText);
        EXPECT_EQ(fromText.RecordCount(), fromDocument.RecordCount());
        EXPECT_EQ(rows(fromText), rows(fromDocument));
        EXPECT_EQ(rows(fromText).size(), kept);
    }
    // The root reports its name and search_start, gives nullopt for the absent search_end, and
    // anyFile is set because the text holds files.
    const auto root = ReadSearchDataRoot(texts[0].first);
    EXPECT_EQ(root->name, "brc_searchdata");
    EXPECT_EQ(root->searchStart, "S");
    EXPECT_EQ(root->searchEnd, std::nullopt);
    EXPECT_TRUE(root->anyFile);

    // Each of these texts gives nullopt: a computer inside a medium, a namespaced root, an
    // unclosed element, and empty text.
    for (const char *unlike : {"<r><c><m><c/></m></c></r>", "<r xmlns=\"urn:x\"><c/></r>", "<r><c></r>", ""}) {
        SCOPED_TRACE(unlike);
        EXPECT_EQ(ReadSearchDataRoot(unlike), std::nullopt);
    }
}

// The comparison reads each application from the text without a document: what it reads of an
// application's elements must be what the document holds, however the elements nest.
TEST(ApplicationReader, ReadsWhatTheDocumentHolds)
{
    // The text mixes entity and character references, a tab and a newline inside attribute values,
    // a p inside a group element, an f inside a sub element, a version nested in a version, a root
    // child that is not named a, and an empty a. The reader must report all of it as the document
    // does.
    const std::string text =
        "<kst_applicationdata>"
        "<a a_id=\"1\" a_name=\"Tom &amp; Jerry&#39;s\" a_cat=\"x\ty\" a_type=\"2\" a_e_type=\"1\">"
        "<v v_id=\"10\" v_name=\"line\nbreak &#10;kept\" v_cid=\"\"><f f_id=\"1\" f_name=\"A.exe\" f_weight=\"2\">"
        "<p p_type=\"2\" p_weight=\"1\" p_value=\"12\"/><group><p p_type=\"1\" p_value=\"&#x41;B\"/></group></f>"
        "<sub><f f_id=\"2\" f_name=\"b.dll\"/></sub><v v_id=\"11\"><f f_id=\"3\"/></v></v></a>"
        "<other a_id=\"2\"><v v_id=\"20\"/></other><a a_id=\"3\"/></kst_applicationdata>";
    xml::Document document;
    ASSERT_TRUE(document.LoadXml(text));
    const std::vector<xml::Node> documentApps = ChildElements(document.DocumentElement());
    std::vector<std::string> fromDocument, fromText;
    // The same walk runs over both sources through three accessors, so any difference in
    // attributes, descendant order or direct-child counts shows up as a differing line. Absent
    // attributes are listed too, for example a_parent.
    const auto describe = [](std::vector<std::string> &out, const auto &attribute, const auto &descendants,
                             const auto &children, const auto &app) {
        for (const char *name : {"a_id", "a_name", "a_cat", "a_type", "a_e_type", "a_parent"})
            out.push_back(std::string(name) + "=" + std::string(attribute(app, name)));
        for (const auto &v : descendants(app, "v")) {
            for (const char *name : {"v_id", "v_name", "v_seq", "v_cid"})
                out.push_back(std::string(name) + "=" + std::string(attribute(v, name)));
            out.push_back("children " + std::to_string(children(v, "f").size()));
            for (const auto &f : descendants(v, "f")) {
                for (const char *name : {"f_id", "f_name", "f_relpath", "f_fullpath", "f_weight"})
                    out.push_back(std::string(name) + "=" + std::string(attribute(f, name)));
                for (const auto &p : descendants(f, "p"))
                    for (const char *name : {"p_type", "p_weight", "p_value"})
                        out.push_back(std::string(name) + "=" + std::string(attribute(p, name)));
            }
        }
    };
    for (const xml::Node &app : documentApps)
        describe(fromDocument, [](const xml::Node &e, const char *n) { return AttributeText(e, n); },
                 [](const xml::Node &e, const char *n) { return DescendantElements(e, n); },
                 [](const xml::Node &e, const char *n) { return ChildElements(e, n); }, app);
    size_t apps = 0;
    std::string error;
    ASSERT_TRUE(ApplicationReader().Read(text, [&](const Application &app) {
        ++apps;
        describe(fromText, [&](Application::Index e, const char *n) { return app.Attribute(e, n); },
                 [&](Application::Index e, const char *n) { return app.Descendants(e, n); },
                 [&](Application::Index e, const char *n) { return app.Children(e, n); }, Application::Index{0});
        return true;
    }, error));
    // The count is compared with all child elements of the root, so the element named other has to
    // be handed out as well.
    EXPECT_EQ(apps, documentApps.size());
    EXPECT_EQ(fromText, fromDocument);

    // Handing out stops when asked; a text that is not well-formed says why.
    apps = 0;
    // The callback returns false on the second application, which stops the reading after two, and
    // Read still reports success.
    EXPECT_TRUE(ApplicationReader().Read(text, [&](const Application &) { return ++apps < 2; }, error));
    EXPECT_EQ(apps, 2u);
    // The second a is never closed, so Read fails and fills error.
    EXPECT_FALSE(ApplicationReader().Read("<r><a a_id=\"1\"/><a>", [](const Application &) { return true; }, error));
    EXPECT_FALSE(error.empty());
}

// The candidate tree, built through GetInstallation as the matching builds it.
class CandidateTreeTest : public fixture::ReportsTest {
protected:
    // The tree is reset with no file-system object, so writing a drive's type is reported instead
    // of done. Version One has file 1 of weight 1 and file 2 of weight 0; version Two has file 1
    // of weight 1 and file 3 of weight 3.
    void SetUp() override
    {
        ReportsTest::SetUp();
        m_tree.Reset(nullptr);
        m_versions = Read("<a>"
                          "<v v_id=\"1\" v_name=\"One\" v_seq=\"1\" v_cid=\"5\">"
                          "<f f_id=\"1\" f_weight=\"1\"/><f f_id=\"2\" f_weight=\"0\"/></v>"
                          "<v v_id=\"2\" v_name=\"Two\" v_seq=\"2\" v_cid=\"6\">"
                          "<f f_id=\"1\" f_weight=\"1\"/><f f_id=\"3\" f_weight=\"3\"/></v></a>");
    }

    // The one application of an application data text holding `application`.
    static Application Read(const std::string &application)
    {
        // The callback keeps the last application handed out, which is the only one for the texts
        // used here.
        Application read;
        std::string error;
        EXPECT_TRUE(ApplicationReader().Read("<kst_applicationdata>" + application + "</kst_applicationdata>",
                                             [&](const Application &each) {
                                                 read = each;
                                                 return true;
                                             },
                                             error))
            << error;
        return read;
    }

    // Records file `fileId` of version `version` (0-based) found in `folder` on share `drive`.
    void Found(const std::string &drive, const std::string &folder, int32_t appId, size_t version, int32_t fileId,
               int32_t possible = 3, int32_t achieved = 3)
    {
        // Every find is placed on the computer SERVER, with the drive used as both name and text,
        // under application type 2 and entry type 1.
        ApplicationValues app{appId, "App", "", "2", "1", "0"};
        const auto v = m_versions.Descendants(0, "v")[version];
        std::shared_ptr<const CandidateTree::Version> copy;
        CandidateTree::Candidate *candidate =
            m_tree.GetInstallation("SERVER", "SERVER", drive, drive, folder, app, m_versions, v, copy, 5, 2);
        // The possible and achieved values default to 3 each, which counts as a passed test.
        m_tree.UpdateFileDetails(candidate, fileId, possible, achieved, 1);
    }

    // The tree as the result document holds it once written.
    const xml::Document &Result()
    {
        // The document is rebuilt on every call and parsed again from its own text, so the XPath
        // queries run over a freshly parsed document.
        m_result = xml::Document();
        m_result.SetDocumentElement(m_result.CreateElement("installed_apps"));
        m_tree.WriteTo(m_result.DocumentElement());
        EXPECT_TRUE(m_result.LoadXml(m_result.DocumentElement().Xml()));
        return m_result;
    }

    // Each installation becomes "drive/folder/app:" followed by v_id(v_act,f_act) for each
    // version, ending with ';'.
    std::string Tree()
    {
        std::string text;
        for (const auto &a : Result().SelectNodes("//a")) {
            text += a.ParentNode().ParentNode().GetAttribute("m_name").value_or("?") + "/" +
                    a.ParentNode().GetAttribute("d_name").value_or("?") + "/" + a.GetAttribute("a_id").value_or("?") + ":";
            for (const auto &v : a.SelectNodes("v"))
                text += " " + v.GetAttribute("v_id").value_or("?") + "(" + v.GetAttribute("v_act").value_or("?") + "," +
                        v.GetAttribute("f_act").value_or("?") + ")";
            text += ";";
        }
        return text;
    }

    xml::Document m_result;
    Application m_versions;
    CandidateTree m_tree;
};

TEST_F(CandidateTreeTest, FilesJoinTheirCandidateOnce)
{
    Found("s", "|a|", 1, 0, 1);
    Found("s", "|a|", 1, 0, 1);         // the same file listed twice counts once
    Found("s", "|a|", 1, 0, 2, 3, 1);   // a failed test: counted, no weight
    Found("s", "|a|", 1, 1, 1, 0, 0);   // no weighted test: counted, no weight
    Found("s", "|b|", 1, 0, 1);         // another folder: another installation
    // In |a|, version 1 has f_act 2 from files 1 and 2 but v_act 1, because only file 1 passed
    // with weight. Version 2 has file 1 counted with nothing achieved. Folder |b| is a second d
    // under the same computer, so its d_id is 2.
    EXPECT_EQ(Tree(), "s/|a|/1: 1(1,2) 2(0,1);s/|b|/1: 1(1,1);");
    const auto c = Result().SelectNodes("//c");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(m_result.SelectSingleNode("//d[@d_name='|b|']").GetAttribute("d_id"), "2");
    EXPECT_EQ(m_result.SelectSingleNode("//f[@f_id='2']").Xml(), "<f f_id=\"2\" p_max=\"3\" p_act=\"1\" f_weight=\"0\" f_exists=\"1\"/>");
}

TEST_F(CandidateTreeTest, RemovesIncompleteCandidatesAndEmptyAncestors)
{
    Found("s", "|a|", 1, 0, 1);       // complete but for a file of weight 0: stays
    Found("s", "|a|", 1, 1, 1);       // misses file 3 (weight 3): goes
    Found("s", "|b|", 1, 1, 1);       // the only candidate of its folder: the folder goes
    Found("s", "|b|", 2, 0, 1);       // ... unless another application shares it
    Found("t", "|c|", 1, 1, 1);       // the only thing on its drive: the drive goes
    // The return value is the number of the application's candidates that remain. For application
    // 1 that is only version 1 in |a|; the others miss file 3 of version Two, which removes folder
    // |c| and drive t.
    EXPECT_EQ(m_tree.RemoveIncompleteApps("1"), 1);
    EXPECT_EQ(Tree(), "s/|a|/1: 1(1,1);s/|b|/2: 1(1,1);");
    EXPECT_EQ(Result().SelectNodes("//m").size(), 1u);

    // Everything of the application gone: the computer goes too; a new find makes new elements.
    EXPECT_EQ(m_tree.RemoveIncompleteApps("2"), 1);
    Found("s", "|a|", 3, 1, 1);
    Found("s", "|b|", 2, 1, 1);
    // Application 3 has only an incomplete candidate, so none remain and 0 is returned.
    // Application 2 keeps its complete candidate in |b| while its incomplete one is removed. An
    // unknown id removes nothing.
    EXPECT_EQ(m_tree.RemoveIncompleteApps("3"), 0);
    EXPECT_EQ(m_tree.RemoveIncompleteApps("2"), 1); // the complete candidate of 2 remains
    EXPECT_EQ(Tree(), "s/|a|/1: 1(1,1);s/|b|/2: 1(1,1);");
    EXPECT_EQ(m_tree.RemoveIncompleteApps("9"), 0);
}

// The tree is written as the document's own elements would be: every attribute in its order, texts
// escaped as the document escapes them, an element without children closed at once.
TEST_F(CandidateTreeTest, WritesTheElementsTheDocumentWouldHold)
{
    // v_name parses to 1 "<&> and must be written back escaped, with > written as &gt;.
    const Application versions = Read("<a><v v_id=\"7\" v_name=\"1 &quot;&lt;&amp;&gt;\" v_seq=\"1\" v_cid=\"2\"/></a>");
    // The name's '&' and '"' are escaped on writing, while the apostrophe is kept as it is.
    ApplicationValues app{4, "Tom & Jerry's \"Game\"", "3", "2", "1", "0"};
    std::shared_ptr<const CandidateTree::Version> copy;
    ASSERT_NE(m_tree.GetInstallation("PC", "PC", "C:", "C:", "|a&b|", app, versions,
                                     versions.Descendants(0, "v")[0], copy, 0, 0),
              nullptr);
    xml::Document result;
    result.SetDocumentElement(result.CreateElement("installed_apps"));
    m_tree.WriteTo(result.DocumentElement());
    EXPECT_EQ(result.DocumentElement().Xml(),
              "<installed_apps><c c_id=\"1\" c_name=\"PC\" c_text=\"PC\" c_local=\"0\">"
              "<m m_id=\"1\" m_name=\"C:\" m_text=\"C:\"><d d_id=\"1\" d_name=\"|a&amp;b|\" d_text=\"\\a&amp;b\\\">"
              "<a a_id=\"4\" a_name=\"Tom &amp; Jerry's &quot;Game&quot;\" a_cat=\"3\" a_type=\"2\" a_e_type=\"1\" "
              "a_parent=\"0\"><v v_id=\"7\" v_name=\"1 &quot;&lt;&amp;&gt;\" v_seq=\"1\" v_max=\"0\" v_act=\"0\" "
              "f_max=\"0\" f_act=\"0\" v_cid=\"2\" v_status=\"current\"/></a></d></m></c></installed_apps>");
    // A drive's type needs the file-system object; without one it is reported and left out.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].procedure, "AppendMedia");

    // The same elements made one by one through the document give the same text.
    xml::Document made;
    made.SetDocumentElement(made.CreateElement("installed_apps"));
    // The counters are passed by reference and give each new element its id, 1 here for each
    // level. The medium gets no file-system object, as in the tree.
    int32_t c = 0, m = 0, d = 0;
    xml::Node element = AppendFolder("\\a&b\\", "|a&b|",
                                     AppendMedia("C:", "C:", AppendComputer("PC", "PC", made.DocumentElement(), c), m,
                                                 nullptr),
                                     d);
    xml::Node a = made.CreateElement("a");
    for (const auto &[name, value] : {std::pair<const char *, std::string>{"a_id", "4"}, {"a_name", app.name},
                                      {"a_cat", "3"}, {"a_type", "2"}, {"a_e_type", "1"}, {"a_parent", "0"}})
        a.SetAttribute(name, value);
    element.AppendChild(a);
    xml::Node v = made.CreateElement("v");
    for (const auto &[name, value] : {std::pair<const char *, std::string>{"v_id", "7"}, {"v_name", "1 \"<&>"},
                                      {"v_seq", "1"}, {"v_max", "0"}, {"v_act", "0"}, {"f_max", "0"}, {"f_act", "0"},
                                      {"v_cid", "2"}, {"v_status", "current"}})
        v.SetAttribute(name, value);
    a.AppendChild(v);
    // The hand-built elements must serialise to the same text as WriteTo, attribute order
    // included.
    EXPECT_EQ(made.DocumentElement().Xml(), result.DocumentElement().Xml());
}

TEST_F(CandidateTreeTest, TheLastInstallationTakesItsComputerAlong)
{
    Found("s", "|a|", 1, 1, 1);
    // Version Two misses file 3, so the only candidate goes and takes the drive and computer with
    // it, leaving an empty root.
    EXPECT_EQ(m_tree.RemoveIncompleteApps("1"), 0);
    EXPECT_EQ(Result().DocumentElement().Xml(), "<installed_apps/>");
    Found("s", "|a|", 1, 0, 1);
    // Computer ids are not reused after a removal, so the rebuilt computer is numbered 2.
    EXPECT_EQ(Result().SelectSingleNode("//c").GetAttribute("c_id"), "2"); // a new computer element
}

} // namespace
} // namespace brcLocator
