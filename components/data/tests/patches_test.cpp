/*
 * Tests Patches through its public methods, and FormatFilesize, on installed and patch data
 * written as text and read back by XPath. Installed places applications under the one c/m/d path
 * the merge walks. Update writes an update with a fixed size of 1536 bytes.
 */
#include "kstData/patches.h"

#include "convert_p.h"

#include "com/error.h"
#include "testsupport/errorof.h"
#include "testsupport/xmltext.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using testsupport::LoadedXml;

using testsupport::ErrorOf;

// Installed data: one computer, drive and folder holding the given application elements.
std::string Installed(const std::string &applications)
{
    return "<kst_gamedata><c c_name=\"pc\"><m m_name=\"c:\"><d d_name=\"games\">" + applications
           + "</d></m></c></kst_gamedata>";
}

std::string Update(const std::string &id, int start, int end, const std::string &extra = "")
{
    return "<u u_id=\"" + id + "\" u_start_seq=\"" + std::to_string(start) + "\" u_end_seq=\"" + std::to_string(end)
           + "\" u_filesize=\"1536\"" + extra + "/>";
}

std::vector<std::string> Attributes(const std::string &text, const std::string &pattern, const std::string &name)
{
    std::vector<std::string> values;
    // A missing attribute shows as "(none)", so it stays visible in the compared list.
    for (const xml::Node &node : LoadedXml(text).SelectNodes(pattern))
        values.push_back(node.GetAttribute(name).value_or("(none)"));
    return values;
}

} // namespace

TEST(Patches, UpdateStatusAgainstTheInstalledVersion)
{
    struct Case {
        int vId, vSeq, start, end;
        const char *status;
    };
    // With no start sequence the end decides: {12, 10, 0, 10} and {0, 0, 0, 0} are old because the
    // end is not above v_seq. v_id 0 is a known version, so {0, 0, 1, 2} is new; only v_id -1
    // takes the x/any branch.
    const Case cases[] = {
        {12, 10, 3, 99, "old"}, {12, 10, 10, 0, "cur"}, {12, 10, 12, 1, "new"},
        {12, 10, 0, 9, "old"},  {12, 10, 0, 10, "old"}, {12, 10, 0, 11, "any"},
        {-1, 10, 0, 5, "any"},  {-1, 10, 4, 5, "x"},    {-1, 0, 0, 0, "any"},
        {0, 0, 1, 2, "new"},    {0, 0, 0, 1, "any"},    {0, 0, 0, 0, "old"},
    };
    kstData::Patches patches;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vId << " " << c.vSeq << " " << c.start << " " << c.end);
        // There are no country attributes, so the filter passes every update.
        const std::string merged = patches.AddPatches(
            Installed("<a a_id=\"5\" v_id=\"" + std::to_string(c.vId) + "\" v_seq=\"" + std::to_string(c.vSeq) + "\"/>"),
            "<update_data><a a_id=\"5\">" + Update("1", c.start, c.end) + "</a></update_data>", true);
        EXPECT_EQ(Attributes(merged, "//u", "u_status"), std::vector<std::string>{c.status});
    }
}

TEST(Patches, CountryFilterKeepsUpdatesForEveryCountryAndTheInstalledOne)
{
    struct Case {
        std::optional<int> vCid;
        bool filter;
        std::vector<std::string> added;
    };
    // A blank u_cid reads as 0 and is kept like "any"; an update without u_cid is kept the same
    // way.
    const std::string updates = Update("any", 1, 2, " u_cid=\"0\"") + Update("44", 1, 2, " u_cid=\"44\"")
                                + Update("none", 1, 2) + Update("49", 1, 2, " u_cid=\"49\"")
                                + Update("blank", 1, 2, " u_cid=\"\"");
    // A missing v_cid reads as 0, so with the filter only the country-free updates stay. Without
    // the filter all five stay, in patch-data order.
    const Case cases[] = {
        {44, true, {"any", "44", "none", "blank"}},
        {44, false, {"any", "44", "none", "49", "blank"}},
        {std::nullopt, true, {"any", "none", "blank"}},
        {49, true, {"any", "none", "49", "blank"}},
    };
    kstData::Patches patches;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vCid.value_or(-999) << " " << c.filter);
        const std::string cid = c.vCid ? " v_cid=\"" + std::to_string(*c.vCid) + "\"" : "";
        const std::string merged =
            patches.AddPatches(Installed("<a a_id=\"5\" v_id=\"3\" v_seq=\"1\"" + cid + "/>"),
                               "<update_data><a a_id=\"5\">" + updates + "</a></update_data>", c.filter);
        EXPECT_EQ(Attributes(merged, "//u", "u_id"), c.added);
    }
}

TEST(Patches, FileSizeTextsPickTheUnitThatMatchesTheDivision)
{
    // Regression: the unit was chosen by powers of 1024 while the number was divided by 1000, so
    // 1024 bytes showed as "1.02 Bytes" and 1000000 as "1000 KB".
    const std::pair<const char *, const char *> cases[] = {
        {"0", "0 Bytes"},
        {"500", "500 Bytes"},
        {"999", "999 Bytes"},
        {"1000", "1 KB"},
        {"1024", "1.02 KB"},
        {"1536", "1.54 KB"},
        {"999999", "1 MB"},
        {"1000000", "1 MB"},
        {"1048576", "1.05 MB"},
        {"1073741824", "1.07 GB"},
        {"1099511627776", "1.1 TB"},
        {"5000000000000000", "5000 TB"},
        {"0.5", ".5 Bytes"},
        {" 2048 ", "2.05 KB"},
        {"", "0 Bytes"},
        {"big", "0 Bytes"},
        {"12abc", "0 Bytes"},
        {"-5", "-5 "},
        {"-0.001", "0 "},
        {"-0.5", "-.5 "},
        {"+-5", "0 Bytes"},
    };
    // Rounding is expected to carry into the next unit (999999 gives 1 MB, not 1000 KB) and TB to
    // be the last unit. A negative size gets no unit, and anything that is not one number, blanks
    // around it allowed, gives 0 Bytes.
    for (const auto &[size, text] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(kstData::FormatFilesize(size), text);
    }
}

TEST(Patches, MergeGivesEachInstallationItsOwnCopiesAndDropsEarlierMerges)
{
    // The first installation carries a link and an update of an earlier merge that must go, and a
    // v child that must stay first. a_id 6 has no entry, so it only loses its stale link.
    const std::string installed = Installed(
        "<a a_id=\"5\" v_id=\"2\" v_seq=\"4\"><v v_id=\"2\"/><l l_id=\"old\"/><u u_id=\"old\"/></a>"
        "<a a_id=\"5\" v_id=\"2\" v_seq=\"4\"/>"
        "<a a_id=\"6\" v_id=\"3\" v_seq=\"1\"><l l_id=\"stale\"/></a>");
    // The patch data lists update 10 before link 1; the second entry for a_id 5 is never used.
    const std::string patchData = "<update_data><a a_id=\"5\">"
                                  "<u u_id=\"10\" u_start_seq=\"4\" u_end_seq=\"5\" u_filesize=\"1000000\">"
                                  "<l l_id=\"u10\"/></u><l l_id=\"1\"/>" + Update("11", 0, 9) + "<l l_id=\"2\"/>"
                                  "</a><a a_id=\"5\"><l l_id=\"ignored, only the first counts\"/></a></update_data>";
    const std::string merged = kstData::Patches().AddPatches(installed, patchData, true);

    // rfind from position 0 matches only at the start.
    EXPECT_EQ(merged.rfind("<kst_gamedata>", 0), 0u); // the root element's text, no declaration
    const xml::Document doc = LoadedXml(merged);
    const xml::NodeList apps = doc.SelectNodes("//a");
    ASSERT_EQ(apps.size(), 3u);
    auto childrenOf = [](const xml::Node &application) {
        std::vector<std::string> children;
        for (const xml::Node &child : application.ChildNodes())
            children.push_back(child.NodeName() + child.GetAttribute("l_id").value_or("")
                               + child.GetAttribute("u_id").value_or(""));
        return children;
    };
    // Links come before updates, and the second installation gets copies of its own.
    EXPECT_EQ(childrenOf(apps[0]), (std::vector<std::string>{"v", "l1", "l2", "u10", "u11"}));
    EXPECT_EQ(childrenOf(apps[1]), (std::vector<std::string>{"l1", "l2", "u10", "u11"}));
    EXPECT_EQ(childrenOf(apps[2]), std::vector<std::string>{});
    // Update 10 starts at v_seq 4 and is cur. Update 11 has no start and ends at 9, which is above
    // 4, so it is any.
    EXPECT_EQ(Attributes(merged, "//a/u", "u_status"), (std::vector<std::string>{"cur", "any", "cur", "any"}));
    // 1000000 bytes gives 1 MB, and the fixed 1536 gives 1.54 KB.
    EXPECT_EQ(Attributes(merged, "//a/u", "u_filesize_txt"),
              (std::vector<std::string>{"1 MB", "1.54 KB", "1 MB", "1.54 KB"}));
    // Update 10's own link travels with it into both installations.
    EXPECT_EQ(Attributes(merged, "//u/l", "l_id"), (std::vector<std::string>{"u10", "u10"}));
}

// An installation finds the first entry, anywhere in the patch data, whose identifier is its own
// written as a plain number.
TEST(Patches, AnInstallationFindsTheEntryOfItsIdentifierAsAPlainNumber)
{
    struct Case {
        const char *installedId;
        const char *entries;
        std::vector<std::string> links;
    };
    const std::string padded = "<a a_id=\"007\"><l l_id=\"padded\"/></a><a a_id=\"7\"><l l_id=\"plain\"/></a>";
    // "007" reads as 7 and finds "7", not the padded entry. For 8, the nested entry is first in
    // document order. " 9" is no key 9. An entry without a_id is not indexed.
    const Case cases[] = {
        {"7", padded.c_str(), {"plain"}},
        {"007", padded.c_str(), {"plain"}},
        {"8", "<x><a a_id=\"8\"><l l_id=\"deeper\"/></a></x><a a_id=\"8\"><l l_id=\"later\"/></a>", {"deeper"}},
        {"9", "<a a_id=\" 9\"><l l_id=\"blank\"/></a>", {}},
        {"10", "<a><l l_id=\"none\"/></a><a a_id=\"10\"><l l_id=\"ten\"/></a>", {"ten"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installedId);
        const std::string merged = kstData::Patches().AddPatches(
            Installed(std::string("<a a_id=\"") + c.installedId + "\" v_id=\"1\" v_seq=\"1\"/>"),
            std::string("<update_data>") + c.entries + "</update_data>", true);
        EXPECT_EQ(Attributes(merged, "//d/a/l", "l_id"), c.links);
    }
}

TEST(Patches, OnlyApplicationsBelowComputerDriveAndFolderAreMerged)
{
    // Of three applications with the same a_id, only the one under c, m and d receives the link.
    const std::string installed = "<kst_gamedata><a a_id=\"5\" v_id=\"1\" v_seq=\"1\"/><c><m><a a_id=\"5\" v_id=\"1\" "
                                  "v_seq=\"1\"/><d><a a_id=\"5\" v_id=\"1\" v_seq=\"1\"/></d></m></c></kst_gamedata>";
    const std::string merged = kstData::Patches().AddPatches(
        installed, "<update_data><a a_id=\"5\"><l l_id=\"1\"/></a></update_data>", false);
    EXPECT_EQ(LoadedXml(merged).SelectNodes("//l").size(), 1u);
    EXPECT_EQ(LoadedXml(merged).SelectNodes("//d/a/l").size(), 1u);
}

// Regression: one update without u_start_seq stopped the merge of every application.
TEST(Patches, ADamagedUpdateOrApplicationIsLeftOutAndReported)
{
    const std::string installed = Installed("<a a_id=\"5\" v_id=\"1\" v_seq=\"1\"/><a a_id=\"6\" v_seq=\"1\"/>"
                                            "<a a_id=\"7\" v_id=\"1\" v_seq=\"1\"/>");
    // Update 50 lacks u_start_seq and 52 lacks u_filesize. 53 has a start that is not a number and
    // 54 one above the int16_t range. Application 6 has an entry but no v_id.
    const std::string patchData = "<update_data><a a_id=\"5\">"
                                  "<u u_id=\"50\" u_end_seq=\"2\" u_filesize=\"1\"/>" + Update("51", 1, 2)
                                  + "<u u_id=\"52\" u_start_seq=\"1\" u_end_seq=\"2\"/>"
                                    "<u u_id=\"53\" u_start_seq=\"x\" u_end_seq=\"2\" u_filesize=\"1\"/>"
                                    "<u u_id=\"54\" u_start_seq=\"40000\" u_end_seq=\"2\" u_filesize=\"1\"/>"
                                    "</a><a a_id=\"6\">" + Update("60", 1, 2) + "</a><a a_id=\"7\">" + Update("70", 1, 2)
                                  + "</a></update_data>";
    std::vector<std::string> skipped;
    const std::string merged = kstData::Patches().AddPatches(installed, patchData, true, &skipped);

    // Missing country attributes read as 0, so the filter keeps 51 and 70.
    EXPECT_EQ(Attributes(merged, "//u", "u_id"), (std::vector<std::string>{"51", "70"}));
    // Reports follow document order: the four bad updates of application 5, then application 6,
    // whose v_id is read only after its entry is found.
    ASSERT_EQ(skipped.size(), 5u);
    EXPECT_NE(skipped[0].find("u_id=\"50\""), std::string::npos) << skipped[0];
    EXPECT_NE(skipped[0].find("u_start_seq"), std::string::npos) << skipped[0];
    EXPECT_NE(skipped[1].find("u_filesize"), std::string::npos) << skipped[1];
    EXPECT_NE(skipped[2].find("not a number"), std::string::npos) << skipped[2];
    EXPECT_NE(skipped[3].find("out of range"), std::string::npos) << skipped[3];
    EXPECT_NE(skipped[4].find("a_id=\"6\""), std::string::npos) << skipped[4];
    EXPECT_NE(skipped[4].find("v_id"), std::string::npos) << skipped[4];

    // Without a list to report to, the merge goes on all the same.
    EXPECT_EQ(kstData::Patches().AddPatches(installed, patchData, true), merged);
}

TEST(Patches, TextsThatDoNotParseRaiseTheLibrarysError)
{
    kstData::Patches patches;
    // Both texts are broken; the installed text is loaded first, so its description is raised.
    const com::Error both = ErrorOf([&] { patches.AddPatches("<broken", "<broken", true); });
    // The number is pinned as it stands, and the second failure must carry the same one.
    EXPECT_EQ(static_cast<uint32_t>(both.Number()), 0x80040833u);
    EXPECT_EQ(both.Description(), "Unable to load data for installed applications");
    // The source joins the component, the module and the procedure with dots.
    EXPECT_EQ(both.Source(), "Kestrune Client Interface.Patches.AddPatches");

    // An empty installed document loads, so the patch data is what fails.
    const com::Error patchData = ErrorOf([&] { patches.AddPatches(Installed(""), "not xml", true); });
    EXPECT_EQ(patchData.Number(), both.Number());
    EXPECT_EQ(patchData.Description(), "Unable to load data for available patches");

    const com::Error count = ErrorOf([&] { patches.CountPatches("<broken"); });
    EXPECT_EQ(count.Source(), "Kestrune Client Interface.Patches.CountPatches");
}

TEST(Patches, CountsDistinctUpdatesThatApplyToManagedApplications)
{
    // Counted are 1 and 2 of the first managed application and 6 of the second. Its repeated 1 and
    // the statuses old, new and x do not count, and applications with a_manage 0 or none are left
    // out.
    const std::string text = Installed(
        "<a a_manage=\"1\"><u u_id=\"1\" u_status=\"cur\"/><u u_id=\"2\" u_status=\"any\"/>"
        "<u u_id=\"3\" u_status=\"old\"/><u u_id=\"4\" u_status=\"new\"/><u u_id=\"5\" u_status=\"x\"/></a>"
        "<a a_manage=\"1\"><u u_id=\"1\" u_status=\"any\"/><u u_id=\"6\" u_status=\"cur\"/></a>"
        "<a a_manage=\"0\"><u u_id=\"7\" u_status=\"cur\"/></a><a><u u_id=\"8\" u_status=\"cur\"/></a>");
    EXPECT_EQ(kstData::Patches().CountPatches(text), 3);
    // Nothing to count gives 0 rather than an error.
    EXPECT_EQ(kstData::Patches().CountPatches(Installed("")), 0);
}

TEST(Patches, RemovalsAndFlagResetsChangeTheDocumentInPlace)
{
    kstData::Patches patches;
    xml::Document doc = LoadedXml(Installed("<a a_update_q=\"0\" a_dupes_q=\"0\"><l/><l/><u><l/></u><u/></a>"
                                       "<a a_update_q=\"1\"><l/></a><a a_update_q=\"0\"/>"));
    // Two links of the first application and one of the second are counted; the link inside an
    // update is not.
    EXPECT_EQ(patches.RemoveLinks(doc), 3);
    EXPECT_EQ(doc.SelectNodes("//a/l").size(), 0u);
    EXPECT_EQ(doc.SelectNodes("//u/l").size(), 1u); // an update's own links stay
    // The two updates of the first application.
    EXPECT_EQ(patches.RemovePatches(doc), 2);
    EXPECT_EQ(doc.SelectNodes("//u").size(), 0u);
    EXPECT_EQ(patches.RemoveLinks(doc), 0);
    EXPECT_EQ(patches.RemovePatches(doc), 0);

    EXPECT_EQ(patches.ResetManageFlags(doc), 3);
    EXPECT_EQ(Attributes(doc.Xml(), "//a", "a_dupes_q"), (std::vector<std::string>{"1", "1", "1"}));
    // Only two applications had a_update_q "0"; the one with "1" is not counted.
    EXPECT_EQ(patches.ResetUpdateFlags(doc), 2);
    EXPECT_EQ(Attributes(doc.Xml(), "//a", "a_update_q"), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(doc.DocumentElement().GetAttribute("update_q_all"), "1");

    xml::Document none = LoadedXml("<kst_gamedata/>");
    // A root without applications still gets update_q_all.
    EXPECT_EQ(patches.ResetUpdateFlags(none), 0);
    EXPECT_EQ(none.DocumentElement().GetAttribute("update_q_all"), "1");
}

// Regression: a document that did not load (no root element) answered 0 as if it had nothing to
// reset, so the preferences window wrote the empty document back over the game data file.
TEST(Patches, InPlaceMethodsRefuseADocumentWithoutRoot)
{
    kstData::Patches patches;
    const std::pair<const char *, std::function<void(xml::Document &)>> cases[] = {
        {"RemoveLinks", [&](xml::Document &doc) { patches.RemoveLinks(doc); }},
        {"RemovePatches", [&](xml::Document &doc) { patches.RemovePatches(doc); }},
        {"ResetManageFlags", [&](xml::Document &doc) { patches.ResetManageFlags(doc); }},
        {"ResetUpdateFlags", [&](xml::Document &doc) { patches.ResetUpdateFlags(doc); }},
    };
    for (const auto &[method, call] : cases) {
        SCOPED_TRACE(method);
        xml::Document notLoaded;
        // An unclosed element does not load, so the document has no root.
        ASSERT_FALSE(notLoaded.LoadXml("<kst_gamedata><c>"));
        const com::Error e = ErrorOf([&] { call(notLoaded); });
        // Each method raises under its own procedure name.
        EXPECT_EQ(e.Number(), com::ObjectNotSetError);
        EXPECT_EQ(e.Source(), std::string("Kestrune Client Interface.Patches.") + method);
    }
}
