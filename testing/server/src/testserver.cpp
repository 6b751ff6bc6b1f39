#include "testserver/testserver.h"

#include "dataset_p.h"
#include "downloads_p.h"
#include "pages_p.h"
#include "service_p.h"
#include "switches_p.h"
#include "testserver/certificates.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace testserver {

namespace {

std::unique_ptr<httplib::Server> MakeServer(const TestCertificates *tls)
{
    if (!tls)
        return std::make_unique<httplib::Server>();
    auto bioFor = [](const std::string &pem) {
        return std::unique_ptr<BIO, decltype(&BIO_free)>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                         &BIO_free);
    };
    auto certBio = bioFor(tls->serverCertPem);
    auto keyBio = bioFor(tls->serverKeyPem);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!cert || !key)
        throw std::runtime_error("The test server cannot read its certificate");
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server->is_valid())
        throw std::runtime_error("The test server cannot set up TLS");
    return server;
}

} // namespace

class TestServer::Private {
public:
    std::unique_ptr<httplib::Server> server;
    std::string scheme = "http";
    std::thread thread;
    int port = 0;
    std::atomic<bool> listenEnded = false;

    detail::Switches switches;
    detail::Downloads downloads{switches};
    std::unique_ptr<detail::Service> service; // made once the port is known
};

TestServer::TestServer(int port) : TestServer(ServerOptions{port, nullptr, nullptr}) {}

TestServer::TestServer(const ServerOptions &options) : d(std::make_unique<Private>())
{
    d->server = MakeServer(options.tls);
    d->scheme = options.tls ? "https" : "http";
    httplib::Server &server = *d->server;
    server.Get("/Soap/kstRope.wsdl",
               [this](const httplib::Request &req, httplib::Response &res) { d->service->Describe(req, res); });
    server.Post("/Soap/kstRope",
                [this](const httplib::Request &req, httplib::Response &res) { d->service->Call(req, res); });
    // The data file is answered as every file is: by ranges, and as the switches say.
    server.Get("/data/appdata.ks", [this](const httplib::Request &req, httplib::Response &res) {
        d->downloads.Handle(req, res, d->service->Operations().DataFile());
    });
    server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { d->downloads.Handle(req, res); });
    if (options.port == 0)
        d->port = server.bind_to_any_port("127.0.0.1");
    else
        d->port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    if (d->port <= 0)
        throw std::runtime_error("The test server cannot listen on 127.0.0.1");
    d->service = std::make_unique<detail::Service>(d->switches, options.keys, Domain(), d->scheme);
    detail::AddPages(d->downloads);
    // Bound already, so connections made before the thread runs wait in the backlog.
    d->thread = std::thread([this] {
        d->server->listen_after_bind();
        d->listenEnded = true;
    });
    // stop() is ignored until the listening loop runs, so a server dropped at once would never end.
    while (!d->server->is_running() && !d->listenEnded)
        std::this_thread::yield();
}

TestServer::~TestServer()
{
    d->switches.Stop();
    d->server->stop();
    d->thread.join();
}

int TestServer::Port() const { return d->port; }

std::string TestServer::Url(std::string_view path) const
{
    return d->scheme + "://" + Domain() + std::string(path);
}

std::string TestServer::Domain() const { return "127.0.0.1:" + std::to_string(d->port); }

void TestServer::AddFile(const std::string &path, std::string content) { d->downloads.AddFile(path, std::move(content)); }
void TestServer::SetValidators(Validators validators) { d->downloads.SetValidators(validators); }
void TestServer::ServeFolder(const std::filesystem::path &root) { d->downloads.ServeFolder(root); }

void TestServer::SetFault(Fault fault) { d->switches.SetFault(fault); }
void TestServer::Release() { d->switches.Release(); }
size_t TestServer::Holding() const { return d->switches.Holding(); }
void TestServer::SetPiece(size_t bytes) { d->downloads.SetPiece(bytes); }
void TestServer::LetNext() { d->switches.LetNext(); }
size_t TestServer::PiecesSent() const { return d->switches.PiecesSent(); }
std::vector<ReceivedRequest> TestServer::Requests() const { return d->switches.Requests(); }
size_t TestServer::RequestCount() const { return d->switches.RequestCount(); }

void TestServer::SetReplyFault(ReplyFault fault) { d->service->Operations().SetReplyFault(fault); }
void TestServer::SetPayloadFlags(std::optional<PayloadFlags> flags)
{
    d->service->Operations().SetPayloadFlags(std::move(flags));
}
void TestServer::SetEncryptReplies(bool on) { d->service->Operations().SetEncryptReplies(on); }
void TestServer::SetReplyBody(std::optional<std::string> body) { d->service->SetReplyBody(std::move(body)); }
void TestServer::AddUser(const std::string &username, const std::string &password)
{
    d->service->Operations().AddUser(username, password);
}
void TestServer::SetClientData(std::optional<std::string> document)
{
    d->service->Operations().SetClientData(std::move(document));
}
void TestServer::SetPatchData(std::optional<std::string> document)
{
    d->service->Operations().SetPatchData(std::move(document));
}
void TestServer::SetPatchEntries(std::optional<std::string> document)
{
    if (!document) {
        d->service->Operations().SetPatchEntries(std::nullopt);
        return;
    }
    d->service->Operations().SetPatchEntries(detail::PatchEntries(*document));
}
void TestServer::SetApplicationData(std::optional<std::string> document)
{
    std::string created = document ? detail::CreatedDate(*document) : std::string();
    d->service->Operations().SetApplicationData(std::move(document), std::move(created));
}
void TestServer::SetDataFileFlags(bool encrypted, bool compressed)
{
    d->service->Operations().SetDataFileFlags(encrypted, compressed);
}
void TestServer::UseDataFolder(const std::filesystem::path &folder)
{
    std::string data = detail::ReadDataFile(folder / "applicationdata.xml");
    const std::string created = detail::CreatedDate(data);
    auto entries = detail::PatchEntries(detail::ReadDataFile(folder / "patchdata.xml"));
    d->service->Operations().SetApplicationData(std::move(data), created);
    d->service->Operations().SetPatchEntries(std::move(entries));
}
void TestServer::AddLink(int id, std::string url) { d->service->Operations().AddLink(id, std::move(url)); }
void TestServer::SetServerList(std::vector<ServerRow> rows) { d->service->Operations().SetServerList(std::move(rows)); }
void TestServer::SetServiceEndpoint(std::optional<std::string> endpoint) { d->service->SetEndpoint(std::move(endpoint)); }
std::string TestServer::Connect(std::string_view text) { return d->service->Operations().Connect(text); }
std::vector<std::string> TestServer::ServiceRequests() const { return d->service->Operations().Requests(); }

} // namespace testserver
