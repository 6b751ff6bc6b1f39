// What the service offers besides `Connect`: the web pages and the application data file.
#include "testserver/testserver.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "testsupport/tempdir.h"
#include "testsupport/xmltext.h"
#include "xml/xml.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

TEST(TestServer, ServesTheWebPagesAndTheDataFile)
{
    const auto keys = std::make_shared<codec::FixedKeySource>(codec::Key{9});
    testserver::TestServer server(testserver::ServerOptions{0, nullptr, keys});
    httplib::Client client("127.0.0.1", server.Port());
    for (const char *page : {"/minisite/demos.asp", "/minisite/files.asp", "/minisite/news.asp", "/minisite/login.html",
                             "/forums/default.asp", "/client_gamelist.asp", "/client_login.asp", "/signup.asp"}) {
        SCOPED_TRACE(page);
        const auto answer = client.Get(page);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // A browser pane shows only what comes as a page; anything else becomes a download.
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(answer->body.find("<h1>"), std::string::npos);
    }
    const auto file = client.Get("/data/appdata.ks");
    ASSERT_TRUE(file);
    EXPECT_EQ(codec::Compressor().Decompress(codec::Encryptor(keys).Decrypt(file->body)),
              testserver::TestServer::SampleApplicationData());
}

// The transfer asks every file for a range and takes nothing else: the data file and a file answer
// it as the product's server does.
TEST(TestServer, AnswersARangeOfTheDataFileAndOfAFile)
{
    testserver::TestServer server;
    server.AddFile("/files/fix.exe", std::string(3000, 'f'));
    httplib::Client client("127.0.0.1", server.Port());
    const auto whole = client.Get("/data/appdata.ks");
    ASSERT_TRUE(whole);
    const std::string size = std::to_string(whole->body.size());
    struct Case {
        const char *path;
        std::string expectedRange;
        size_t expectedLength;
    };
    const Case cases[] = {
        {"/data/appdata.ks", "bytes 0-" + std::to_string(whole->body.size() - 1) + "/" + size, whole->body.size()},
        {"/files/fix.exe", "bytes 0-2999/3000", 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        for (const size_t from : {size_t{0}, size_t{10}}) {
            const auto answer = client.Get(c.path, httplib::Headers{{"Range", "bytes=" + std::to_string(from) + "-"}});
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 206);
            EXPECT_EQ(answer->body.size(), c.expectedLength - from);
            if (from == 0) {
                EXPECT_EQ(answer->get_header_value("Content-Range"), c.expectedRange);
            }
        }
    }
    EXPECT_EQ(client.Get("/data/appdata.ks", httplib::Headers{{"Range", "bytes=3-"}})->body, whole->body.substr(3));
}

// A file from the folder tells its version as a web server's do, whatever the switches say: a strong
// ETag of the file's identity, size and time of change, and that time as Last-Modified, never after
// the answer's Date. A range asked with If-Range of either is answered as a range while the file is
// the same; once it has changed, the whole file is answered.
TEST(TestServer, AFileFromTheFolderTellsItsVersion)
{
    namespace fs = std::filesystem;
    const testsupport::TempDir folder("testserver");
    const fs::path file = folder.Write("files/fix.exe", std::string(3000, 'a'));
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    testserver::TestServer server;
    server.ServeFolder(folder.Path());
    httplib::Client client("127.0.0.1", server.Port());
    const auto ranged = [&](const std::string &ifRange) {
        httplib::Headers headers{{"Range", "bytes=10-"}};
        if (!ifRange.empty())
            headers.emplace("If-Range", ifRange);
        return client.Get("/files/fix.exe", headers);
    };
    const auto first = ranged("");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    const std::string etag = first->get_header_value("ETag");
    const std::string modified = first->get_header_value("Last-Modified");
    EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
    EXPECT_NE(modified, first->get_header_value("Date")) << "an hour before the answer";
    EXPECT_EQ(ranged(etag)->status, 206);
    EXPECT_EQ(ranged(modified)->status, 206);
    EXPECT_EQ(ranged("\"other\"")->status, 200);

    // The same size, another time of change: another version.
    testsupport::TempDir::WriteFile(file, std::string(3000, 'b'));
    const auto changed = ranged(etag);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, std::string(3000, 'b'));
    EXPECT_NE(changed->get_header_value("ETag"), etag);

    // A time of change after the answer is dated at the answer.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
    const auto ahead = ranged("");
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->get_header_value("Last-Modified"), ahead->get_header_value("Date"));
}

// The payload document of a reply that travels plain.
xml::Document Payload(testserver::TestServer &server, const std::string &request)
{
    xml::Document reply;
    EXPECT_TRUE(reply.LoadXml(server.Connect(request)));
    xml::Document payload;
    const xml::Node element = reply.DocumentElement().FirstChild();
    if (element && element.FirstChild())
        payload.LoadXml(element.FirstChild().Xml());
    return payload;
}

std::vector<std::string> AppIds(const xml::Document &payload)
{
    std::vector<std::string> ids;
    for (const xml::Node &a : payload.SelectNodes("/update_data/a"))
        ids.push_back(a.GetAttribute("a_id").value_or("") + ":" + std::to_string(a.SelectNodes("u").size()));
    return ids;
}

constexpr std::string_view kEntries =
    "<update_data><a a_id=\"10\"><l l_id=\"100\"/><u u_id=\"1001\" u_start_seq=\"1\" u_end_seq=\"2\" u_filesize=\"5\"/>"
    "<u u_id=\"1002\" u_start_seq=\"2\" u_end_seq=\"3\" u_filesize=\"5\"/></a>"
    "<a a_id=\"20\"><u u_id=\"2001\" u_start_seq=\"1\" u_end_seq=\"2\" u_filesize=\"5\"/></a>"
    "<a a_id=\"30\"><l l_id=\"300\"/></a></update_data>";

// The patch entries answer each batch with the applications it asks for, in its order; the sample
// entries (one a application) stay the default, and a whole document set for every batch wins.
TEST(TestServer, PatchEntriesAnswerEachBatchByApplication)
{
    testserver::TestServer server;
    server.SetPayloadFlags(testserver::PayloadFlags{"0", false, false});
    const std::string ask = "<kst_getpatchdata session_id=\"1\" app_list=\"30,11,10\"/>";
    EXPECT_EQ(AppIds(Payload(server, ask)), (std::vector<std::string>{"30:1", "11:1", "10:1"}));

    server.SetPatchEntries(std::string(kEntries));
    EXPECT_EQ(AppIds(Payload(server, ask)), (std::vector<std::string>{"30:0", "10:2"}));
    EXPECT_EQ(AppIds(Payload(server, "<kst_getpatchdata session_id=\"1\" app_list=\"20\"/>")),
              (std::vector<std::string>{"20:1"}));
    EXPECT_TRUE(AppIds(Payload(server, "<kst_getpatchdata session_id=\"1\" app_list=\"40,\"/>")).empty());

    server.SetPatchData("<update_data><a a_id=\"99\"/></update_data>");
    EXPECT_EQ(AppIds(Payload(server, ask)), (std::vector<std::string>{"99:0"}));
    server.SetPatchData(std::nullopt);
    server.SetPatchEntries(std::nullopt);
    EXPECT_EQ(AppIds(Payload(server, ask)), (std::vector<std::string>{"30:1", "11:1", "10:1"}));
    EXPECT_THROW(server.SetPatchEntries("<update_data><a"), std::runtime_error);
}

// A data folder (as the collection generator writes one) replaces the sample application data in
// every form the client meets it: the header's date, the payload and the packed data file.
TEST(TestServer, ServesTheApplicationDataAndPatchEntriesOfAFolder)
{
    const auto keys = std::make_shared<codec::FixedKeySource>(codec::Key{9});
    testserver::TestServer server(testserver::ServerOptions{0, nullptr, keys});
    testsupport::TempDir folder("testserver-data");
    const std::string data = "<kst_applicationdata created=\"2026-05-06 07:08:09\"><a a_id=\"10\" a_name=\"Ten\"/>"
                             "</kst_applicationdata>";
    folder.Write("good/applicationdata.xml", data);
    folder.Write("good/patchdata.xml", std::string(kEntries));
    server.UseDataFolder(folder.Path() + "/good");

    xml::Document header;
    ASSERT_TRUE(header.LoadXml(server.Connect("<kst_getapplicationdata session_id=\"1\" ignore_data=\"1\"/>")));
    EXPECT_EQ(header.SelectSingleNode("//kst_getapplicationdata").GetAttribute("created"), "2026-05-06 07:08:09");
    httplib::Client client("127.0.0.1", server.Port());
    const auto file = client.Get("/data/appdata.ks");
    ASSERT_TRUE(file);
    EXPECT_EQ(codec::Compressor().Decompress(codec::Encryptor(keys).Decrypt(file->body)), data);
    server.SetPayloadFlags(testserver::PayloadFlags{"0", false, false});
    EXPECT_EQ(Payload(server, "<kst_getapplicationdata session_id=\"1\" ignore_data=\"0\"/>").Xml(),
              testsupport::LoadedXml(data).Xml());
    EXPECT_EQ(AppIds(Payload(server, "<kst_getpatchdata session_id=\"1\" app_list=\"20,10\"/>")),
              (std::vector<std::string>{"20:1", "10:2"}));

    // A folder that lacks a file or holds one that is not XML is refused, and nothing changes.
    folder.Write("nopatches/applicationdata.xml", "<kst_applicationdata/>");
    folder.Write("brokendata/applicationdata.xml", "<kst_applicationdata><a");
    folder.Write("brokendata/patchdata.xml", "<update_data/>");
    folder.Write("brokenpatches/applicationdata.xml", "<kst_applicationdata/>");
    folder.Write("brokenpatches/patchdata.xml", "<update_data><a a_id=\"1\">");
    for (const char *bad : {"missing", "nopatches", "brokendata", "brokenpatches"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(server.UseDataFolder(folder.Path() + "/" + bad), std::runtime_error);
        const auto again = client.Get("/data/appdata.ks");
        ASSERT_TRUE(again);
        EXPECT_EQ(codec::Compressor().Decompress(codec::Encryptor(keys).Decrypt(again->body)), data);
        EXPECT_EQ(AppIds(Payload(server, "<kst_getpatchdata session_id=\"1\" app_list=\"10\"/>")),
                  (std::vector<std::string>{"10:2"}));
    }

    server.SetApplicationData(std::nullopt);
    const auto sample = client.Get("/data/appdata.ks");
    ASSERT_TRUE(sample);
    EXPECT_EQ(codec::Compressor().Decompress(codec::Encryptor(keys).Decrypt(sample->body)),
              testserver::TestServer::SampleApplicationData());
}

// Regression: the sample data named its property types in words ("size"), which the version
// matching cannot read, so no sample version was ever identified.
TEST(TestServer, SampleApplicationDataHasNumericPropertyTypes)
{
    xml::Document data;
    ASSERT_TRUE(data.LoadXml(testserver::TestServer::SampleApplicationData()));
    const xml::NodeList properties = data.SelectNodes("//p");
    ASSERT_FALSE(properties.empty());
    for (const xml::Node &property : properties) {
        const std::string type = property.GetAttribute("p_type").value_or("");
        EXPECT_TRUE(type == "1" || type == "2" || type == "3" || type == "4") << property.Xml();
    }
}

// Regression: the client data held versions without files, so the client's search for itself
// could never identify its own installation.
TEST(TestServer, ClientDataDescribesTheFilesOfEveryVersion)
{
    const auto keys = std::make_shared<codec::FixedKeySource>(codec::Key{9});
    testserver::TestServer server(testserver::ServerOptions{0, nullptr, keys});
    server.SetPayloadFlags(testserver::PayloadFlags{"0", false, false});
    xml::Document reply;
    ASSERT_TRUE(reply.LoadXml(server.Connect(
        "<kst_getkestrunedata session_id=\"1\" timestamp=\"\" refresh=\"0\" ignore_data=\"0\"/>")));
    const xml::NodeList versions = reply.SelectNodes("//kst_kestrunedata/a[@a_type='1']/v");
    ASSERT_FALSE(versions.empty()) << reply.Xml();
    for (const xml::Node &version : versions)
        EXPECT_TRUE(version.SelectSingleNode("./f/p")) << version.Xml();
    for (const char *attribute : {"a_id", "a_name", "a_cat", "a_type", "a_e_type", "a_parent"})
        EXPECT_TRUE(reply.SelectSingleNode("//a").GetAttribute(attribute)) << attribute;
}

} // namespace
