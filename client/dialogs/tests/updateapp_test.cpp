#include "dialogs/frmupdateapp.h"
#include "dialogs/updateappform.h"
#include "services/testsupport/fakes.h"
#include "services/basdata.h"
#include "testhost.h"

#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Kestrune;

// Two search types; the computer HOST (c_id 7) appears in both, OFFICE (c_id 8) in the games
// only. Each application carries a test key `k`.
constexpr const char *Results = R"(<kst_searchresults>
  <s s_a_type="1">
    <c c_id="7" c_name="HOST" c_local="1"><m m_name="c:">
      <d d_name="games_foo"><a k="foo1" a_id="10" a_name="Foo &amp; Bar" v_id="101" v_name="1.1 &amp; more" a_previous_v_id="100" a_previous_v_name="1.0" a_update_q="1"/></d>
      <d d_name="games_foo2"><a k="foo2" a_id="10" a_name="Foo &amp; Bar" v_id="100" a_previous_v_id="100" a_update_q="1"/></d>
      <d d_name="games_baz"><a k="baz" a_id="20" a_name="Baz" v_id="-1" a_previous_v_id="200" a_update_q="0"/></d>
    </m></c>
    <c c_id="8" c_name="OFFICE" c_local="0"><m m_name="games">
      <d d_name="foo"><a k="office-foo" a_id="10" a_name="Foo &amp; Bar" a_update_q="1"/></d>
    </m></c>
  </s>
  <s s_a_type="5">
    <c c_id="7" c_name="HOST" c_local="1"><m m_name="z:">
      <d d_name="drv"><a k="driver" a_id="30" a_name="Driver" a_update_q="0"/></d>
    </m></c>
  </s>
</kst_searchresults>)";

struct UpdateAppFixture : ::testing::Test {
    Kestrune::test::ClientFixture fixture;
    Client &client = *fixture.client;
    Kestrune::test::TestHost host;

    void SetUp() override
    {
        ObjectFactory factory;
        client.Data().Create(DataObject::SearchResultsDOM, factory);
        ASSERT_TRUE(client.Data().SearchResultsDOM().LoadXml(Results));
    }
    xml::Node Application(const std::string &key)
    {
        return SelectWhere(client.Data().SearchResultsDOM().DocumentElement(), ".//a", {{"k", key}}).at(0);
    }
    std::map<std::string, std::string> Flags()
    {
        std::map<std::string, std::string> flags;
        for (const xml::Node &a : client.Data().SearchResultsDOM().SelectNodes("//a"))
            flags[a.GetAttribute("k").value_or("")] = a.GetAttribute("a_update_q").value_or("-");
        return flags;
    }
};

TEST_F(UpdateAppFixture, EachOptionWritesTheAskAgainFlagWhereItShould)
{
    using FlagMap = std::map<std::string, std::string>;
    struct Case {
        int16_t option;
        FlagMap expected;
    };
    const Case cases[] = {
        {OptionAlwaysAsk, {{"foo1", "1"}, {"foo2", "1"}, {"baz", "1"}, {"office-foo", "1"}, {"driver", "1"}}},
        {OptionNotThisCopy, {{"foo1", "0"}, {"foo2", "1"}, {"baz", "0"}, {"office-foo", "1"}, {"driver", "0"}}},
        {OptionNotThisGame, {{"foo1", "0"}, {"foo2", "0"}, {"baz", "0"}, {"office-foo", "0"}, {"driver", "0"}}},
        // Every computer element with the copy's c_id, in the data of every search type.
        {OptionNotThisPC, {{"foo1", "0"}, {"foo2", "0"}, {"baz", "0"}, {"office-foo", "1"}, {"driver", "0"}}},
        {OptionNeverAsk, {{"foo1", "0"}, {"foo2", "0"}, {"baz", "0"}, {"office-foo", "0"}, {"driver", "0"}}},
        // Not an option: nothing written.
        {7, {{"foo1", "1"}, {"foo2", "1"}, {"baz", "0"}, {"office-foo", "1"}, {"driver", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        SetUp();
        UpdateAppForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Application("foo1"), "Kestrune");
        form.Start();
        EXPECT_FALSE(form.OK()) << "step 1 leads on to the question";
        EXPECT_EQ(form.intMode, ModeQuestion);
        form.optSettings_Click(c.option);
        EXPECT_TRUE(form.OK());
        EXPECT_EQ(Flags(), c.expected);
    }
}

TEST_F(UpdateAppFixture, StepsShowTheChangeThenTheQuestion)
{
    UpdateAppForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Application("foo1"), "Kestrune");
    std::vector<UpdateAppView> shown;
    form.onDisplay = [&](const UpdateAppView &view) { shown.push_back(view); };
    form.Start();
    ASSERT_EQ(shown.size(), 1u);
    // "&" shows once: labels take the text as written.
    EXPECT_EQ(shown[0].lblStep1, "Your copy of Foo & Bar has changed\r\n\r\nIt has been updated from 1.0 to 1.1 & more");
    EXPECT_TRUE(shown[0].lblStep1Visible);
    EXPECT_FALSE(shown[0].fraOptionsVisible);
    form.OK();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].lblStep2, "How should Kestrune handle changes like this in future?");
    EXPECT_FALSE(shown[1].lblStep1Visible);
    EXPECT_TRUE(shown[1].lblStep2Visible && shown[1].fraOptionsVisible && shown[1].butOKVisible);
    // OK without a click on an option applies option 0.
    EXPECT_TRUE(form.OK());
    EXPECT_EQ(Flags().at("baz"), "1");
}

TEST_F(UpdateAppFixture, UnidentifiedVersionEndsWithAdviceAndWritesNothing)
{
    const std::string before = client.Data().SearchResultsDOM().Xml();
    UpdateAppForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Application("baz"), "Kestrune");
    form.Start();
    EXPECT_EQ(form.View().lblStep1, "Your copy of Baz has changed\r\n\r\nKestrune is not able to identify the new version");
    form.optSettings_Click(OptionNeverAsk);
    EXPECT_FALSE(form.OK());
    EXPECT_EQ(form.intMode, ModeUnidentified);
    EXPECT_FALSE(form.View().fraOptionsVisible);
    EXPECT_TRUE(form.View().lblStep2Tall);
    EXPECT_NE(form.View().lblStep2.find("'Get Latest Updates' and then 'Search for My Games' may help Kestrune"),
              std::string::npos);
    EXPECT_TRUE(form.OK());
    EXPECT_EQ(client.Data().SearchResultsDOM().Xml(), before);
}

// The check after a games search, with the real window logic answering: a choice that clears the
// flag on the other copies spares them the window in the same pass.
TEST_F(UpdateAppFixture, CheckUpdatesAsksOnceWhenTheAnswerCoversTheOtherCopies)
{
    Application("foo2").SetAttribute("v_id", "102"); // changed as well
    Application("office-foo").SetAttribute("a_previous_v_id", "1");
    fixture.dialogs.onUpdateApp = [&](const xml::Node &application) {
        UpdateAppForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), application, "Kestrune");
        form.Start();
        form.OK();
        form.optSettings_Click(OptionNotThisGame);
        form.OK();
    };
    EXPECT_TRUE(CheckUpdates(client));
    EXPECT_EQ(fixture.dialogs.updateApp, (std::vector<std::string>{"Foo & Bar"}));
}

TEST_F(UpdateAppFixture, WindowStartsAtStepOneWithOptionZeroAndClosingWritesNothing)
{
    const std::string before = client.Data().SearchResultsDOM().Xml();
    for (const double factor : {1.0, 0.8}) {
        host.factor = factor;
        frmUpdateApp window(host, nullptr, client.Data().SearchResultsDOM(), Application("foo1"));
        window.Load();
        EXPECT_EQ(window.Form().intMode, ModeChanged);
        EXPECT_TRUE(static_cast<QRadioButton *>(window.Control("optSettings(0)"))->isChecked());
        EXPECT_TRUE(window.Control("lblStep1")->isVisibleTo(&window));
        EXPECT_FALSE(window.Control("fraOptions")->isVisibleTo(&window));
        EXPECT_EQ(static_cast<QLabel *>(window.Control("lblTitle"))->text(), "Game Changed!");
        EXPECT_EQ(window.GP0X(2), 310);
        EXPECT_EQ(window.GP0Y(5), 291);
        EXPECT_EQ(window.GP0X(8), 0);
        window.butOK_Click();
        EXPECT_TRUE(window.Control("fraOptions")->isVisibleTo(&window));
        window.close(); // closed another way in step 2
        EXPECT_TRUE(window.Unloaded());
        EXPECT_EQ(client.Data().SearchResultsDOM().Xml(), before);
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(UpdateAppFixture, WindowAppliesTheClickedOption)
{
    frmUpdateApp window(host, nullptr, client.Data().SearchResultsDOM(), Application("foo1"));
    window.Load();
    window.butOK_Click();
    static_cast<QRadioButton *>(window.Control("optSettings(1)"))->click();
    window.butOK_Click();
    EXPECT_TRUE(window.Unloaded());
    EXPECT_EQ(Flags().at("foo1"), "0");
    EXPECT_EQ(Flags().at("foo2"), "1");
}

} // namespace
