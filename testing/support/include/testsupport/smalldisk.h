// A small disk of a test's own: a tmpfs of a given size mounted on a folder, so that writes there
// fail for real (ENOSPC) once it is full, as on a full disk. The mount is made in a mount namespace
// of the calling thread's own (what it starts meanwhile inherits it): no other test and nothing
// outside the process sees it, and it goes with the process whatever happens. The thread goes back
// to the namespace it came from when the object goes. Mounting takes the right to (root, as CI runs
// the tests); Failure() says why the disk could not be made.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path &folder, uint64_t bytes) : m_folder(folder) { m_mounted = Mount(bytes); }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        // Refused while a thread started meanwhile shares the thread's folders: the namespace is
        // then the copy, which has no small disk left either.
        if (m_entered)
            ::setns(m_formerNamespace, CLONE_NEWNS);
        if (m_workingFolder >= 0) {
            [[maybe_unused]] const int back = ::fchdir(m_workingFolder); // setns moves to the root
            ::close(m_workingFolder);
        }
        if (m_formerNamespace >= 0)
            ::close(m_formerNamespace);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Made() const { return m_mounted; }
    // Gives the disk another size, what is on it kept (room made on a full disk); false when it cannot.
    bool Grow(uint64_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        return m_mounted && ::mount("smalldisk", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                                    options.c_str()) == 0;
    }
    // Why the disk is not there; empty when it is.
    const std::string &Failure() const { return m_failure; }
    // Free bytes, as a writer sees them.
    uint64_t Free() const
    {
        struct statvfs info {};
        if (::statvfs(m_folder.c_str(), &info) != 0)
            return 0;
        return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    }

private:
    bool Mount(uint64_t bytes)
    {
        m_formerNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        m_workingFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_formerNamespace < 0 || m_workingFolder < 0)
            return Fail("the thread's mount namespace cannot be opened");
        if (::unshare(CLONE_NEWNS) != 0)
            return Fail("no mount namespace of the test's own");
        m_entered = true;
        // Private, so that the mount does not reach the namespace this one was copied from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Fail("the mounts cannot be made private");
        std::error_code ignored;
        std::filesystem::create_directories(m_folder, ignored);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("smalldisk", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return Fail("no tmpfs at " + m_folder.string());
        return true;
    }
    bool Fail(const std::string &what, int error = errno)
    {
        m_failure = what + ": " + std::strerror(error);
        return false;
    }

    std::filesystem::path m_folder;
    int m_formerNamespace = -1;
    int m_workingFolder = -1;
    bool m_entered = false;
    bool m_mounted = false;
    std::string m_failure;
};

} // namespace testsupport
