#include "session/arguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace session {
namespace {

namespace fs = std::filesystem;

// An argument text is a few hundred bytes; anything far larger is not one.
constexpr off_t kMaxArgumentFile = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void Fail(const std::string &what, const fs::path &path, int error)
{
    throw std::system_error(error, std::generic_category(), what + " '" + path.string() + "'");
}

// The same download (link, source, destination) always gets the same file name.
std::string FileNameOf(const std::vector<std::string> &fields)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (size_t i = 1; i <= 3; ++i) {
        for (const unsigned char c : fields[i] + '\n') {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "download-";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHex[(hash >> shift) & 0xf];
    return name + ".args";
}

void MakePrivateFolder(const fs::path &folder)
{
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("Cannot make the folder", folder, errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        Fail("Cannot read the folder", folder, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        Fail("Other users may read the folder", folder, EACCES);
}

} // namespace

std::vector<std::string> SplitArguments(std::string_view text)
{
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        fields.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return fields;
        start = bar + 1;
    }
}

std::string JoinArguments(const std::vector<std::string> &fields)
{
    if (fields.size() != ArgumentFieldCount)
        throw std::invalid_argument("The download tool takes nine fields, not " + std::to_string(fields.size()));
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].find_first_of("|\r\n") != std::string::npos)
            throw std::invalid_argument("Field " + std::to_string(i) + " of the download holds '|' or a line break");
        text += (i ? "|" : "") + fields[i];
    }
    return text;
}

fs::path ArgumentFolder()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fs::path(runtime) / "kestrune";
    fs::path data;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local/share";
    else
        data = "/tmp";
    return data / "kestrune" / "downloads";
}

fs::path WriteArgumentFile(const std::vector<std::string> &fields, const fs::path &folder)
{
    const std::string text = JoinArguments(fields);
    MakePrivateFolder(folder);
    const fs::path target = folder / FileNameOf(fields);
    std::string temporary = (folder / ".args-XXXXXX").string();
    const Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC)); // mkostemp makes it 0600
    if (fd.Get() < 0)
        Fail("Cannot write in", folder, errno);
    const auto fail = [&](const char *what) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail(what, target, error);
    };
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd.Get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Cannot write");
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd.Get()) != 0)
        fail("Cannot write");
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail("Cannot replace");
    return target;
}

ArgumentText ReadArgumentFile(const fs::path &path)
{
    const auto refuse = [&](const std::string &why) { return ArgumentText{{}, "'" + path.string() + "' " + why}; };
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0)
        return refuse(errno == ELOOP ? "is a link, not the download's own file"
                                     : std::string("cannot be read: ") + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("is not a file");
    if (info.st_uid != ::geteuid())
        return refuse("belongs to another user");
    if ((info.st_mode & 077) != 0)
        return refuse("may be read by other users; it must be readable by its owner only (mode 0600)");
    if (info.st_size > kMaxArgumentFile)
        return refuse("is too large to hold a download");
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    return ArgumentText{std::move(text), {}};
}

} // namespace session
