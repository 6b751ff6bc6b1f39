// The file-system object: files, folders and drives seen through Windows paths, on Linux.
//
// Every path argument is a Windows path (C:\Games\Foo, \\server\share\dir) or a Linux absolute path
// (/home/me/Games, which is Z:\home\me\Games). Windows paths are found case-insensitively: a
// component that does not exist in the case given matches the entry whose name differs only in
// case (the byte-wise smallest when there are several).
#pragma once

#include "files/drives.h"
#include "files/environment.h"
#include "files/filedate.h"
#include "files/mounts.h"
#include "files/paths.h"
#include "files/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files {

// A folder's content in case-insensitive name order. Only folders and regular files are listed
// (links followed), hidden ones included; sockets, pipes, devices and broken links are not.
struct Listing {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

// The real folder behind a path, the same through every link to it.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend auto operator<=>(const FolderIdentity &, const FolderIdentity &) = default;
};

class FileSystem {
public:
    explicit FileSystem(Environment environment);

    const DriveTable &Drives() const { return m_drives; }

    // The Linux path of a Windows or Linux path; nothing for text that is not an absolute path, a
    // drive letter without a folder, or a share that no mount serves. The path need not exist:
    // components not found keep the case given.
    std::optional<std::string> LinuxPath(std::string_view path) const;

    // The Windows form of a path: a Linux path goes under its drive (DriveTable::WindowsPathOf); a
    // Windows path is returned with "." and ".." applied, backslashes, an upper-case drive letter
    // and no trailing backslash but on a drive root. Nothing for text that is neither.
    std::optional<std::string> WindowsPath(std::string_view path) const;

    bool FileExists(std::string_view path) const;
    bool FolderExists(std::string_view path) const;

    // The Windows drive-type code (kDrive...) of the drive that holds a path: C:, C:\, \\server\share.
    int32_t DriveType(std::string_view path) const;

    // The remote name of a mapped network drive ("Z:"), as \\server\share, followed by the folder
    // below the share's root that the drive maps to (\\FILES\games\sub).
    Result<std::string> RemoteName(std::string_view drive) const;

    // True for a UNC path, and for a path on a drive whose folder is on a network file system.
    bool IsNetworkPath(std::string_view path) const;

    Result<Listing> ListFolder(std::string_view path) const;
    std::optional<FolderIdentity> Identity(std::string_view path) const;

    // Size in bytes of a file (not a folder).
    std::optional<uint64_t> FileSize(std::string_view path) const;
    std::optional<FileTime> DateCreated(std::string_view path) const;

    // The file version "a.b.c.d" of a Windows program, or the package version of our own ELF
    // program; empty when the file has none.
    std::string FileVersion(std::string_view path) const;

private:
    friend class PathResolver;
    std::vector<Mount> ReadMounts() const;
    // The mount folder serving a UNC path and how many of its components the share takes.
    std::optional<std::pair<std::string, size_t>> ShareFolder(const ParsedPath &path) const;

    DriveTable m_drives;
    std::string m_mountTable;
    std::string m_sysBlock;
};

} // namespace files
