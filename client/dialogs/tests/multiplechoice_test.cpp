#include "dialogs/frmmultiplechoice.h"
#include "dialogs/multiplechoiceform.h"
#include "services/testsupport/fakes.h"
#include "services/basdata.h"
#include "testhost.h"

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace Kestrune;

// Foo is on HOST three times; Bar twice on the other computer, whose name and folder key hold an
// apostrophe; Baz once, told earlier not to ask. Each application carries a test key `k`.
constexpr const char *Results = R"xml(<kst_searchresults>
  <s s_a_type="1">
    <c c_id="7" c_name="HOST" c_local="1">
      <m m_name="c:">
        <d d_name="games_foo" d_text="\Games\Foo"><a k="foo1" a_id="10" a_name="Foo &amp; Sons" a_dupes_q="1"/></d>
        <d d_name="old_foo" d_text="\Old\Foo"><a k="foo2" a_id="10" a_name="Foo &amp; Sons" a_dupes_q="1"/></d>
        <d d_name="baz" d_text="\Baz"><a k="baz" a_id="30" a_name="Baz" a_dupes_q="0"/></d>
      </m>
      <m m_name="d:">
        <d d_name="foo" d_text="\Foo"><a k="foo3" a_id="10" a_name="Foo &amp; Sons" a_dupes_q="1"/></d>
      </m>
    </c>
    <c c_id="8" c_name="ANN'S PC" c_local="0">
      <m m_name="Games">
        <d d_name="bar" d_text="\Bar"><a k="bar1" a_id="20" a_name="Bar" a_dupes_q="1"/></d>
        <d d_name="bar_o'neil" d_text="\Bar (O'Neil)"><a k="bar2" a_id="20" a_name="Bar" a_dupes_q="1"/></d>
      </m>
    </c>
  </s>
</kst_searchresults>)xml";

struct MultipleChoiceFixture : ::testing::Test {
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
    xml::NodeList Copies(const std::vector<const char *> &keys)
    {
        xml::NodeList copies;
        for (const char *key : keys)
            copies.push_back(Application(key));
        return copies;
    }
    // "manage/ask" of each application, in document order.
    std::string Flags()
    {
        std::string out;
        for (const xml::Node &a : client.Data().SearchResultsDOM().SelectNodes("//a"))
            out += a.GetAttribute("k").value_or("") + "=" + a.GetAttribute("a_manage").value_or("-") + "/" +
                   a.GetAttribute("a_dupes_q").value_or("-") + " ";
        return out;
    }
};

TEST_F(MultipleChoiceFixture, ListsTheCopiesWithTheirFolders)
{
    MultipleChoiceForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Copies({"foo1", "foo2", "foo3"}),
                            "Kestrune");
    form.LoadData();
    EXPECT_EQ(form.lblTitle, "Multiple installations of 'Foo & Sons' have been found on 'HOST'.\r\n\r\n"
                             "Select the copies you would like Kestrune to manage:");
    ASSERT_EQ(form.lstApps.size(), 3u);
    EXPECT_EQ(form.lstApps[0].text, "C:\\Games\\Foo");
    EXPECT_EQ(form.lstApps[1].text, "C:\\Old\\Foo");
    EXPECT_EQ(form.lstApps[2].text, "D:\\Foo");
    EXPECT_EQ(form.lstApps[2].itemData, 2);
    EXPECT_TRUE(form.fLocalComputer);
    EXPECT_EQ(form.lngApplicationID, 10);
    EXPECT_EQ(form.varFolderNames, (std::vector<std::string>{"games_foo", "old_foo", "foo"}));
    EXPECT_EQ(form.optDuplicate, DuplicateAlwaysAsk);

    form.LoadData();
    EXPECT_EQ(form.lstApps.size(), 3u) << "a second load starts from an empty list";

    MultipleChoiceForm other(host.ErrorEntry(), client.Data().SearchResultsDOM(), Copies({"bar1", "bar2"}), "Kestrune");
    other.LoadData();
    ASSERT_EQ(other.lstApps.size(), 2u);
    // Another computer: its name, then the share key as stored.
    EXPECT_EQ(other.lstApps[0].text, "\\\\ANN'S PC\\Games\\Bar");
    EXPECT_FALSE(other.fLocalComputer);
}

TEST_F(MultipleChoiceFixture, AnswersLandOnTheCopies)
{
    struct Case {
        std::vector<const char *> copies;
        std::vector<bool> marks;
        int16_t option;
        const char *expected;
    };
    const Case cases[] = {
        // Nothing marked: none managed; asking again reaches every application of the results.
        {{"foo1", "foo2"}, {false, false}, DuplicateAlwaysAsk,
         "foo1=0/1 foo2=0/1 baz=-/1 foo3=-/1 bar1=-/1 bar2=-/1 "},
        {{"foo1", "foo2"}, {true, false}, DuplicateDontAskAgain,
         "foo1=1/0 foo2=0/0 baz=-/0 foo3=-/1 bar1=-/1 bar2=-/1 "},
        {{"foo1", "foo2", "foo3"}, {true, true, true}, DuplicateDontAskAgain,
         "foo1=1/0 foo2=1/0 baz=-/0 foo3=1/0 bar1=-/1 bar2=-/1 "},
        {{"foo1", "foo2", "foo3"}, {false, true, false}, DuplicateAlwaysAsk,
         "foo1=0/1 foo2=1/1 baz=-/1 foo3=0/1 bar1=-/1 bar2=-/1 "},
        // Names holding an apostrophe find their copies like any other.
        {{"bar1", "bar2"}, {false, true}, DuplicateDontAskAgain,
         "foo1=-/1 foo2=-/1 baz=-/0 foo3=-/1 bar1=0/0 bar2=1/0 "},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.expected);
        MultipleChoiceForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Copies(c.copies), "Kestrune");
        form.LoadData();
        form.optDuplicate = c.option;
        form.OK(c.marks);
        EXPECT_EQ(Flags(), c.expected);
    }
}

TEST_F(MultipleChoiceFixture, CopyGoneFromTheResultsIsSkipped)
{
    MultipleChoiceForm form(host.ErrorEntry(), client.Data().SearchResultsDOM(), Copies({"foo1", "foo2"}),
                            "Kestrune");
    form.LoadData();
    xml::Node gone = Application("foo1");
    gone.ParentNode().RemoveChild(gone);
    form.optDuplicate = DuplicateDontAskAgain;
    form.OK({true, true});
    EXPECT_EQ(Application("foo2").GetAttribute("a_manage"), "1");
    EXPECT_EQ(Application("foo2").GetAttribute("a_dupes_q"), "0");
}

TEST_F(MultipleChoiceFixture, WindowOpensUnmarkedAndSelectAllManagesEveryCopy)
{
    for (const double factor : {1.0, 0.8}) {
        SetUp();
        host.factor = factor;
        frmMultipleChoice window(host, nullptr, client.Data().SearchResultsDOM(), Copies({"foo1", "foo2", "foo3"}));
        window.Load();
        QListWidget *list = window.List();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(1)->text(), "C:\\Old\\Foo");
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_TRUE(static_cast<QRadioButton *>(window.Control("optDuplicate(1)"))->isChecked());
        EXPECT_EQ(static_cast<QLabel *>(window.Control("lblTitle"))->text().count('&'), 1);
        EXPECT_EQ(window.GP0X(10), 491);
        EXPECT_EQ(window.GP0Y(0), 4);
        EXPECT_EQ(window.GP0X(20), 0);
        window.butSelectAll_Click();
        EXPECT_EQ(list->selectedItems().size(), 3);
        window.butSelectNone_Click();
        EXPECT_TRUE(list->selectedItems().isEmpty());
        window.butSelectAll_Click();
        list->item(2)->setSelected(false);
        static_cast<QRadioButton *>(window.Control("optDuplicate(0)"))->click();
        window.butOK_Click();
        EXPECT_TRUE(window.Unloaded());
        EXPECT_EQ(Flags(), "foo1=1/0 foo2=1/0 baz=-/0 foo3=0/0 bar1=-/1 bar2=-/1 ");
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(MultipleChoiceFixture, WindowClosedWithoutOKWritesNothing)
{
    const std::string before = client.Data().SearchResultsDOM().Xml();
    frmMultipleChoice window(host, nullptr, client.Data().SearchResultsDOM(), Copies({"foo1", "foo2"}));
    window.Load();
    window.butSelectAll_Click();
    window.close();
    EXPECT_TRUE(window.Unloaded());
    EXPECT_EQ(client.Data().SearchResultsDOM().Xml(), before);
}

} // namespace
