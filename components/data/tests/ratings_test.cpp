/*
 * Tests kstData::Ratings. Small builders write installed-application XML and rating XML as
 * strings. Merge runs AddRatings on the installed root. The tests then read back the rs_percent,
 * rs_highest and rs_status attributes it adds, check which application each group lands under, the
 * count it returns and the errors it raises. The last test covers CountRatings and RemoveRatings.
 * AddRatings may replace the element it is given with the root of a new document, so callers read
 * the result through that element.
 */
#include "kstData/ratings.h"

#include "com/error.h"
#include "testsupport/errorof.h"
#include "testsupport/xmltext.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

namespace {

using testsupport::LoadedXml;

std::string Installed(const std::string &applications)
{
    // Puts the applications at the depth the installed data keeps them: under kst_driverdata, c, m
    // and d.
    return "<kst_driverdata><c><m><d>" + applications + "</d></m></c></kst_driverdata>";
}

std::string App(int aId, int vId, int vSeq)
{
    // An application's v_seq is what each score's v_seq is compared with to give rs_status.
    return "<a a_id=\"" + std::to_string(aId) + "\" v_id=\"" + std::to_string(vId) + "\" v_seq=\""
           + std::to_string(vSeq) + "\"/>";
}

std::string Score(int aId, int vSeq, const std::string &score)
{
    return "<rs a_id=\"" + std::to_string(aId) + "\" v_seq=\"" + std::to_string(vSeq) + "\" rs_score=\"" + score
           + "\"/>";
}

std::string Group(int rId, const std::string &maxScore, const std::string &scores)
{
    return "<r r_id=\"" + std::to_string(rId) + "\" r_max_score=\"" + maxScore + "\">" + scores + "</r>";
}

std::vector<std::string> Attributes(const xml::Node &from, const std::string &pattern, const std::string &name)
{
    std::vector<std::string> values;
    for (const xml::Node &node : from.SelectNodes(pattern))
        values.push_back(node.GetAttribute(name).value_or("(none)"));
    return values;
}

// Merges the rating data into the installed data and returns the new root element.
xml::Node Merge(const std::string &installed, const std::string &ratings, int32_t *count = nullptr)
{
    xml::Node element = LoadedXml(installed).DocumentElement();
    // The ratings get their rating_data root here, so callers pass only the groups.
    const int32_t n = kstData::Ratings().AddRatings(element, "<rating_data>" + ratings + "</rating_data>");
    if (count)
        *count = n;
    // This returns element rather than the loaded document's root, because AddRatings hands back a
    // new root through it.
    return element;
}

} // namespace

TEST(Ratings, PercentagesOfTheGroupsMaximumOrHighestScore)
{
    struct Case {
        const char *maxScore;
        std::vector<std::string> scores;
        std::vector<std::string> percents;
        std::vector<std::string> highest;
    };
    // With a maximum of 10, a score of 5 gives 50. With a maximum of 0 or -1 the highest score
    // stands in, so 3 of 6 gives 50. 2 of 3 prints as 66.6667. A negative score gets 0 and is
    // never highest.
    const Case cases[] = {
        {"10", {"5", "10", "-1"}, {"50", "100", "0"}, {"0", "1", "0"}},
        {"0", {"3", "6"}, {"50", "100"}, {"0", "1"}},
        {"3", {"2"}, {"66.6667"}, {"1"}},
        {"8", {"2.5", "0"}, {"31.25", "0"}, {"1", "0"}},
        {"-1", {"1.5", "3"}, {"50", "100"}, {"0", "1"}},
        // Regression: a group without a maximum whose scores are all 0 divided by zero and
        // stopped the whole merge.
        {"0", {"0", "0", "-1"}, {"0", "0", "0"}, {"1", "1", "0"}},
        // Regression: scores near the end of the four-decimal range were refused as overflow.
        {"921000000000000", {"921000000000000", "460500000000000"}, {"100", "50"}, {"1", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxScore + std::string(" ") + c.scores[0]);
        std::string scores;
        for (const std::string &s : c.scores)
            scores += Score(1, 1, s);
        const xml::Node merged = Merge(Installed(App(1, 4, 1)), Group(9, c.maxScore, scores));
        EXPECT_EQ(Attributes(merged, "//rs", "rs_percent"), c.percents);
        EXPECT_EQ(Attributes(merged, "//rs", "rs_highest"), c.highest);
    }
}

TEST(Ratings, StatusAgainstTheInstalledVersion)
{
    const std::string scores = Score(1, 5, "1") + Score(1, 7, "2") + Score(1, 9, "3") + Score(1, 0, "4")
                               + Score(1, 7, "-1");
    struct Case {
        int vId;
        std::vector<std::string> status;
    };
    const Case cases[] = {
        {12, {"old", "cur", "new", "x", "N/A"}},
        {0, {"old", "cur", "new", "x", "N/A"}},
        {-1, {"x", "x", "x", "x", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vId);
        // The installed v_seq is 7, so score v_seq 5 gives old, 7 gives cur, 9 gives new and 0
        // gives x. A negative score gives N/A. An installed v_id of -1 turns every status into x.
        const xml::Node merged = Merge(Installed(App(1, c.vId, 7)), Group(3, "10", scores));
        EXPECT_EQ(Attributes(merged, "//rs", "rs_status"), c.status);
    }
}

TEST(Ratings, AGroupGoesOnceUnderTheFirstApplicationThatHasAScoreInIt)
{
    // In document order the applications are a_id 1 (already holding group 77), a_id 2, a_id 1
    // again and a_id 4.
    const std::string installed = Installed("<a a_id=\"1\" v_id=\"2\" v_seq=\"3\"><r r_id=\"77\" r_max_score=\"1\"/></a>"
                                            + App(2, 5, 3) + App(1, 2, 3) + App(4, 1, 1));
    // Group 10 scores a_id 2 and a_id 1, and goes under apps[0] because that a_id 1 comes first in
    // the document. Group 12 names only a_id 3, which is not installed, so the count is 2.
    const std::string ratings = Group(10, "10", Score(2, 3, "4") + Score(1, 1, "8"))
                                + Group(11, "10", Score(1, 3, "9")) + Group(12, "10", Score(3, 1, "1"));
    const xml::Document original = LoadedXml(installed);
    xml::Node element = original.DocumentElement();
    const int32_t count = kstData::Ratings().AddRatings(element, "<rating_data>" + ratings + "</rating_data>");

    EXPECT_EQ(count, 2);
    const xml::NodeList apps = element.SelectNodes("//a");
    ASSERT_EQ(apps.size(), 4u);
    // Group 77, which was already under this application, is not among its groups in the result.
    EXPECT_EQ(Attributes(apps[0], "./r", "r_id"), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(Attributes(apps[1], "./r", "r_id"), std::vector<std::string>{});
    EXPECT_EQ(Attributes(apps[2], "./r", "r_id"), std::vector<std::string>{});
    EXPECT_EQ(Attributes(apps[3], "./r", "r_id"), std::vector<std::string>{});
    // Every score of a copied group is judged against the application it went under.
    EXPECT_EQ(Attributes(apps[0], "./r/rs", "rs_status"), (std::vector<std::string>{"cur", "old", "cur"}));

    // The element given stays as it was; the one handed back is the root of a new document.
    EXPECT_FALSE(element == original.DocumentElement());
    EXPECT_EQ(original.SelectNodes("//r").size(), 1u);
    EXPECT_EQ(element.OwnerDocument().DocumentElement(), element);
}

TEST(Ratings, FailuresLeaveTheCallersElement)
{
    const xml::Document original = LoadedXml(Installed(App(1, 2, 3)));
    xml::Node element = original.DocumentElement();
    kstData::Ratings ratings;
    try {
        // An unclosed root cannot load, so the call raises before the element is touched.
        ratings.AddRatings(element, "<rating_data>");
        FAIL() << "no error";
    } catch (const com::Error &e) {
        EXPECT_EQ(static_cast<uint32_t>(e.Number()), 0x80040833u);
        EXPECT_EQ(e.Description(), "Unable to load data for available ratings");
        EXPECT_EQ(e.Source(), "Kestrune Client Interface.Ratings.AddRatings");
    }
    EXPECT_EQ(element, original.DocumentElement());

    // A score that is not a number stops the merge: the data is wrong, not merely incomplete.
    for (const char *notANumber : {"lots", "+-5"}) {
        SCOPED_TRACE(notANumber);
        EXPECT_THROW(
            ratings.AddRatings(element, "<rating_data>" + Group(1, "10", Score(1, 3, notANumber)) + "</rating_data>"),
            com::Error);
        EXPECT_EQ(element, original.DocumentElement());
        EXPECT_EQ(original.SelectNodes("//r").size(), 0u);
    }
}

TEST(Ratings, RemoveAndCountGroups)
{
    kstData::Ratings ratings;
    xml::Document doc = LoadedXml(Installed("<a>" + Group(1, "1", "") + Group(2, "1", "") + "</a><a>" + Group(1, "1", "") + "</a>"));
    // Group 1 appears twice. CountRatings counts distinct r_id values, giving 2, while
    // RemoveRatings counts the elements it removes, giving 3.
    EXPECT_EQ(ratings.CountRatings(doc.Xml()), 2);
    EXPECT_EQ(ratings.RemoveRatings(doc), 3);
    EXPECT_EQ(doc.SelectNodes("//r").size(), 0u);
    EXPECT_EQ(ratings.RemoveRatings(doc), 0);
    EXPECT_EQ(ratings.CountRatings(doc.Xml()), 0);
    EXPECT_THROW(ratings.CountRatings("<r r_id=\"1\"><r/></r>"), com::Error); // a group without r_id

    // A document that did not load has no groups to count: that is a failure, not 0.
    xml::Document notLoaded;
    const com::Error e = testsupport::ErrorOf([&] { ratings.RemoveRatings(notLoaded); });
    EXPECT_EQ(e.Number(), com::ObjectNotSetError);
    EXPECT_EQ(e.Source(), "Kestrune Client Interface.Ratings.RemoveRatings");
}
