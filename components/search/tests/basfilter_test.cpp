/*
 * Tests the version filter on installations built in memory: each case lays candidate v elements
 * under one a element, runs FilterVersions or a single removal rule, then reads back the
 * installation's chosen v_id, v_name, v_seq and v_cid with the surviving candidates as one line of
 * text. The table pins the combined outcomes under every option, each rule alone, the weight
 * tolerance and the option bits that are ignored.
 */
#include "reports.h"

#include "basfilter_p.h"
#include "brcLocator/filter.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

namespace brcLocator {
namespace {

// One ranked version; the missing-file count the rules compare is fMax minus fAct, so 5 and 2 give
// 3.
struct Candidate {
    const char *id;
    int vMax, vAct, fMax, fAct;
    const char *weight; // v_weight as the ranking wrote it; nullptr for none
};

// An installation holding the candidates, each with v_cid = "c" + its id.
xml::Node Installation(xml::Document &doc, const std::vector<Candidate> &candidates)
{
    doc.SetDocumentElement(doc.CreateElement("a"));
    xml::Node a = doc.DocumentElement();
    a.SetAttribute("a_id", "1");
    for (const auto &c : candidates) {
        xml::Node v = doc.CreateElement("v");
        v.SetAttribute("v_id", c.id);
        v.SetAttribute("v_name", std::string("Version ") + c.id);
        v.SetAttribute("v_seq", std::string("s") + c.id);
        v.SetAttribute("v_max", std::to_string(c.vMax));
        v.SetAttribute("v_act", std::to_string(c.vAct));
        v.SetAttribute("f_max", std::to_string(c.fMax));
        v.SetAttribute("f_act", std::to_string(c.fAct));
        v.SetAttribute("v_cid", std::string("c") + c.id);
        if (c.weight)
            v.SetAttribute("v_weight", c.weight);
        a.AppendChild(v);
    }
    return a;
}

// "v_id/v_name/v_seq/v_cid | kept candidates as v_id:v_name:v_guess"
std::string Outcome(const xml::Node &a)
{
    auto attr = [](const xml::Node &n, const char *name) { return n.GetAttribute(name).value_or(""); };
    // Attributes the filter never wrote come out empty, so an installation the rules did not label
    // reads "///" before the bar.
    std::string text = attr(a, "v_id") + "/" + attr(a, "v_name") + "/" + attr(a, "v_seq") + "/" + attr(a, "v_cid") + " |";
    for (const auto &v : a.SelectNodes("v"))
        text += " " + attr(v, "v_id") + ":" + attr(v, "v_name") + ":" + attr(v, "v_guess");
    return text;
}

struct RuleCase {
    const char *name;
    std::vector<Candidate> candidates;
    int16_t options;
    const char *outcome;
};

const RuleCase kRuleCases[] = {
    // The outcome with every rule, by what the removal rules leave.
    {"none left", {}, 63, "0/N/A/0/0 |"},
    {"one, fully matched", {{"7", 4, 4, 2, 2, "1"}}, 63, "7/Version 7/s7/c7 | 7:Version 7:"},
    {"one, not fully matched", {{"7", 4, 3, 2, 2, "0.75"}}, 63,
     "-1/Unknown Version/-1/c7 | -1:Unknown Version:7"},
    {"several, the first fully matched", {{"7", 4, 4, 2, 2, "1"}, {"8", 4, 4, 2, 2, "1"}}, 63,
     "-1/Multiple Matches/-1/c7 | -1:Multiple Matches:7"},
    {"several, the first not fully matched", {{"7", 4, 2, 2, 2, "0.5"}, {"8", 4, 2, 2, 2, "0.5"}}, 63,
     "-1/Unknown Version/-1/c7 | -1:Unknown Version:7"},
    {"the best weight wins", {{"7", 4, 2, 2, 2, "0.5"}, {"8", 4, 4, 2, 2, "1"}}, 63, "8/Version 8/s8/c8 | 8:Version 8:"},
    // Each rule by itself.
    {"weights within 0.00001 stay", {{"7", 0, 0, 1, 1, "0.5"}, {"8", 0, 0, 1, 1, "0.499995"}}, 1,
     "-1/Unknown Version/-1/0 | 7:Version 7: 8:Version 8:"},
    {"a weight further below goes", {{"7", 0, 0, 1, 1, "0.5"}, {"8", 0, 0, 1, 1, "0.49998"}}, 1,
     "7/Version 7/s7/c7 | 7:Version 7:"},
    {"missing files 0, 0, 2", {{"1", 0, 0, 3, 3, "1"}, {"2", 0, 0, 2, 2, "1"}, {"3", 0, 0, 4, 2, "1"}}, 2,
     "-1/Unknown Version/-1/0 | 1:Version 1: 2:Version 2:"},
    {"missing files 1, 3, 3", {{"1", 0, 0, 3, 2, "1"}, {"2", 0, 0, 4, 1, "1"}, {"3", 0, 0, 5, 2, "1"}}, 2,
     "1/Version 1/s1/c1 | 1:Version 1:"},
    {"file counts 4, 6, 6", {{"1", 0, 0, 4, 4, "1"}, {"2", 0, 0, 6, 6, "1"}, {"3", 0, 0, 6, 6, "1"}}, 4,
     "-1/Unknown Version/-1/0 | 2:Version 2: 3:Version 3:"},
    {"equal measures: only duplicates decide", {{"1", 2, 2, 1, 1, "1"}, {"2", 2, 2, 1, 1, "1"}}, 7,
     "-1/Unknown Version/-1/0 | 1:Version 1: 2:Version 2:"},
    {"options 0", {{"1", 4, 1, 4, 1, "0.25"}, {"2", 4, 4, 4, 4, "1"}}, 0,
     "-1/Unknown Version/-1/0 | 1:Version 1: 2:Version 2:"},
    {"options 32 alone", {{"1", 4, 1, 4, 1, "0.25"}, {"2", 4, 4, 4, 4, "1"}}, 32,
     "-1/Unknown Version/-1/0 | 1:Version 1: 2:Version 2:"},
    {"bits 64 and above are ignored", {{"7", 4, 4, 2, 2, "1"}, {"8", 4, 4, 2, 2, "1"}}, 255,
     "-1/Multiple Matches/-1/c7 | -1:Multiple Matches:7"},
    // Fault: a weight that could not be read took the value of the candidate before it.
    {"an unreadable weight counts as 0", {{"7", 4, 4, 2, 2, "1"}, {"8", 4, 4, 2, 2, nullptr}}, 1,
     "7/Version 7/s7/c7 | 7:Version 7:"},
};

class FilterRules : public fixture::ReportsTest {};

TEST_F(FilterRules, GiveTheOutcomeOfTheirOptions)
{
    for (const auto &c : kRuleCases) {
        SCOPED_TRACE(c.name);
        // A fresh document per case, so no candidate of one case reaches the next.
        xml::Document doc;
        xml::Node a = Installation(doc, c.candidates);
        const std::string id = FilterVersions(a, c.options);
        EXPECT_EQ(Outcome(a), c.outcome);
        // The returned id must equal the v_id written on the installation, including "-1" when
        // none is chosen.
        EXPECT_EQ(id, a.GetAttribute("v_id"));
    }
}

TEST_F(FilterRules, RemovalRulesCountWhatTheyRemove)
{
    xml::Document doc;
    // Weights are 1, 0.5 and 1; missing files are 1, 3 and 3, and file counts 3, 4 and 5; the
    // getters below read these before anything is removed.
    xml::Node a = Installation(doc, {{"1", 0, 0, 3, 2, "1"}, {"2", 0, 0, 4, 1, "0.5"}, {"3", 0, 0, 5, 2, "1"}});
    EXPECT_DOUBLE_EQ(GetBestWeight(a), 1);
    EXPECT_EQ(GetMaxFileDiff(a), 3);
    EXPECT_EQ(GetBestFileDiff(a), 1);
    EXPECT_EQ(GetBestFileCount(a), 5);
    // Candidate 2 goes for its weight 0.5; of candidates 1 and 3 left, missing 1 and 3, candidate
    // 3 goes next.
    EXPECT_EQ(RemoveLowestVersionWeights(a), 1);
    EXPECT_EQ(RemoveHighestMissingFiles(a), 1);
    EXPECT_EQ(RemoveLowestFileCount(a), -1); // one left
    EXPECT_EQ(FlagAsUnknown(a), 1);
    EXPECT_EQ(Outcome(a), "/// | 1:Version 1:"); // not labelled by the rules themselves
}

TEST_F(FilterRules, FlagAsUnmanagedProposesZeroForAnIncompleteCandidate)
{
    xml::Document doc;
    xml::Node a = Installation(doc, {{"1", 2, 2, 3, 2, "1"}});
    // The candidate lacks a file (f_act 2 of f_max 3): the weight rule alone leaves a_manage at 1,
    // while the unmanaged flag sets it to 0.
    FilterVersions(a, brcFilterOptions::LowWeights);
    EXPECT_EQ(a.GetAttribute("a_manage"), "1");
    FilterVersions(a, brcFilterOptions::FlagUnmanaged);
    EXPECT_EQ(a.GetAttribute("a_manage"), "0");
}

} // namespace
} // namespace brcLocator
