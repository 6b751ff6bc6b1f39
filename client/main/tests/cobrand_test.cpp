// The co-brand editions: the picture sets, the partner logos and links, the partner panel.
#include "main/testsupport/fakekit.h"

#include "main/cobrand.h"
#include "main/mainshell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

using ::testing::IsEmpty;

TEST(CoBrand, PictureSetByIdentifier)
{
    const std::pair<const char *, PictureSet> cases[] = {
        {"0", PictureSet::Own},          {"", PictureSet::Own},           {"OPLA001", PictureSet::Opla},
        {"opla001", PictureSet::Opla},   {"KVX001", PictureSet::Kovex},   {"kvx001", PictureSet::Kovex},
        {"KVX001 ", PictureSet::Own},    {" KVX001", PictureSet::Own},    {"QM-001", PictureSet::Own},
    };
    for (const auto &[skin, set] : cases)
        EXPECT_EQ(PictureSetOf(skin), set) << skin;
}

class SkinLoad : public ::testing::Test {
protected:
    void Load(const char *skin)
    {
        host.kit.skin = skin;
        shell.Form_Load();
    }
    FakeHost host;
    FakeView view;
    MainShell shell{host, view};
};

TEST_F(SkinLoad, SecondPartnerInLowerCaseGetsItsPicturesEverywhere)
{
    Load("kvx001");
    EXPECT_EQ(view.pictures["Background"], "sknKovexBackground");
    EXPECT_EQ(view.pictures["butAbout"], "sknKovexAbout");
    EXPECT_EQ(view.pictures["banDrivers"], "sknKovexBanDrivers");
    EXPECT_EQ(view.pictures["picControlBox"], "sknKovexControlBox");
    EXPECT_EQ(view.pictures["picIntroduction"], "sknKovexIntroduction");
    // The tab strip takes the partner's tab through the tab holders.
    EXPECT_EQ(view.pictures["picTabs"], "sknKovexTabBlank");
    shell.DisplayGraphics(6);
    EXPECT_EQ(view.pictures["picTabs"], "sknKovexTabDrivers");
    EXPECT_TRUE(view.IsVisible("butKovexLink"));
    EXPECT_EQ(view.pictures["butKovexLink"], "sknKovexKovexLink");
}

TEST_F(SkinLoad, FirstPartnerGetsItsLinkPictureButNeverTheButton)
{
    Load("OPLA001");
    EXPECT_EQ(view.pictures["butKovexLink"], "sknOplaKovexLink");
    shell.DisplayGraphics(6);
    EXPECT_FALSE(view.IsVisible("butKovexLink"));
    EXPECT_EQ(view.pictures["picTabs"], "sknOplaTabDrivers");
}

TEST_F(SkinLoad, OwnSkinKeepsTheDesignPictures)
{
    for (const char *skin : {"0", "KVX001 ", "QM-001"}) {
        SCOPED_TRACE(skin);
        FakeHost other;
        FakeView otherView;
        other.kit.skin = skin;
        MainShell(other, otherView).Form_Load();
        EXPECT_FALSE(otherView.pictures.contains("Background"));
        EXPECT_FALSE(otherView.pictures.contains("butAbout"));
        EXPECT_EQ(otherView.pictures["picTabs"], "swpTabBlank");
    }
}

struct LogoCase {
    const char *skin;
    const char *picture;
    kit::TwipRect rect;
};

TEST_F(SkinLoad, PartnerLogos)
{
    const LogoCase cases[] = {
        {"QM-001", "swpLogoTarnwick", {390, 5970, 2535, 2325}},
        {"zlb001", "swpLogoVelloran", {350, 5700, 2535, 2610}},
        {"MIRO001", "swpLogo001", {570, 5970, 2175, 2250}},
        {"miro002", "swpLogo002", {900, 6000, 1280, 1280}},
    };
    for (const LogoCase &c : cases) {
        SCOPED_TRACE(c.skin);
        FakeHost other;
        FakeView otherView;
        other.kit.skin = c.skin;
        MainShell logoShell(other, otherView);
        logoShell.Form_Load();
        EXPECT_EQ(otherView.pictures["picLogo"], c.picture);
        EXPECT_TRUE(otherView.IsVisible("picLogo"));
        const kit::TwipRect rect = otherView.rects["picLogo"];
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.width, c.rect.width);
        EXPECT_EQ(rect.height, c.rect.height);
        ASSERT_FALSE(logoShell.strLogoURL.empty());
        logoShell.picLogo_Click();
        EXPECT_EQ(other.launched, std::vector<std::string>{logoShell.strLogoURL});
        EXPECT_FALSE(otherView.IsVisible("brwBrand"));
    }
}

TEST_F(SkinLoad, NoLogoNoLink)
{
    Load("0");
    EXPECT_FALSE(view.IsVisible("picLogo"));
    EXPECT_EQ(view.pictures["picLogo"], "");
    EXPECT_TRUE(shell.strLogoURL.empty());
    shell.picLogo_Click();
    EXPECT_THAT(host.launched, IsEmpty());
    shell.butKovexLink_Click();
    EXPECT_EQ(host.launched, std::vector<std::string>{std::string(KovexSiteURL)});
}

TEST_F(SkinLoad, PartnerPanelIsABarePageShownOnlyOnline)
{
    host.online = true;
    Load("KVX001");
    EXPECT_TRUE(view.IsVisible("brwBrand"));
    EXPECT_EQ(view.brand.calls, std::vector<std::string>{"Navigate2 " + std::string(KovexPanelPages[0])});
    EXPECT_FALSE(view.brand.options.at(BrowserOption::AddressBar));
    EXPECT_TRUE(view.brand.options.at(BrowserOption::Silent));
    EXPECT_FALSE(view.brand.options.at(BrowserOption::TheaterMode));
    EXPECT_EQ(view.brand.options.size(), 9u);
    EXPECT_TRUE(shell.strLogoURL.empty());
}

TEST_F(SkinLoad, PartnerPanelOfflineAtLoadComesBackWithoutAPage)
{
    host.online = false;
    Load("KVX001");
    EXPECT_FALSE(view.IsVisible("brwBrand"));
    EXPECT_THAT(view.brand.calls, IsEmpty());
    host.online = true;
    shell.tmrMain_Timer();
    EXPECT_TRUE(view.IsVisible("brwBrand"));
    EXPECT_THAT(view.brand.calls, IsEmpty());
}

} // namespace
} // namespace Kestrune::test
