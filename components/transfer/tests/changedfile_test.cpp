// Downloads of a file that changes on the server between two attempts, against the test server
// (each way of telling versions) and against nginx: every attempt ends with the file the server
// has now or with a clear error, never with a mix of two versions reported Complete; an attempt
// refused for a partial file the server no longer continues leaves none, so the next one ends
// with the file.
#include "qvxTransfer/http.h"

#include "com/error.h"
#include "testserver/testserver.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace qvxTransfer {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// One version of the file: its bytes follow from the seed.
std::string Version(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Where the file is served; Serve() replaces it with another version.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Serve(const std::string &content) = 0;
    virtual void SetRangesOff(bool off) = 0;
    virtual std::string Url() const = 0;
    // Whether its answers tell one version from another, so that a partial file can be continued.
    virtual bool TellsVersions() const = 0;
};

enum class Change {
    None,  // the same bytes
    Whole, // other bytes throughout
    Start, // only the first bytes differ, far before the roll-back window
};

struct ChangeCase {
    const char *name;
    size_t oldSize;  // the version a first attempt stopped in; 0: no first attempt
    size_t newSize;  // the version on the server afterwards
    Change change;
    bool rangesOff;  // the server answers every request with the whole file (200), which is refused
};
void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }

const ChangeCase kChangeCases[] = {
    {"Fresh0B", 0, 0, Change::None, false},
    {"Fresh1B", 0, 1, Change::None, false},
    {"Fresh1MiB", 0, MiB, Change::None, false},
    {"ResumeFromHalf", MiB, MiB, Change::None, false},
    {"ChangedBigger", MiB, MiB + MiB / 2, Change::Whole, false},
    {"ChangedSameSize", MiB, MiB, Change::Whole, false},
    {"ChangedSmallerAboveTheOffset", MiB, 3 * MiB / 4, Change::Whole, false},
    {"ChangedSmallerBelowTheOffset", MiB, 100 * KiB, Change::Whole, false},
    // Regression: without a validator the partial file was continued, its roll-back bytes matched,
    // and a mix of two versions was reported Complete.
    {"ChangedBeforeTheRollBackWindow", MiB, MiB, Change::Start, false},
    // Regression: the whole file (200) was taken as the answer to a ranged request.
    {"RangesOffFresh", 0, MiB, Change::None, true},
    // Nothing of a server that serves no ranges is taken; but an empty file, which has none.
    {"RangesOffFresh0B", 0, 0, Change::None, true},
};

constexpr const char *kCannotResume = "Error 19003 The server is unable to resume this download";

std::string NewVersion(const ChangeCase &c, const std::string &oldVersion)
{
    switch (c.change) {
    case Change::None: return Version(c.newSize, 1);
    case Change::Whole: return Version(c.newSize, 2);
    case Change::Start: break;
    }
    std::string changed = oldVersion;
    for (size_t i = 0; i < 16; ++i)
        changed[i] = static_cast<char>(~changed[i]);
    return changed;
}

class Recorder : public HTTPEvents {
public:
    void Started(const std::string &, const std::string &, const std::string &, Currency, bool resumed) override
    {
        log.push_back(resumed ? "Started resumed" : "Started fresh");
    }
    void Update(Currency received, Currency, Currency, Currency, int16_t) override
    {
        if (stopAt > 0 && received.Whole() >= stopAt && http)
            http->StopTransfer();
    }
    void Stopped(Status status, Currency, Currency, Currency, Currency) override
    {
        static constexpr const char *names[] = {"Idle", "Started", "Complete", "Cancelled", "Interrupted"};
        log.push_back(std::string("Stopped ") + names[static_cast<int>(status)]);
    }
    void Error(int32_t number, const std::string &message, const std::string &) override
    {
        log.push_back("Error " + std::to_string(number - com::ObjectErrorBase) + " " + message);
    }

    std::vector<std::string> log;
    int64_t stopAt = 0;
    HTTP *http = nullptr;
};

// Runs one case against a peer: a first attempt stopped half-way in the old version, then one
// attempt that must end Complete with the server's file now.
void RunChangeCase(Peer &peer, const ChangeCase &c, const fs::path &dir)
{
    const std::string destination = (dir / "game.bin").string();
    const std::string oldVersion = Version(c.oldSize, 1);
    const std::string newVersion = NewVersion(c, oldVersion);
    Recorder events;
    HTTP http(&events);
    events.http = &http;
    http.SetAutoResume(true);
    http.SetChunkSize(16 * KiB);
    peer.SetRangesOff(c.rangesOff);

    if (c.rangesOff) {
        peer.Serve(newVersion);
        http.StartTransfer(peer.Url(), destination);
        ASSERT_FALSE(events.log.empty());
        if (c.newSize == 0) {
            EXPECT_EQ(events.log.back(), "Stopped Complete");
            EXPECT_EQ(TempDir::ReadFile(destination), "");
        } else {
            EXPECT_EQ(events.log, std::vector<std::string>{kCannotResume});
            EXPECT_FALSE(fs::exists(destination));
        }
        EXPECT_FALSE(fs::exists(dir / "qvx_tmp_game.bin.tmp"));
        return;
    }
    if (c.oldSize > 0) {
        peer.Serve(oldVersion);
        events.stopAt = static_cast<int64_t>(c.oldSize / 2);
        http.StartTransfer(peer.Url(), destination);
        ASSERT_EQ(events.log.back(), "Stopped Cancelled");
        ASSERT_TRUE(fs::exists(dir / "qvx_tmp_game.bin.tmp"));
        events.stopAt = 0;
    }
    // Served again, even the same bytes are another version (a new ETag and date).
    if (c.oldSize == 0 || newVersion != oldVersion)
        peer.Serve(newVersion);

    // A partial file whose version the server tells is asked for with If-Range: the server answers
    // a changed file whole (200), which is refused, and the partial file goes. A partial file of
    // one nobody can tell is written over from byte 0 in this same attempt.
    events.log.clear();
    http.StartTransfer(peer.Url(), destination);
    ASSERT_FALSE(events.log.empty());
    if (c.oldSize > 0 && newVersion != oldVersion && peer.TellsVersions()) {
        ASSERT_EQ(events.log, std::vector<std::string>{kCannotResume});
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_FALSE(fs::exists(dir / "qvx_tmp_game.bin.tmp"));
        EXPECT_FALSE(fs::exists(dir / "qvx_tmp_game.bin.tmp.validator"));
        events.log.clear();
        http.StartTransfer(peer.Url(), destination);
        ASSERT_FALSE(events.log.empty());
    }
    ASSERT_EQ(events.log.back(), "Stopped Complete") << events.log.front();
    EXPECT_TRUE(TempDir::ReadFile(destination) == newVersion)
        << "Complete, but not the server's file (" << TempDir::ReadFile(destination).size() << " bytes of "
        << newVersion.size() << ")";
    // Unchanged and told apart, a resume continues where the first attempt stopped.
    if (c.oldSize > 0 && c.change == Change::None && peer.TellsVersions()) {
        EXPECT_EQ(events.log.front(), "Started resumed");
        EXPECT_EQ(events.log.size(), 2u) << "one Started, one Stopped";
    } else if (c.oldSize > 0) {
        EXPECT_EQ(events.log[events.log.size() - 2], "Started fresh");
    }
    EXPECT_FALSE(fs::exists(dir / "qvx_tmp_game.bin.tmp"));
    EXPECT_FALSE(fs::exists(dir / "qvx_tmp_game.bin.tmp.validator"));
}

// The test server, telling versions as the parameter says.
class TestServerPeer : public Peer {
public:
    explicit TestServerPeer(testserver::Validators validators) : m_validators(validators)
    {
        m_server.SetValidators(validators);
    }
    void Serve(const std::string &content) override { m_server.AddFile("/files/game.bin", content); }
    void SetRangesOff(bool off) override
    {
        m_server.SetFault(off ? testserver::Fault::IgnoreRange : testserver::Fault::None);
    }
    std::string Url() const override { return m_server.Url("/files/game.bin"); }
    bool TellsVersions() const override
    {
        return m_validators == testserver::Validators::ETag || m_validators == testserver::Validators::LastModified;
    }

private:
    testserver::Validators m_validators;
    testserver::TestServer m_server;
};

std::string ValidatorsName(testserver::Validators validators)
{
    switch (validators) {
    case testserver::Validators::ETag: return "ETag";
    case testserver::Validators::LastModified: return "LastModified";
    case testserver::Validators::LastModifiedSameSecond: return "LastModifiedSameSecond";
    case testserver::Validators::WeakETag: return "WeakETag";
    case testserver::Validators::None: break;
    }
    return "NoValidator";
}

class ChangedOnTestServer
    : public ::testing::TestWithParam<std::tuple<testserver::Validators, ChangeCase>> {};

TEST_P(ChangedOnTestServer, EndsWithTheServersFileOrAClearError)
{
    const TempDir temp("qvxTransfer");
    TestServerPeer peer(std::get<0>(GetParam()));
    RunChangeCase(peer, std::get<1>(GetParam()), temp.Path());
}

// Regression (LastModifiedSameSecond, WeakETag): the date, which names no exact version there, was
// sent as If-Range, and a changed file was continued as a mix of two versions reported Complete.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ChangedOnTestServer,
    ::testing::Combine(::testing::Values(testserver::Validators::None, testserver::Validators::ETag,
                                         testserver::Validators::LastModified,
                                         testserver::Validators::LastModifiedSameSecond,
                                         testserver::Validators::WeakETag),
                       ::testing::ValuesIn(kChangeCases)),
    [](const auto &info) { return ValidatorsName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

// A port that was free a moment ago.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

std::string FindNginx()
{
    for (const char *candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// nginx from the system, in one process on a free loopback port, serving `root`; "/norange/"
// serves the same files with byte ranges off.
class Nginx : public Peer {
public:
    explicit Nginx(const fs::path &folder) : m_folder(folder)
    {
        const std::string program = FindNginx();
        if (program.empty()) {
            m_problem = "nginx is not installed";
            return;
        }
        fs::create_directories(m_folder / "www");
        fs::create_directories(m_folder / "tmp");
        // Another process may take the port between our look and nginx's bind: try again then.
        for (int tries = 0; tries < 5 && m_pid == 0; ++tries) {
            m_port = FreeLoopbackPort();
            WriteConfig();
            Start(program);
        }
        if (m_pid == 0)
            m_problem = "nginx did not start (see " + (m_folder / "error.log").string() + ")";
    }
    ~Nginx() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string &Problem() const { return m_problem; }

    void Serve(const std::string &content) override
    {
        // A new version gets a new modification time, so its ETag and Last-Modified change.
        const fs::path file = m_folder / "www" / "game.bin";
        const fs::path beside = m_folder / "www" / ".game.bin.new";
        std::ofstream(beside, std::ios::binary | std::ios::trunc) << content;
        fs::last_write_time(beside, fs::file_time_type::clock::now() + std::chrono::seconds(60 * ++m_version));
        fs::rename(beside, file);
    }
    void SetRangesOff(bool off) override { m_rangesOff = off; }
    std::string Url() const override
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + (m_rangesOff ? "/norange" : "") + "/game.bin";
    }
    bool TellsVersions() const override { return true; }
    // "/gzip/" serves the compressed copy beside each file whatever the request asks
    // ("gzip_static always"), as a server set up for browsers does.
    std::string CompressedUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/gzip/game.bin"; }
    void ServeCompressedCopy(const std::string &compressed) const
    {
        std::ofstream(m_folder / "www" / "game.bin.gz", std::ios::binary | std::ios::trunc) << compressed;
    }

private:
    void WriteConfig() const
    {
        const std::string f = m_folder.string();
        std::ofstream(m_folder / "nginx.conf", std::ios::trunc)
            << "daemon off;\nmaster_process off;\npid " << f << "/nginx.pid;\nerror_log " << f << "/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http {\n  access_log off;\n"
            << "  client_body_temp_path " << f << "/tmp;\n  proxy_temp_path " << f << "/tmp;\n"
            << "  fastcgi_temp_path " << f << "/tmp;\n  uwsgi_temp_path " << f << "/tmp;\n"
            << "  scgi_temp_path " << f << "/tmp;\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << f << "/www;\n"
            << "    location /norange/ { alias " << f << "/www/; max_ranges 0; }\n"
            << "    location /gzip/ { alias " << f << "/www/; gzip_static always; }\n  }\n}\n";
    }

    void Start(const std::string &program)
    {
        const std::string prefix = m_folder.string() + "/";
        const std::string config = prefix + "nginx.conf";
        const std::string errors = prefix + "error.log";
        std::vector<std::string> args{program, "-p", prefix, "-c", config, "-e", errors};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return;
        bool gaveUp = false;
        const bool accepts = testsupport::WaitUntil([&] {
            // It gives up when the port was taken, or when it cannot run here.
            gaveUp = ::waitpid(pid, nullptr, WNOHANG) == pid;
            return gaveUp || Accepts(m_port);
        });
        if (gaveUp)
            return;
        if (accepts) {
            m_pid = pid;
            return;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    fs::path m_folder;
    std::string m_problem;
    int m_port = 0;
    pid_t m_pid = 0;
    int m_version = 0;
    bool m_rangesOff = false;
};

class ChangedOnNginx : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedOnNginx, EndsWithTheServersFileOrAClearError)
{
    const TempDir temp("qvxTransfer-nginx");
    Nginx nginx(fs::path(temp.Path()) / "server");
    if (!nginx.Problem().empty())
        GTEST_SKIP() << "Skipped: " << nginx.Problem();
    const fs::path downloads = fs::path(temp.Path()) / "downloads";
    fs::create_directory(downloads);
    RunChangeCase(nginx, GetParam(), downloads);
}

INSTANTIATE_TEST_SUITE_P(Transfer, ChangedOnNginx, ::testing::ValuesIn(kChangeCases),
                         [](const auto &info) { return std::string(info.param.name); });

std::string Gzip(const std::string &bytes)
{
    z_stream stream{};
    // 16 above the window bits: a gzip wrapper, as the compressed copies on a web server have.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Regression: with a compressed copy sent whatever was asked, the gzip stream was saved as the file
// and reported Complete. Refused, fresh or continued; it comes whole (200), so a partial file it
// answers goes.
TEST(CompressedOnNginx, IsRefusedAndLeavesThePartialFile)
{
    const TempDir temp("qvxTransfer-nginx");
    Nginx nginx(fs::path(temp.Path()) / "server");
    if (!nginx.Problem().empty())
        GTEST_SKIP() << "Skipped: " << nginx.Problem();
    const fs::path downloads = fs::path(temp.Path()) / "downloads";
    fs::create_directory(downloads);
    const std::string destination = (downloads / "game.bin").string();
    const fs::path partial = downloads / "qvx_tmp_game.bin.tmp";
    // Text, so that the compressed copy is much smaller than the file.
    std::string file;
    for (int line = 0; file.size() < MiB; ++line)
        file += "line " + std::to_string(line) + " of the game's data\n";
    nginx.Serve(file);
    nginx.ServeCompressedCopy(Gzip(file));

    Recorder events;
    HTTP http(&events);
    events.http = &http;
    http.SetAutoResume(true);
    http.SetChunkSize(16 * KiB);
    http.StartTransfer(nginx.CompressedUrl(), destination);
    ASSERT_EQ(events.log.size(), 1u);
    EXPECT_EQ(events.log[0],
              "Error 19003 The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(partial));

    // Half of it fetched as it is stored, then asked for where it comes compressed.
    events.stopAt = static_cast<int64_t>(file.size() / 2);
    http.StartTransfer(nginx.Url(), destination);
    ASSERT_EQ(events.log.back(), "Stopped Cancelled");
    ASSERT_TRUE(fs::exists(partial));
    events.stopAt = 0;
    events.log.clear();
    http.StartTransfer(nginx.CompressedUrl(), destination);
    ASSERT_EQ(events.log.size(), 1u);
    EXPECT_TRUE(events.log[0].starts_with("Error 19003 The server sent this file encoded (gzip)")) << events.log[0];
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(partial));
}

} // namespace
} // namespace qvxTransfer
