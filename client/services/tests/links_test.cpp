#include "services/testsupport/sessionfixture.h"

#include "kit/shared.h"
#include "services/baslinks.h"
#include "services/testsupport/readonlysettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace Kestrune::test {
namespace {

TEST(basLinks, ExtractDomain)
{
    ClientFixture f;
    const std::pair<const char *, const char *> cases[] = {
        {"http://host.test/a/b", "host.test"}, {"host.test", "host.test"}, {"host.test/x", "host.test"},
        {"https://h/x", "https:"},            {"", ""},                    {"http://h:81", "h:81"},
    };
    for (const auto &[url, host] : cases)
        EXPECT_EQ(ExtractDomain(*f.client, url), host) << url;
}

TEST(basLinks, NamesFromOutsideStayOneStepInsideTheirFolder)
{
    const std::pair<const char *, const char *> names[] = {
        {"Siege: Part 2", "Siege - Part 2"}, {"../../etc/passwd", ".._.._etc_passwd"}, {"..", "__"},
        {".", "_"},                          {"-rf", "_rf"},                          {"a\\b", "a_b"},
        {"new\nline\x7f", "newline"},        {"", ""},
    };
    for (const auto &[name, safe] : names) {
        EXPECT_EQ(FolderSafeName(name), safe) << name;
        if (*safe) {
            EXPECT_EQ(PathInside("/p", {FolderSafeName(name)}), std::string("/p/") + safe);
        }
    }
    EXPECT_THROW(PathInside("/p", {".."}), com::Error);
    EXPECT_THROW(PathInside("/p", {"a", "../../x"}), com::Error);
    EXPECT_THROW(PathInside("", {"x"}), com::Error);
}

struct LinksFixture : SessionFixture {
    LinksFixture()
    {
        SetLoginServer(*client, "ann");
        client->Session().Soap().SetSessionID(555);
        client->Data().UserDataDOM().LoadXml(
            "<kst_gamedata><c><m><d><a a_id=\"2\" a_name=\"Siege: Part/../2\">"
            "<l l_id=\"7\" l_server=\"Mirror One\"/>"
            "<u u_id=\"21\" u_filename=\"../../evil.sh\"><l l_id=\"7\" l_server=\"Mirror Two\"/></u>"
            "</a></d></m></c></kst_gamedata>");
        demos = tmp.Folder("demos");
    }
    std::string demos;
};

TEST(basLinks, PatchLinkDownloadsIntoItsApplicationsFolder)
{
    LinksFixture f;
    ASSERT_TRUE(f.made);
    // The first link with l_id 7 in document order is the application's; move it away to reach the update's.
    f.client->Data().UserDataDOM().LoadXml("<kst_gamedata><a a_id=\"2\" a_name=\"Siege: Part/../2\">"
                                      "<u u_id=\"21\" u_filename=\"../../evil.sh\"><l l_id=\"7\" l_server=\"M\"/></u>"
                                      "</a></kst_gamedata>");
    EXPECT_TRUE(DownloadFile(*f.client, 7, "1", 5));
    ASSERT_EQ(f.desktop.started.size(), 1u);
    EXPECT_EQ(f.LastToolFields(),
              (std::vector<std::string>{"555", "7", f.server->Url("/files/patch-7.exe"),
                                        f.tmp.Path() + "/patches/Siege - Part_.._2/.._.._evil.sh", "Siege - Part_.._2",
                                        f.client->Session().Server().host, "M", "patch", "0"}));

    // The session identifier is a credential: it travels in the argument file, never on the command
    // line. The tool's one argument is the file's path in the private folder, the same whatever the
    // identifier.
    const std::vector<std::string> arguments = f.desktop.started[0].arguments;
    ASSERT_EQ(arguments.size(), 1u);
    const std::string folder = f.argumentFolder + "/kestrune/";
    ASSERT_TRUE(arguments[0].starts_with(folder)) << arguments[0];
    EXPECT_TRUE(std::regex_match(arguments[0].substr(folder.size()), std::regex("download-[0-9a-f]+\\.args")))
        << arguments[0];
    f.client->Session().Soap().SetSessionID(8642);
    EXPECT_TRUE(DownloadFile(*f.client, 7, "1", 5));
    ASSERT_EQ(f.desktop.started.size(), 2u);
    EXPECT_EQ(f.desktop.started[1].arguments, arguments);
    EXPECT_EQ(f.LastToolFields().at(0), "8642");
}

TEST(basLinks, ApplicationAndBonusLinksGoToTheDemosFolder)
{
    struct Case {
        const char *action;
        std::string title;
        std::string appName;
    };
    for (const Case &c : {Case{"1", "Mirror One", "Siege - Part_.._2"},
                          Case{"download", kit::ProgramName() + " Download Server", "Bonus Download"}}) {
        SCOPED_TRACE(c.action);
        LinksFixture f;
        ASSERT_TRUE(f.made);
        f.client->Settings().SetDemosPath(f.demos);
        EXPECT_TRUE(DownloadFile(*f.client, 7, c.action, 5));
        const auto fields = f.LastToolFields();
        ASSERT_EQ(fields.size(), 9u);
        EXPECT_EQ(fields[3], f.demos + "/patch-7.exe");
        EXPECT_EQ(fields[4], c.appName);
        EXPECT_EQ(fields[6], c.title);
        EXPECT_EQ(fields[7], "");
    }
}

TEST(basLinks, NothingStartsWithoutAFolderOrWhenTheFileIsKept)
{
    {
        LinksFixture f;
        ASSERT_TRUE(f.made);
        f.client->Settings().SetDemosPath("");
        EXPECT_FALSE(DownloadFile(*f.client, 7, "download", 5));
        EXPECT_EQ(f.desktop.pickerCalls.size(), 1u);
        EXPECT_EQ(f.dialogs.generic.back(), "You must select a folder before downloading the file");
        EXPECT_TRUE(f.desktop.started.empty());
    }
    {
        LinksFixture f;
        ASSERT_TRUE(f.made);
        f.client->Settings().SetDemosPath(f.demos);
        std::ofstream(f.demos + "/patch-7.exe") << "kept";
        f.dialogs.answers = {kit::AnswerNo};
        EXPECT_FALSE(DownloadFile(*f.client, 7, "download", 5));
        EXPECT_TRUE(f.desktop.started.empty());
        EXPECT_TRUE(std::filesystem::exists(f.demos + "/patch-7.exe"));
    }
}

// The settings kept as links into a folder that cannot be written (a read-only store of dotfiles):
// the folder the user picks for a download, to be used next time, cannot be kept. The download goes
// there all the same; that it is not kept is said once, naming the folder. Regression: the failed
// save ended the download before it started.
TEST(basLinks, AFolderThatCannotBeKeptForNextTimeStillTakesTheDownload)
{
    LinksFixture f;
    ASSERT_TRUE(f.made);
    f.client->Settings().SetDemosPath("");
    f.desktop.pickedFolder = f.demos;
    f.dialogs.answers = {kit::AnswerYes}; // use it next time
    const ReadOnlySettings settings(f.tmp);
    const auto said = settings.Run([&](std::ostream &out) {
        out << "started: " << DownloadFile(*f.client, 7, "download", 5) << "\n";
        const auto fields = f.LastToolFields();
        out << "into: " << (fields.size() == 9 ? fields[3] : "nothing") << "\n";
        out << "kept: " << f.client->Settings().DemosPath() << "\n";
        ReadOnlySettings::Shown(out, {f.desktop.messageBoxes, f.desktop.asked});
    });
    if (!said)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(*said, "started: 1\ninto: " + f.demos + "/patch-7.exe\nkept: \n" + settings.Message() + "\n");
}

// Regression: a file name the server left empty made the destination the folder itself, and the
// client then offered to delete "this file". The folder is there, and stays.
TEST(basLinks, AnEmptyFileNameIsRefusedWithAMessage)
{
    struct Case {
        const char *what;
        const char *action;
        const char *filename; // the update's u_filename
        const char *path;     // of the link's address on the server
    };
    const Case cases[] = {
        {"patch without a name", "1", "", "/files/patch-7.exe"},
        {"patch named with control characters only", "1", "&#9;&#10;", "/files/patch-7.exe"},
        {"application link ending in a slash", "1", nullptr, "/files/"},
        {"bonus download ending in a slash", "download", nullptr, "/files/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinksFixture f;
        ASSERT_TRUE(f.made);
        f.server->AddLink(7, f.server->Url(c.path));
        if (c.filename)
            f.client->Data().UserDataDOM().LoadXml(std::string("<kst_gamedata><a a_id=\"2\" a_name=\"Siege\">"
                                                               "<u u_id=\"21\" u_filename=\"") +
                                                   c.filename + "\"><l l_id=\"7\" l_server=\"M\"/></u></a></kst_gamedata>");
        else
            f.client->Data().UserDataDOM().LoadXml(
                "<kst_gamedata><a a_id=\"2\" a_name=\"Siege\"><l l_id=\"7\" l_server=\"M\"/></a></kst_gamedata>");
        f.client->Settings().SetDemosPath(f.demos);
        const std::string folder = f.tmp.Folder(c.filename ? "patches/Siege" : "demos");
        f.dialogs.answers = {kit::AnswerYes};
        EXPECT_FALSE(DownloadFile(*f.client, 7, c.action, 5));
        EXPECT_EQ(f.dialogs.generic,
                  std::vector<std::string>{"The server gave no file name for this download, so it cannot be saved"});
        EXPECT_TRUE(f.desktop.started.empty());
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        if (c.filename) {
            f.dialogs.generic.clear();
            EXPECT_TRUE(ExecuteFile(*f.client, 21, 5));
            EXPECT_EQ(f.dialogs.generic,
                      std::vector<std::string>{"The server gave no file name for this patch, so it cannot be opened"});
            EXPECT_TRUE(f.desktop.opened.empty()) << "the folder is no patch";
        }
    }
}

TEST(basLinks, UnknownLinksAreRefused)
{
    LinksFixture f;
    ASSERT_TRUE(f.made);
    int32_t id = 5;
    std::string url;
    EXPECT_FALSE(ExtractURL(*f.client, id, url, 5));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(f.dialogs.generic.back(), "The link is not known");

    f.client->Session().Soap().SetSessionID(0);
    f.client->Settings().SetStartupLogin(false);
    id = 7;
    EXPECT_FALSE(ExtractURL(*f.client, id, url, 5));
    EXPECT_EQ(f.dialogs.logins, 1);
    EXPECT_EQ(f.dialogs.generic.back(), "You must log in to access this link");
}

TEST(basLinks, ExecuteFileOpensOnlyTheDownloadedPatchInsideItsFolder)
{
    LinksFixture f;
    ASSERT_TRUE(f.made);
    EXPECT_TRUE(ExecuteFile(*f.client, 21, 5));
    EXPECT_EQ(f.dialogs.generic.back().rfind("This patch file has not yet been downloaded.", 0), 0u);
    EXPECT_TRUE(f.desktop.opened.empty());

    const std::string path = f.tmp.Path() + "/patches/Siege - Part_.._2/.._.._evil.sh";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "patch";
    EXPECT_TRUE(ExecuteFile(*f.client, 21, 5));
    EXPECT_EQ(f.desktop.opened, std::vector<std::string>{path});
    EXPECT_TRUE(f.desktop.started.empty()) << "opened with the desktop's handler, never run";
}

} // namespace
} // namespace Kestrune::test
