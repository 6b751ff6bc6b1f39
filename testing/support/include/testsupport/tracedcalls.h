// A piece of a test run whose calls that change the disk are watched one by one (ptrace): the
// child is killed (SIGKILL) just before a chosen one, as a power cut or a kill would stop it
// there, or the call fails with a chosen error, as on a full disk. The calls counted: making,
// renaming, linking and removing names, opening with O_CREAT, O_TRUNC or O_TMPFILE (a file without a
// name, which a file system may refuse), writing to a file, truncating, changing modes. A call is seen
// with the path it names (a name relative to a folder's descriptor as that folder's path and the
// name, or its file's path) and the first bytes it writes, so that a test can pick "the write of the
// record's line for install.log".
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

struct DiskCall {
    long number = 0;  // the system call
    int index = 0;    // 1 for the first call counted
    std::string path; // the path it names, or the path of the file it writes
    std::string data; // the first bytes written
    int openFlags = 0; // of an open
};

struct Decision {
    enum Kind { Go, Kill, Fail } kind = Go;
    int error = 0; // Fail: the call returns this errno without running
};

struct TracedRun {
    bool killed = false;
    int exitCode = -1; // when it ended by itself
    int calls = 0;     // the calls counted
    std::string problem; // why the run could not be traced
};

// Whether the calls can be watched here (x86-64, and ptrace allowed).
inline bool CanTraceCalls();

// Whether the call makes a file without a name (O_TMPFILE), which a file system may refuse.
inline bool MakesUnnamedFile(const DiskCall &call)
{
    return (call.number == SYS_open || call.number == SYS_openat) && (call.openFlags & __O_TMPFILE) == __O_TMPFILE;
}

namespace detail {

#if defined(__x86_64__)
// Read a page at a time: a read that runs into memory the child has not mapped reads nothing.
inline std::string ReadChildText(pid_t pid, uint64_t address, size_t most)
{
    constexpr uint64_t kPage = 4096;
    std::string out;
    while (out.size() < most) {
        const size_t piece = std::min<uint64_t>(most - out.size(), kPage - (address % kPage));
        std::string chunk(piece, '\0');
        iovec local{chunk.data(), piece};
        iovec remote{reinterpret_cast<void *>(address), piece};
        if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(piece))
            break;
        out += chunk;
        if (chunk.find('\0') != std::string::npos)
            break;
        address += piece;
    }
    return out;
}

inline std::string ChildString(pid_t pid, uint64_t address)
{
    std::string text = ReadChildText(pid, address, PATH_MAX);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

inline std::string FdPath(pid_t pid, long fd)
{
    char target[PATH_MAX + 1] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t got = ::readlink(link.c_str(), target, PATH_MAX);
    return got > 0 ? std::string(target, static_cast<size_t>(got)) : std::string();
}

// The call described, when it is one that changes the disk.
inline bool Describe(pid_t pid, const user_regs_struct &regs, DiskCall &call)
{
    const uint64_t a[] = {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8};
    const auto path = [pid](uint64_t at) { return ChildString(pid, at); };
    // A name relative to a folder's descriptor, as that folder's path and the name.
    const auto pathAt = [pid, &path](uint64_t folder, uint64_t at) {
        const std::string name = path(at);
        const int fd = static_cast<int>(folder);
        if (name.starts_with('/') || fd == AT_FDCWD)
            return name;
        const std::string base = FdPath(pid, fd);
        return base.empty() ? name : name == "." || name.empty() ? base : base + (base == "/" ? "" : "/") + name;
    };
    // O_TMPFILE holds O_DIRECTORY's bit: only the whole of it makes a file.
    const auto writes = [](uint64_t flags) {
        return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE;
    };
    call.number = static_cast<long>(regs.orig_rax);
    switch (call.number) {
    case SYS_open: case SYS_creat:
        if (call.number == SYS_open && !writes(a[1])) return false;
        call.path = path(a[0]);
        call.openFlags = call.number == SYS_open ? static_cast<int>(a[1]) : O_CREAT | O_WRONLY | O_TRUNC;
        return true;
    case SYS_openat:
        if (!writes(a[2])) return false;
        call.path = pathAt(a[0], a[1]);
        call.openFlags = static_cast<int>(a[2]);
        return true;
    case SYS_mkdir: case SYS_rmdir: case SYS_unlink: case SYS_rename: case SYS_link: case SYS_chmod:
        call.path = path(a[0]);
        return true;
    case SYS_symlink:
        call.path = path(a[1]);
        return true;
    case SYS_mkdirat: case SYS_unlinkat: case SYS_renameat: case SYS_renameat2: case SYS_fchmodat:
        call.path = pathAt(a[0], a[1]);
        return true;
    case SYS_linkat:
        call.path = pathAt(a[2], a[3]);
        return true;
    case SYS_symlinkat:
        call.path = pathAt(a[1], a[2]);
        return true;
    case SYS_write: case SYS_pwrite64:
        if (static_cast<long>(a[0]) <= STDERR_FILENO) return false;
        call.path = FdPath(pid, static_cast<long>(a[0]));
        // Pipes and sockets are no disk.
        if (!call.path.starts_with('/')) return false;
        call.data = ReadChildText(pid, a[1], std::min<uint64_t>(a[2], 256));
        return true;
    case SYS_ftruncate: case SYS_fallocate: case SYS_fchmod:
        call.path = FdPath(pid, static_cast<long>(a[0]));
        return call.path.starts_with('/');
    default:
        return false;
    }
}
#endif

} // namespace detail

inline bool CanTraceCalls()
{
#if defined(__x86_64__)
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    return false;
#endif
}

// Runs `body` in a forked child (its return value is the exit code; it may exec a program) and
// asks `decide` before each counted call. The child shares the parent's memory as it was; it must
// not use GoogleTest's assertions.
inline TracedRun TraceCalls(const std::function<int()> &body, const std::function<Decision(const DiskCall &)> &decide)
{
    TracedRun run;
#if defined(__x86_64__)
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::raise(SIGSTOP);
        ::_exit(body());
    }
    if (pid < 0) {
        run.problem = "no child";
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
    bool inCall = false;
    int failWith = 0; // the error the call being skipped returns
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(signal))) != 0) {
            run.problem = "ptrace";
            break;
        }
        signal = 0;
        if (::waitpid(pid, &status, 0) < 0) {
            run.problem = "waitpid";
            break;
        }
        if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status)) {
            run.killed = WTERMSIG(status) == SIGKILL;
            return run;
        }
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            user_regs_struct regs{};
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            if (!inCall) {
                inCall = true;
                DiskCall call;
                if (detail::Describe(pid, regs, call)) {
                    call.index = ++run.calls;
                    const Decision decision = decide(call);
                    if (decision.kind == Decision::Kill) {
                        ::kill(pid, SIGKILL);
                        ::waitpid(pid, &status, 0);
                        run.killed = true;
                        return run;
                    }
                    if (decision.kind == Decision::Fail) {
                        regs.orig_rax = static_cast<unsigned long long>(-1); // no call runs
                        ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                        failWith = decision.error;
                    }
                }
            } else {
                inCall = false;
                if (failWith != 0) {
                    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(failWith));
                    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    failWith = 0;
                }
            }
            continue;
        }
        if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXEC << 8)))
            continue; // the exec itself; its call's end follows
        signal = WSTOPSIG(status); // the child's own signal goes on to it
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
#else
    (void)body;
    (void)decide;
    run.problem = "calls are watched on x86-64 only";
#endif
    return run;
}

} // namespace testsupport
