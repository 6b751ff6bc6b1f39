/*
 * Creates planned folder trees and their files through directory descriptors, and spreads such
 * work over several threads. FolderHandle owns a descriptor opened with O_PATH, and MakeFolders
 * and WriteTree create every entry relative to one. WriteTree adds what it made to a shared Counts
 * whose fields are atomic, so calls running under ParallelFor can add to it at the same time.
 */
#include "writer_p.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace collection::detail {

namespace {

[[noreturn]] void Fail(const std::string &what, const std::string &path)
{
    // errno is read at the throw, so no call may change it between the failing call and Fail.
    throw std::system_error(errno, std::generic_category(), what + " " + path);
}

void WriteFile(int folder, const std::string &name, const std::string &bytes, const std::string &shownPath)
{
    if (bytes.empty()) {
        // An empty file needs no descriptor, and mknodat fails when the name exists.
        if (::mknodat(folder, name.c_str(), S_IFREG | 0644, 0) != 0)
            Fail("cannot make", shownPath);
        return;
    }
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot make", shownPath);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
        // An interrupted write is retried, and a short write loops for the remaining bytes.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = errno;
            ::close(fd);
            // close may change errno, so the write's error is put back before Fail reads it.
            errno = error;
            Fail("cannot write", shownPath);
        }
        at += static_cast<size_t>(wrote);
    }
    if (::close(fd) != 0)
        Fail("cannot write", shownPath);
}

} // namespace

FolderHandle::FolderHandle(const std::filesystem::path &path)
    : m_fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0)
        Fail("cannot open", path.string());
}

FolderHandle::FolderHandle(const FolderHandle &parent, const std::string &relative)
    : m_fd(::openat(parent.Fd(), relative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0)
        Fail("cannot open", relative);
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void MakeFolders(const FolderHandle &drive, const std::string &path, Counts &counts)
{
    for (size_t slash = 0; slash != std::string::npos;) {
        // The search starts one past the last slash found, so "a/b/c" gives "a", then "a/b", then
        // the whole path once find returns npos.
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (::mkdirat(drive.Fd(), part.c_str(), 0755) == 0)
            ++counts.folders;
        else if (errno != EEXIST)
            Fail("cannot make", part);
    }
}

void WriteTree(const FolderHandle &drive, const Tree &tree, const Pool &pool, Counts &counts)
{
    if (::mkdirat(drive.Fd(), tree.base.c_str(), 0755) != 0)
        Fail("cannot make", tree.base);
    ++counts.folders;
    const FolderHandle base(drive, tree.base);
    std::string bytes;
    int64_t files = 0, size = 0;
    for (const PlannedFolder &folder : tree.folders) {
        if (!folder.path.empty()) {
            if (::mkdirat(base.Fd(), folder.path.c_str(), 0755) != 0)
                Fail("cannot make", tree.base + "/" + folder.path);
            ++counts.folders;
        }
        // An empty path stands for the base itself, which is opened again from the drive.
        const FolderHandle here = folder.path.empty() ? FolderHandle(drive, tree.base) : FolderHandle(base, folder.path);
        for (const PlannedFile &file : folder.files) {
            Bytes(file.content, pool, bytes);
            WriteFile(here.Fd(), file.name, bytes, tree.base + "/" + folder.path + "/" + file.name);
            ++files;
            size += static_cast<int64_t>(bytes.size());
        }
    }
    // The totals reach the shared atomics once per tree rather than once per file.
    counts.files += files;
    counts.bytes += size;
}

void ParallelFor(size_t count, int threads, const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto worker = [&] {
        // Each fetch hands an index to only one thread. After a failure next jumps to count, so no
        // further index is taken, although items already taken still run.
        for (size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::jthread> pool;
    // The calling thread runs a worker too, so a threads value of 1 or less runs all the work on
    // the caller.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // Clearing the vector is what joins the jthreads.
    pool.clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace collection::detail
