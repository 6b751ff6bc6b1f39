// What the service offers besides `Connect`: the web pages and the application data file.
#include "testserver/testserver.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "xml/xml.h"

#include <httplib.h>
#include <gtest/gtest.h>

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
