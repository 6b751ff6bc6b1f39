/*
 * Decides what may be handed to the desktop and starts programs without a shell. CheckOpenTarget
 * takes http and https addresses as written, and turns a file: address or an absolute path into a
 * path that must exist; Open hands the accepted target to xdg-open through StartProgram.
 * StartProgram passes the program and each argument as separate argv entries to posix_spawnp, and
 * a detached thread reaps the child.
 */
#include "shell/shell.h"

#include "com/text.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

// The process environment, handed whole to each spawned program.
extern char **environ;

namespace shell {

namespace {

// Bytes below 0x20 and DEL count; since c is unsigned, bytes from 0x80 up, as in UTF-8, pass.
bool HasControlCharacter(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// "file:///a%20b" -> "/a b"; nothing for a host other than the local one or a bad escape.
std::optional<std::string> FileUrlPath(std::string_view url)
{
    // Drops "file:", whose presence the caller checked without regard to case.
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && com::Lower(host) != "localhost")
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // An escape needs two hex digits after the '%': for "a%2", i is 1 and i+2 reaches the size
        // 3, so nullopt.
        if (i + 2 >= rest.size() || com::HexDigit(rest[i + 1]) < 0 || com::HexDigit(rest[i + 2]) < 0)
            return std::nullopt;
        // "%20" gives 2*16+0 = 32, a space.
        path.push_back(static_cast<char>(com::HexDigit(rest[i + 1]) * 16 + com::HexDigit(rest[i + 2])));
        i += 2;
    }
    return path;
}

} // namespace

OpenTarget CheckOpenTarget(std::string_view text)
{
    if (text.empty())
        return {{}, "Nothing to open"};
    if (HasControlCharacter(text))
        return {{}, "Refused to open a text with control characters"};
    const std::string lower = com::Lower(text.substr(0, 8));
    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        if (text.size() == (lower.starts_with("http://") ? 7u : 8u))
            return {{}, "Refused to open an address without a host"};
        return {std::string(text), {}};
    }
    std::string path;
    if (lower.starts_with("file:")) {
        auto fromUrl = FileUrlPath(text);
        // Checked again after decoding, since "%0A" becomes a newline.
        if (!fromUrl || HasControlCharacter(*fromUrl))
            return {{}, "Refused to open '" + std::string(text) + "': not a local file address"};
        path = *fromUrl;
    } else {
        path = std::string(text);
    }
    // A relative path or another scheme, such as "mailto:", lacks the leading slash.
    if (!path.starts_with("/"))
        return {{}, "Refused to open '" + std::string(text) + "': only web addresses and local files open"};
    struct stat info{};
    // stat only shows that the path exists, so folders pass as well as files.
    if (::stat(path.c_str(), &info) != 0)
        return {{}, "Cannot open '" + path + "': " + std::strerror(errno)};
    return {path, {}};
}

std::optional<std::string> StartProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH when program has no slash and returns its error number as rc
    // rather than in errno.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return "Cannot start '" + program + "': " + std::strerror(rc);
    // Nobody waits for the program, but it must not stay a zombie when it ends. The program runs
    // all the same when no thread can be made for that.
    try {
        std::thread([pid] {
            int status = 0;
            // A wait cut short by a signal is retried until the child is reaped.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
    }
    return std::nullopt;
}

std::optional<std::string> Open(std::string_view text)
{
    const OpenTarget checked = CheckOpenTarget(text);
    if (!checked.refusal.empty())
        return checked.refusal;
    // The checked target is passed, not the raw text, so a file: address reaches xdg-open as its
    // decoded path.
    return StartProgram("xdg-open", {checked.target});
}

} // namespace shell
