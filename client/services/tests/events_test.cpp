#include "services/basgeneral.h"

#include "brcLocator/compare.h"
#include "brcLocator/search.h"
#include "services/testsupport/fakes.h"

#include <gtest/gtest.h>

namespace Kestrune {
namespace {

using test::ClientFixture;

// Result documents as the search library writes them.
std::string SearchResultWithMissingPaths()
{
    brcLocator::Search search;
    search.SetProcessInline(true);
    return search.Start("Z:\\nonexistent-kestrune-test\\x|Q:\\Nothing", "<kst_applicationdata/>", false, "*");
}

std::string CompareResultOfUnreadableSearchData()
{
    brcLocator::Compare compare;
    compare.SetProcessInline(true);
    return compare.Start("not xml", "<kst_applicationdata/>", "<installed_apps/>", "");
}

// A filter result with an information, an event of an unknown type, and two short descriptions
// (one character short of the markers; exactly the markers).
constexpr const char *kFilterResult =
    "<installed_apps><c c_name='HOST'/><events>"
    "<event type='3'><description>&lt;![CDATA[Ranked 3 applications]]&gt;</description></event>"
    "<event type='5'><description>&lt;![CDATA[odd one]]&gt;</description></event>"
    "<event type='2'><description>&lt;![CDATA[]]</description></event>"
    "<event type='1'><description>&lt;![CDATA[]]&gt;</description></event>"
    "</events></installed_apps>";

xml::Document EventsDocument()
{
    xml::Document document;
    document.LoadXml("<events/>");
    return document;
}

std::string ErrorLog(const ClientFixture &fixture) { return testsupport::TempDir::ReadFile(fixture.tmp / "program/error.log"); }

TEST(Events, GatheredPerJobAndShownInTheOrderOfTheJobs)
{
    ClientFixture fixture;
    test::FakeMainWindow main(42);
    fixture.client->Program().SetMainWindow(&main);
    xml::Document events = EventsDocument();
    EXPECT_TRUE(AddEvents(*fixture.client, "search", SearchResultWithMissingPaths(), events));
    EXPECT_TRUE(AddEvents(*fixture.client, "compare", CompareResultOfUnreadableSearchData(), events));
    EXPECT_TRUE(AddEvents(*fixture.client, "filter", kFilterResult, events));

    const auto groups = events.DocumentElement().ChildNodes();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].NodeName(), "search");
    EXPECT_EQ(groups[0].ChildNodes().size(), 2u);
    EXPECT_EQ(groups[1].NodeName(), "compare");
    EXPECT_EQ(groups[2].NodeName(), "filter");
    EXPECT_EQ(groups[2].ChildNodes().size(), 4u);

    EXPECT_TRUE(CheckEvents(*fixture.client, events));
    const std::vector<std::string> shown = {
        "Warning\r\n\r\nPath 'Z:\\nonexistent-kestrune-test\\x' could not be found",
        "Warning\r\n\r\nPath 'Q:\\Nothing' could not be found",
        "Error\r\n\r\nThe search data could not be read: line 1, column 1: Start tag expected, '<' not found",
        "Information\r\n\r\nRanked 3 applications",
        "Information\r\n\r\nodd one", // type 5 keeps the heading before it
        "Warning\r\n\r\nodd one",      // too short to unwrap: the text of the event before it
        "Error\r\n\r\n",              // a description of exactly the markers
    };
    EXPECT_EQ(fixture.dialogs.generic, shown);
    EXPECT_EQ(fixture.dialogs.questions, std::vector<bool>(shown.size(), false)) << "events are told, never asked";
    EXPECT_EQ(fixture.dialogs.owners, std::vector<WindowHandle>(shown.size(), 42));
    EXPECT_FALSE(events.DocumentElement()) << "the root goes with the events";
    EXPECT_NE(ErrorLog(fixture).find("basGeneral\tCheckEvents"), std::string::npos);
}

TEST(Events, AResultWithoutEventsAddsAnEmptyGroup)
{
    ClientFixture fixture;
    xml::Document events = EventsDocument();
    EXPECT_FALSE(AddEvents(*fixture.client, "filter", "<installed_apps><events/></installed_apps>", events));
    EXPECT_EQ(events.Xml(), "<events><filter/></events>");
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);
}

TEST(Events, AResultThatIsNoXmlIsReportedAndAddsAnEmptyGroup)
{
    ClientFixture fixture;
    xml::Document events = EventsDocument();
    EXPECT_FALSE(AddEvents(*fixture.client, "compare", "<installed_apps>", events));
    EXPECT_EQ(events.Xml(), "<events><compare/></events>");
    const std::string log = ErrorLog(fixture);
    EXPECT_NE(log.find("0x80040201\tKestrune Client\tbasGeneral\tAddEvents\tKestrune Client.basGeneral.AddEvents\t"
                       "Unable to load compare results XML"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fixture.desktop.asked.empty()) << "a module routine shows nothing";
}

TEST(Events, AfterCheckEventsNoGroupCanBeAddedButTheEventsAreStillCounted)
{
    ClientFixture fixture;
    xml::Document events = EventsDocument();
    EXPECT_FALSE(CheckEvents(*fixture.client, events)) << "no events";
    EXPECT_TRUE(fixture.dialogs.generic.empty());
    EXPECT_FALSE(events.DocumentElement());

    EXPECT_TRUE(AddEvents(*fixture.client, "search", SearchResultWithMissingPaths(), events));
    EXPECT_FALSE(events.DocumentElement());
    EXPECT_NE(ErrorLog(fixture).find("basGeneral\tAddEvents"), std::string::npos);
}

} // namespace
} // namespace Kestrune
