// What the service offers besides `Connect`: the web pages and the application data file.
#include "testserver/testserver.h"

#include "codec/codec.h"
#include "codec/keysource.h"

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
    }
    const auto file = client.Get("/data/appdata.ks");
    ASSERT_TRUE(file);
    EXPECT_EQ(codec::Compressor().Decompress(codec::Encryptor(keys).Decrypt(file->body)),
              testserver::TestServer::SampleApplicationData());
}

} // namespace
