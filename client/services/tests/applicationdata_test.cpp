#include "services/applicationdata.h"

#include <gtest/gtest.h>

namespace Kestrune {
namespace {

// The answers from the kept text are those of the tree, whatever the markup: applications at any
// depth (the root among them), but none in a namespace; the root's attribute as a full load reads it.
TEST(ApplicationData, TheKeptTextAnswersAsTheTreeDoes)
{
    const char *texts[] = {
        "<kst_applicationdata created='2026-03-01 10:00:00'><a a_id='1'><v><a/></v></a><a a_id='2'/></kst_applicationdata>",
        "<?xml version='1.0'?>\n<!-- data -->\n<kst_applicationdata created=\"&lt;x&amp;&#65;\">\n  <a/>\n</kst_applicationdata>",
        "<a created='root'><b><a/></b></a>",
        "<kst_applicationdata/>",
        "<kst_applicationdata><b/></kst_applicationdata>",
        "<kst_applicationdata xmlns:p='urn:p'><p:a/><a xmlns='urn:d'/><a/></kst_applicationdata>",
        "<r xmlns='urn:d' created='d'><a/></r>",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        xml::Document kept, tree;
        ASSERT_TRUE(tree.LoadXml(text));
        ASSERT_TRUE(kept.LoadKeepingText(text));
        ASSERT_NE(kept.LoadedText(), nullptr);
        EXPECT_EQ(CountApplications(kept), CountApplications(tree));
        EXPECT_EQ(CountApplications(tree), tree.DocumentElement().SelectNodes("//a").size());
        EXPECT_EQ(HoldsApplications(kept), CountApplications(tree) > 0);
        EXPECT_EQ(HoldsApplications(tree), CountApplications(tree) > 0);
        EXPECT_EQ(RootAttribute(kept, "created"), tree.DocumentElement().GetAttribute("created"));
        EXPECT_EQ(RootAttribute(tree, "created"), tree.DocumentElement().GetAttribute("created"));
    }
    xml::Document none;
    EXPECT_EQ(CountApplications(none), 0u);
    EXPECT_FALSE(HoldsApplications(none));
    EXPECT_EQ(RootAttribute(none, "created"), std::nullopt);
}

} // namespace
} // namespace Kestrune
