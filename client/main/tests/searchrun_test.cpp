// The search run end to end: the real components on the fixture machine, the real stores, the
// test server's patch and rating data.
#include "runfixture.h"

#include "main/screens.h"

#include <gmock/gmock.h>

namespace Kestrune::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SearchRun : public RunFixture {};

TEST_F(SearchRun, Explore)
{
    shell.butGamesSearch_Click();
    EXPECT_TRUE(shell.fBusy);
    EXPECT_TRUE(RunToEnd());
    std::cout << GameData().Xml() << "\n";
    std::cout << ::testing::PrintToString(session.dialogs.generic) << "\n";
    std::cout << ::testing::PrintToString(host.kit.errors) << "\n";
    std::cout << ::testing::PrintToString(view.captionLog["lblSearchStatus"]) << "\n";
    std::cout << session.client->objSearchResultsDOM->Xml() << "\n";
}

} // namespace
} // namespace Kestrune::testing
