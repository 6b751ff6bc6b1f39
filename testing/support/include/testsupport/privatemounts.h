// A process in a mount namespace of its own, which nothing outside it sees: folders mounted again
// at other paths (bind mounts), empty file systems of their own (tmpfs), and folders mounted again
// onto themselves read-only, as a disk gone read-only or a read-only store of the user's dotfiles
// (root writes into a folder whatever its mode, never into a read-only mount). Without the right to
// make one (not root), the namespace comes with a user namespace of its own that maps the same user.
#pragma once

#include "testsupport/program.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Mounts {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds{}; // a folder, and where it goes
    std::vector<std::filesystem::path> fileSystems{};
    std::vector<std::filesystem::path> readOnly{}; // after the others
};

// A user's files kept as a manager of dotfiles keeps them (a home manager, GNU Stow): each moved
// into the manager's store and a link to it left at its name. With the store mounted read-only, the
// programs read them through the links and can write none.
inline void KeepAsLinks(const std::vector<std::filesystem::path> &files, const std::filesystem::path &store)
{
    std::filesystem::create_directories(store);
    for (const std::filesystem::path &file : files) {
        const std::filesystem::path kept = store / file.filename();
        std::filesystem::rename(file, kept);
        std::filesystem::create_symlink(kept, file);
    }
}

// What a child gives when it could not enter its mounts.
inline constexpr int kNoPrivateMounts = 125;

// This process enters the mounts; false when it cannot. Only a process of one thread can (a child
// of a fork): a user namespace takes no other.
inline bool EnterPrivateMounts(const Mounts &mounts)
{
    if (mounts.binds.empty() && mounts.fileSystems.empty() && mounts.readOnly.empty())
        return true;
    const auto writeProcFile = [](const char *file, const std::string &text) {
        std::ofstream out(file);
        return static_cast<bool>(out << text << std::flush);
    };
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const auto &[folder, at] : mounts.binds) {
        if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
    }
    for (const std::filesystem::path &at : mounts.fileSystems) {
        if (::mount("machine", at.c_str(), "tmpfs", 0, "mode=0755") != 0)
            return false;
    }
    for (const std::filesystem::path &folder : mounts.readOnly) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return false;
    }
    return true;
}

// `body` in a child of its own inside the mounts, as are the programs it starts: its exit code
// (128 + the signal that ended it), kNoPrivateMounts, or nothing when it had not ended within a
// generous wait (it is killed then). The child must not use GoogleTest's assertions.
inline std::optional<int> InPrivateMounts(const Mounts &mounts, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(EnterPrivateMounts(mounts) ? body() : kNoPrivateMounts);
    if (child < 0)
        return std::nullopt;
    const std::optional<int> status = WaitForExit(child);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return status;
}

} // namespace testsupport
