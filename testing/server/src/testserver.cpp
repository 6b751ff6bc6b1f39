#include "testserver/testserver.h"

#include "rope_p.h"
#include "com/text.h"
#include "soap/envelope.h"
#include "testserver/certificates.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <ctime>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testserver {

namespace {

// The bytes of one served file, read by offset.
struct Content {
    uint64_t size = 0;
    // Copies up to `length` bytes from `offset` into `out`; returns how many.
    std::function<size_t(uint64_t offset, size_t length, char *out)> read;
};

Content FromMemory(std::shared_ptr<const std::string> text)
{
    Content c;
    c.size = text->size();
    c.read = [text](uint64_t offset, size_t length, char *out) {
        const size_t n = std::min<uint64_t>(length, text->size() - offset);
        std::copy_n(text->data() + offset, n, out);
        return n;
    };
    return c;
}

std::optional<Content> FromFile(const std::filesystem::path &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto shared = std::shared_ptr<int>(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        return std::nullopt;
    Content c;
    c.size = static_cast<uint64_t>(size);
    c.read = [shared](uint64_t offset, size_t length, char *out) {
        const ssize_t n = ::pread(*shared, out, length, static_cast<off_t>(offset));
        return n > 0 ? static_cast<size_t>(n) : size_t(0);
    };
    return c;
}

struct Range {
    uint64_t first = 0;
    std::optional<uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; anything else (several ranges, suffix ranges) is not understood.
std::optional<Range> ParseRange(std::string_view header)
{
    if (!header.starts_with("bytes="))
        return std::nullopt;
    header.remove_prefix(6);
    const auto dash = header.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    Range r;
    const auto first = header.substr(0, dash);
    if (std::from_chars(first.data(), first.data() + first.size(), r.first).ptr != first.data() + first.size())
        return std::nullopt;
    const auto last = header.substr(dash + 1);
    if (!last.empty()) {
        uint64_t value = 0;
        if (std::from_chars(last.data(), last.data() + last.size(), value).ptr != last.data() + last.size() ||
            value < r.first)
            return std::nullopt;
        r.last = value;
    }
    return r;
}

constexpr size_t kSendBlock = 256 * 1024;
constexpr std::string_view kServiceNamespace = "urn:kstRope";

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

// The web pages of the login server that the client opens.
constexpr const char *kPages[] = {"/minisite/demos.asp", "/minisite/files.asp",  "/minisite/news.asp",
                                  "/minisite/login.html", "/forums/default.asp", "/client_gamelist.asp",
                                  "/client_login.asp",    "/signup.asp"};

} // namespace

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (com::EqualsNoCase(key, name))
            return value;
    }
    return std::nullopt;
}

class TestServer::Private {
public:
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<detail::Rope> rope;
    std::string scheme = "http";
    std::thread thread;
    int port = 0;
    std::atomic<bool> listenEnded = false;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool releasedFlag = false;
    bool stopping = false;
    Fault fault = Fault::None;
    std::map<std::string, std::shared_ptr<const std::string>> files;
    Validators validators = Validators::None;
    std::map<std::string, int> versions; // of the files in memory: how often each was served anew
    std::optional<std::filesystem::path> folder;
    std::vector<ReceivedRequest> requests;
    std::optional<std::string> serviceEndpoint;
    std::shared_ptr<const std::string> replyBody;

    Fault Record(const httplib::Request &req)
    {
        std::lock_guard lock(mutex);
        ReceivedRequest r{req.method, req.path, {}, req.body};
        for (const auto &[key, value] : req.headers)
            r.headers.emplace(key, value);
        requests.push_back(std::move(r));
        return fault;
    }

    void ServeDescription(const httplib::Request &req, httplib::Response &res)
    {
        Record(req);
        std::string endpoint;
        {
            std::lock_guard lock(mutex);
            endpoint = serviceEndpoint.value_or(scheme + "://" + req.get_header_value("Host") + "/Soap/kstRope");
        }
        res.set_content(soap::WriteServiceDescription("kstRope", endpoint, kServiceNamespace), "text/xml");
    }

    void ServeCall(const httplib::Request &req, httplib::Response &res)
    {
        const Fault now = Record(req);
        if (now == Fault::Hold && !WaitForRelease())
            return;
        switch (now) {
        case Fault::Unauthorized: res.status = 401; return;
        case Fault::NotFound: res.status = 404; return;
        case Fault::ServerError:
            res.status = 500;
            res.set_content("server error", "text/plain");
            return;
        default: break;
        }
        const std::optional<std::string> argument = soap::ReadCall(req.body);
        std::string answer;
        if (auto body = ReplyBody(); body && argument) {
            answer = soap::WriteResult(kServiceNamespace, *body);
        } else if (!argument) {
            res.status = 500;
            answer = soap::WriteFault("The request is not a call of Connect");
        } else {
            const std::string result = rope->Connect(*argument);
            if (rope->CurrentFault() == ReplyFault::SoapFault) {
                res.status = 500;
                answer = soap::WriteFault("The service failed");
            } else {
                answer = soap::WriteResult(kServiceNamespace, result);
            }
        }
        if (now != Fault::DropHalfway) {
            res.set_content(answer, "text/xml; charset=utf-8");
            return;
        }
        auto body = std::make_shared<std::string>(std::move(answer));
        res.set_content_provider(body->size(), "text/xml", [body](size_t offset, size_t, httplib::DataSink &sink) {
            const size_t half = body->size() / 2;
            if (offset >= half)
                return false; // closes the connection before the announced length
            return sink.write(body->data() + offset, half - offset);
        });
    }

    std::shared_ptr<const std::string> ReplyBody() const
    {
        std::lock_guard lock(mutex);
        return replyBody;
    }

    // False when the server stops instead.
    bool WaitForRelease()
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return releasedFlag || stopping; });
        return !stopping;
    }

    std::optional<Content> Find(const std::string &path)
    {
        std::lock_guard lock(mutex);
        if (auto it = files.find(path); it != files.end())
            return FromMemory(it->second);
        if (!folder)
            return std::nullopt;
        const auto relative = std::filesystem::path(path).relative_path().lexically_normal();
        if (relative.empty() || *relative.begin() == "..")
            return std::nullopt;
        const auto file = *folder / relative;
        if (!std::filesystem::is_regular_file(file))
            return std::nullopt;
        return FromFile(file);
    }

    // Tells the version of a file from memory; false when the request's If-Range names another,
    // so that the whole file is answered.
    bool Validate(const httplib::Request &req, httplib::Response &res)
    {
        std::lock_guard lock(mutex);
        const auto version = versions.find(req.path);
        if (validators == Validators::None || version == versions.end() || !files.count(req.path))
            return true;
        std::string name, value;
        if (validators == Validators::ETag) {
            name = "ETag";
            value = "\"v" + std::to_string(version->second) + "-" + std::to_string(files[req.path]->size()) + "\"";
        } else {
            // Each version a minute after the last one.
            const std::time_t when = 1700000000 + 60 * static_cast<std::time_t>(version->second);
            std::tm utc{};
            ::gmtime_r(&when, &utc);
            char text[64];
            std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
            name = "Last-Modified";
            value = text;
        }
        res.set_header(name, value);
        return !req.has_header("If-Range") || req.get_header_value("If-Range") == value;
    }

    void Handle(const httplib::Request &req, httplib::Response &res)
    {
        const Fault now = Record(req);
        if (now == Fault::Hold)
            WaitForRelease();
        // The answer's range is ours to make: the library must not cut the body a second time.
        const_cast<httplib::Request &>(req).ranges.clear();

        switch (now) {
        case Fault::NoContent:
            res.status = 204;
            return;
        case Fault::Unauthorized:
            res.status = 401;
            res.set_content("unauthorized", "text/plain");
            return;
        case Fault::NotFound:
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        case Fault::ServerError:
            res.status = 500;
            res.set_content("server error", "text/plain");
            return;
        default:
            break;
        }

        auto content = Find(req.path);
        if (!content) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        uint64_t first = 0;
        uint64_t length = content->size;
        res.status = 200;
        res.set_header("Accept-Ranges", "bytes");
        const bool sameVersion = Validate(req, res);
        if (now != Fault::IgnoreRange && sameVersion && req.has_header("Range")) {
            if (auto range = ParseRange(req.get_header_value("Range"))) {
                if (range->first >= content->size) {
                    res.status = 416;
                    res.set_header("Content-Range", "bytes */" + std::to_string(content->size));
                    return;
                }
                first = now == Fault::RangeFromStart ? 0 : range->first;
                uint64_t last = std::min(range->last.value_or(content->size - 1), content->size - 1);
                if (now == Fault::ShortRange)
                    last = first + (last - first) / 2;
                length = last - first + 1;
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                    "/" + std::to_string(content->size));
            }
        }

        const uint64_t sendable = now == Fault::DropHalfway ? length / 2 : length;
        auto source = std::make_shared<Content>(std::move(*content));
        const uint64_t half = length / 2;
        const bool holdHalfway = now == Fault::HoldHalfway;
        auto send = [this, source, first, sendable, half, holdHalfway](uint64_t offset, httplib::DataSink &sink) {
            if (offset >= sendable)
                return false; // closes the connection before the announced length
            uint64_t upTo = sendable;
            if (holdHalfway && offset < half)
                upTo = half;
            else if (holdHalfway && !WaitForRelease())
                return false;
            std::string block(std::min<uint64_t>(kSendBlock, upTo - offset), '\0');
            const size_t n = source->read(first + offset, block.size(), block.data());
            return n > 0 && sink.write(block.data(), n);
        };
        if (now == Fault::NoContentLength || now == Fault::NoContentLengthEmpty) {
            const uint64_t sent = now == Fault::NoContentLengthEmpty ? 0 : length;
            res.set_chunked_content_provider("application/octet-stream", [send, sent](size_t offset, httplib::DataSink &sink) {
                if (offset >= sent) {
                    sink.done();
                    return true;
                }
                return send(offset, sink);
            });
        } else {
            res.set_content_provider(static_cast<size_t>(length), "application/octet-stream",
                                     [send](size_t offset, size_t, httplib::DataSink &sink) { return send(offset, sink); });
        }
    }
};

TestServer::TestServer(int port) : TestServer(ServerOptions{port, nullptr, nullptr}) {}

TestServer::TestServer(const ServerOptions &options) : d(std::make_unique<Private>())
{
    d->server = MakeServer(options.tls);
    d->scheme = options.tls ? "https" : "http";
    httplib::Server &server = *d->server;
    server.Get("/Soap/kstRope.wsdl",
               [this](const httplib::Request &req, httplib::Response &res) { d->ServeDescription(req, res); });
    server.Post("/Soap/kstRope", [this](const httplib::Request &req, httplib::Response &res) { d->ServeCall(req, res); });
    server.Get("/data/appdata.ks", [this](const httplib::Request &req, httplib::Response &res) {
        d->Record(req);
        res.set_content(d->rope->DataFile(), "application/octet-stream");
    });
    server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { d->Handle(req, res); });
    if (options.port == 0)
        d->port = server.bind_to_any_port("127.0.0.1");
    else
        d->port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    if (d->port <= 0)
        throw std::runtime_error("The test server cannot listen on 127.0.0.1");
    d->rope = std::make_unique<detail::Rope>(options.keys, Domain(), d->scheme);
    for (const char *page : kPages)
        d->files[page] = std::make_shared<const std::string>(std::string("<html><body><h1>") + page +
                                                             "</h1></body></html>");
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
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->released.notify_all();
    d->server->stop();
    d->thread.join();
}

int TestServer::Port() const { return d->port; }

std::string TestServer::Url(std::string_view path) const
{
    return d->scheme + "://" + Domain() + std::string(path);
}

std::string TestServer::Domain() const { return "127.0.0.1:" + std::to_string(d->port); }

void TestServer::AddFile(const std::string &path, std::string content)
{
    std::lock_guard lock(d->mutex);
    d->files[path] = std::make_shared<const std::string>(std::move(content));
    ++d->versions[path];
}

void TestServer::SetValidators(Validators validators)
{
    std::lock_guard lock(d->mutex);
    d->validators = validators;
}

void TestServer::ServeFolder(const std::filesystem::path &root)
{
    std::lock_guard lock(d->mutex);
    d->folder = std::filesystem::absolute(root);
}

void TestServer::SetFault(Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->fault = fault;
    d->releasedFlag = false;
}

void TestServer::Release()
{
    {
        std::lock_guard lock(d->mutex);
        d->releasedFlag = true;
    }
    d->released.notify_all();
}

std::vector<ReceivedRequest> TestServer::Requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

size_t TestServer::RequestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.size();
}

void TestServer::SetReplyFault(ReplyFault fault) { d->rope->SetReplyFault(fault); }
void TestServer::SetPayloadFlags(std::optional<PayloadFlags> flags) { d->rope->SetPayloadFlags(std::move(flags)); }
void TestServer::SetEncryptReplies(bool on) { d->rope->SetEncryptReplies(on); }
void TestServer::SetReplyBody(std::optional<std::string> body)
{
    std::lock_guard lock(d->mutex);
    d->replyBody = body ? std::make_shared<const std::string>(std::move(*body)) : nullptr;
}
void TestServer::AddUser(const std::string &username, const std::string &password)
{
    d->rope->AddUser(username, password);
}
void TestServer::SetServerList(std::vector<ServerRow> rows) { d->rope->SetServerList(std::move(rows)); }
void TestServer::SetClientData(std::optional<std::string> document) { d->rope->SetClientData(std::move(document)); }
void TestServer::SetPatchData(std::optional<std::string> document) { d->rope->SetPatchData(std::move(document)); }
void TestServer::AddLink(int id, std::string url) { d->rope->AddLink(id, std::move(url)); }

void TestServer::SetServiceEndpoint(std::optional<std::string> endpoint)
{
    std::lock_guard lock(d->mutex);
    d->serviceEndpoint = std::move(endpoint);
}

std::string TestServer::Connect(std::string_view text) { return d->rope->Connect(text); }
std::vector<std::string> TestServer::ServiceRequests() const { return d->rope->Requests(); }

} // namespace testserver
