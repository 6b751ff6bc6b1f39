// What may stand at a file's name that is no regular file of its own: the rows of a reader that
// must refuse it at once, and never wait on it (opening a named pipe waits for a writer).
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace testsupport {

enum class NotPlain {
    Pipe,
    Socket,
    Device,
    Folder,
    Link, // to a regular file beside it
};

inline constexpr NotPlain kNotPlain[] = {NotPlain::Pipe, NotPlain::Socket, NotPlain::Device, NotPlain::Folder,
                                         NotPlain::Link};

inline const char *NotPlainName(NotPlain kind)
{
    switch (kind) {
    case NotPlain::Pipe: return "a_pipe";
    case NotPlain::Socket: return "a_socket";
    case NotPlain::Device: return "a_device";
    case NotPlain::Folder: return "a_folder";
    case NotPlain::Link: return "a_link";
    }
    return "";
}

inline void PrintTo(NotPlain kind, std::ostream *out) { *out << NotPlainName(kind); }

// Puts `kind` at `path` (what stood there goes; a link leads to "<path>.target", which holds
// `text`); false when this machine cannot make it (a device needs root) or a socket's path is too long.
inline bool PlantNotPlain(NotPlain kind, const std::string &path, const std::string &text = "plain")
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    switch (kind) {
    case NotPlain::Pipe:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case NotPlain::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case NotPlain::Device:
        return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0; // /dev/zero: bytes without end
    case NotPlain::Folder:
        return std::filesystem::create_directory(path, ignored);
    case NotPlain::Link:
        std::ofstream(path + ".target", std::ios::binary) << text;
        std::filesystem::create_symlink(path + ".target", path, ignored);
        return !ignored;
    }
    return false;
}

} // namespace testsupport
