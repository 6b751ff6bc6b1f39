#include "services/testsupport/sessionfixture.h"

#include "kit/shared.h"
#include "services/bassearch.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Kestrune::test {
namespace {

// The build's program is version 1; version 2 is a file version no build carries.
std::string ClientData(const std::string &supersededV1, bool withV1 = true)
{
    std::string data = "<kst_kestrunedata><a a_id=\"1\" a_name=\"Kestrune\" a_type=\"1\" a_e_type=\"1\" a_cat=\"0\" a_parent=\"0\">";
    if (withV1)
        data += "<v v_id=\"11\" v_name=\"1\" v_seq=\"1\" v_superceded=\"" + supersededV1 +
                "\"><f f_id=\"111\" f_name=\"kestrune\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
                "<p p_type=\"3\" p_weight=\"5\" p_value=\"" KESTRUNE_VERSION "\"/></f></v>";
    data += "<v v_id=\"12\" v_name=\"2\" v_seq=\"2\" v_superceded=\"2099-01-01 00:00:00\">"
            "<f f_id=\"121\" f_name=\"kestrune\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
            "<p p_type=\"3\" p_weight=\"5\" p_value=\"99.9.9\"/></f></v></a></kst_kestrunedata>";
    return data;
}

constexpr const char *kTwoUpdates =
    "<update_data><a a_id=\"1\">"
    "<u u_id=\"7\" u_start_seq=\"1\" u_end_seq=\"2\" u_filesize=\"1024\" u_filename=\"kestrune-7.run\"><l l_id=\"70\"/></u>"
    "<u u_id=\"9\" u_start_seq=\"1\" u_end_seq=\"2\" u_filesize=\"5000000\" u_filename=\"kestrune-9.run\"><l l_id=\"90\"/></u>"
    "</a></update_data>";

struct Case {
    const char *name;
    std::string clientData; // "" : the server's own, which describes this build
    bool remind;
    std::deque<int32_t> answers;
    bool downloadedBefore;
    bool result;
    bool updateRequired;
    bool toolStarted;
    const char *firstMessage; // how the first message starts; "" for none
    int reminderAfter;        // -1: not asked
    bool loggedOut;
};

const Case kCases[] = {
    {"UpToDate", "", true, {}, false, true, false, false, "", -1, false},
    {"OptionalAccepted", ClientData("2099-01-01 00:00:00"), true, {kit::AnswerYes}, false, false, false, true,
     "An updated version of ", -1, false},
    {"OptionalNotReminded", ClientData("2099-01-01 00:00:00"), false, {}, false, true, false, false, "", -1, false},
    {"OptionalDeclined", ClientData("2099-01-01 00:00:00"), true, {kit::AnswerNo, kit::AnswerNo}, false, true, false,
     false, "An updated version of ", 0, false},
    {"MandatoryDeclined", ClientData("2001-01-01 00:00:00"), false, {kit::AnswerNo}, false, false, true, false,
     "Your version of ", -1, true},
    {"MandatoryAccepted", ClientData("2001-01-01 00:00:00"), false, {kit::AnswerYes}, false, false, true, true,
     "Your version of ", -1, false},
    {"Corrupt", ClientData("", false), false, {}, false, false, true, false, "Corrupt version of ", -1, false},
    {"DownloadedOpened", ClientData("2099-01-01 00:00:00"), true, {kit::AnswerYes, kit::AnswerNo}, true, false, false,
     false, "An updated version of ", -1, false},
    {"DownloadedAgain", ClientData("2099-01-01 00:00:00"), true, {kit::AnswerYes, kit::AnswerYes}, true, false, false,
     true, "An updated version of ", -1, false},
};

class SelfVersion : public ::testing::TestWithParam<Case> {};

TEST_P(SelfVersion, AgainstTheServer)
{
    const Case &c = GetParam();
    SessionFixture f;
    ASSERT_TRUE(f.made);
    SetLoginServer(*f.client, "ann");
    if (!c.clientData.empty())
        f.server->SetClientData(c.clientData);
    f.server->SetPatchData(kTwoUpdates);
    f.server->AddLink(90, f.server->Url("/files/kestrune-9.run"));
    f.client->Session().Soap().SetSessionID(4321);
    f.client->Settings().SetInterfaceUpdateReminder(true);
    f.dialogs.answers = c.answers;
    const std::string program = kit::ProgramName();
    const std::string destination = f.tmp.Path() + "/patches/" + program + "/" + program + "-9.run";
    if (c.downloadedBefore) {
        std::filesystem::create_directories(std::filesystem::path(destination).parent_path());
        std::ofstream(destination) << "old";
    }

    const bool confirm = false;
    EXPECT_EQ(IsCurrentVersion(*f.client, c.remind, confirm), c.result);
    EXPECT_EQ(f.client->Session().UpdateRequired(), c.updateRequired);
    EXPECT_TRUE(f.desktop.asked.empty()) << ::testing::PrintToString(f.desktop.asked);
    if (*c.firstMessage) {
        ASSERT_FALSE(f.dialogs.generic.empty());
        EXPECT_EQ(f.dialogs.generic[0].rfind(c.firstMessage, 0), 0u) << f.dialogs.generic[0];
    } else {
        EXPECT_TRUE(f.dialogs.generic.empty()) << ::testing::PrintToString(f.dialogs.generic);
    }
    if (c.reminderAfter >= 0) {
        EXPECT_EQ(f.client->Settings().InterfaceUpdateReminder(), c.reminderAfter == 1);
    }
    EXPECT_EQ(f.client->Session().Soap().SessionID() == 0, c.loggedOut);

    ASSERT_EQ(f.desktop.started.size(), c.toolStarted ? 1u : 0u);
    if (c.toolStarted) {
        // The nine fields travel in a file; the session never on the tool's command line.
        const auto &start = f.desktop.started[0];
        EXPECT_EQ(start.program, kit::ProgramFolder() + "/ksdownload");
        ASSERT_EQ(start.arguments.size(), 1u);
        EXPECT_EQ(start.arguments[0].find("4321"), std::string::npos);
        EXPECT_EQ(std::filesystem::status(start.arguments[0]).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(f.LastToolFields(),
                  (std::vector<std::string>{"4321", "90", f.server->Url("/files/" + program + "-9.run"), destination,
                                            program, f.client->Session().Server().host, program, "Patch", "1"}));
        EXPECT_NE(f.dialogs.generic[0].find("The size of the download is "), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(destination)) << "an old download is deleted first";
    }
    if (c.downloadedBefore && !c.toolStarted) {
        EXPECT_EQ(f.desktop.opened, std::vector<std::string>{destination});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelfVersion, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SelfVersion, VersionIdentifiersOfDocuments)
{
    ClientFixture f;
    xml::Document none;
    none.LoadXml("<installed_apps/>");
    EXPECT_EQ(GetCurrentVersionID(*f.client, none.AsNode()), -1);
    xml::Document versions;
    versions.LoadXml("<d><a a_type=\"2\"><v v_seq=\"50\"/></a><a a_type=\"1\" v_seq=\"3\"><v v_seq=\"4\"/><v v_seq=\"9\"/>"
                     "<v v_seq=\"2\"/></a></d>");
    EXPECT_EQ(GetLatestVersionID(*f.client, versions.AsNode()), 9);
    EXPECT_EQ(GetCurrentVersionID(*f.client, versions.AsNode()), 0) << "the first a has no v_seq: reported, 0 kept";
}

} // namespace
} // namespace Kestrune::test
