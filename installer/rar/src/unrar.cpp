#include "rar/unrar.h"

#include "unrar_p.h"

#include "checksum/crc32.h"
#include "files/beneath.h"
#include "files/entrynames.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace unrar {

using Fd = files::FileDescriptor;
using files::EntryNameParts;
using files::IsSafeEntryName;
using files::IsSafeLinkTarget;

namespace {
constexpr std::string_view kTemporaryPrefix = ".unrar-";

std::string TemporaryName(pid_t pid, int attempt)
{
    return std::string(kTemporaryPrefix) + std::to_string(pid) + "-" + std::to_string(attempt);
}
} // namespace

std::string ExtractionTemporary(int attempt)
{
    return TemporaryName(::getpid(), attempt);
}

bool IsExtractionTemporary(const std::string &name)
{
    if (!name.starts_with(kTemporaryPrefix))
        return false;
    const std::string rest = name.substr(kTemporaryPrefix.size());
    const size_t dash = rest.find('-');
    const auto digits = [](const std::string &text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    return dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

struct Archive {
    ::archive *reader = nullptr;
    ::archive_entry *entry = nullptr; // of the last header; owned by the reader
    ProcessDataProc processData;
    Fd file;                             // the package itself, for the headers' CRC fields
    std::optional<uint32_t> expectedCrc; // of the last header, read from the file itself
    // Where the last entry's data lie in the file, when stored as they are, whole in it, as many
    // bytes as the entry has.
    std::optional<off_t> storedDataAt;
    std::vector<uint8_t> stored;         // a block of those data, read from the file
    UnnamedFiles unnamed = UnnamedFiles::System();
    // The destination has no unnamed files that can be named: the later entries over existing
    // files go the named way at once.
    bool noUnnamed = false;
    std::vector<uint8_t> compared; // an old file's bytes, read to be compared with an entry's
    pid_t pid = ::getpid();        // in the names of replaced entries' new content, asked once
};

namespace {

constexpr size_t kBlockBytes = 1024 * 1024;
// What the reader reads at a time. It reads ahead of a header, and steps over data it is not asked
// for by whole blocks, reading the rest: the less, the less of a large entry's data it reads that
// come from the package itself. An entry of no more lies in the reader's buffer once its header is
// read, and comes from there.
constexpr size_t kReaderBytes = 64 * 1024;

// The folder that holds the entry's last component, opened without following any link on the way
// and made where missing; the leaf's name goes to `leaf`.
std::optional<Fd> OpenParent(const std::string &dest, const std::string &name, std::string &leaf, int &error)
{
    Fd dir(::open(dest.empty() ? "." : dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        error = RAR_CREATE;
        return std::nullopt;
    }
    std::vector<std::string> parts = EntryNameParts(name);
    if (parts.empty()) {
        error = RAR_REFUSED;
        return std::nullopt;
    }
    leaf = parts.back();
    parts.pop_back();
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (const std::string &part : parts) {
        // Opened before it is made: it is there already for all but its first entry, and a make
        // that finds it there locks the folder above.
        Fd next(::openat(dir.Get(), part.c_str(), kFolder));
        if (!next && errno == ENOENT) {
            if (::mkdirat(dir.Get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
                error = RAR_CREATE;
                return std::nullopt;
            }
            next.Reset(::openat(dir.Get(), part.c_str(), kFolder));
        }
        if (!next) {
            // A link (or a file) where a folder should be.
            error = (errno == ELOOP || errno == ENOTDIR) ? RAR_REFUSED : RAR_CREATE;
            return std::nullopt;
        }
        dir = std::move(next);
    }
    return dir;
}

int WriteAll(int out, const uint8_t *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t written = ::write(out, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return RAR_WRITE;
        }
        done += static_cast<size_t>(written);
    }
    return RAR_OK;
}

// From the file at `at` into `buffer`, until at least `least` bytes are there or the file ends; how
// many were read, or -1 on an error.
ssize_t ReadAtLeast(int file, off_t at, std::span<uint8_t> buffer, size_t least)
{
    size_t got = 0;
    while (got < least) {
        const ssize_t n = ::pread(file, buffer.data() + got, buffer.size() - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// All of `buffer` from the file at `at`; false where the file has fewer bytes there.
bool ReadAt(int file, off_t at, std::span<uint8_t> buffer)
{
    return ReadAtLeast(file, at, buffer, buffer.size()) == static_cast<ssize_t>(buffer.size());
}

// The entry's data a block at a time, each block handed to the progress callback and counted into
// the CRC as it is given out (valid until the next call), or zeros for a hole. Data stored as they
// are, larger than the reader's buffer, come straight from the package, and the reader steps over
// them at its next header: libarchive runs zlib's CRC over all it gives out, at a fraction of the
// speed of the platform's (512-bit carry-less folding where the processor has it), which is the one
// check that counts. Other data come in libarchive's own buffers, not copies.
class EntryData {
public:
    explicit EntryData(Archive &archive)
        : m_archive(archive), m_fromPackage(archive.storedDataAt &&
                                            archive_entry_size(archive.entry) > static_cast<la_int64_t>(kReaderBytes))
    {
    }

    // RAR_OK and the next block, empty once the entry has ended (its CRC checked then); else why not.
    int Next(std::span<const uint8_t> &block)
    {
        block = {};
        if (m_ended)
            return RAR_OK;
        while (!m_haveRead) {
            const void *data = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int result = ReadBlock(data, size, offset);
            if (result == ARCHIVE_EOF) {
                m_ended = true;
                return m_archive.expectedCrc && *m_archive.expectedCrc != ~m_reg ? RAR_BAD_DATA : RAR_OK;
            }
            if ((result != ARCHIVE_OK && result != ARCHIVE_WARN) || offset < m_position)
                return RAR_BAD_DATA;
            m_read = {static_cast<const uint8_t *>(data), size};
            m_readOffset = offset;
            m_haveRead = size > 0 || offset > m_position;
        }
        // A hole before the block holds zeros, which count for the CRC like any other bytes.
        static constexpr std::array<uint8_t, 4096> kZeros{};
        if (m_position < m_readOffset) {
            block = {kZeros.data(), static_cast<size_t>(std::min<la_int64_t>(m_readOffset - m_position, kZeros.size()))};
        } else {
            block = m_read;
            m_haveRead = false;
        }
        m_reg = checksum::UpdateCrc32(m_reg, block);
        m_position += static_cast<la_int64_t>(block.size());
        if (m_archive.processData && m_archive.processData(block.data(), block.size()) == 0)
            return RAR_STOPPED;
        return RAR_OK;
    }

private:
    // The next block of the entry's data, as archive_read_data_block gives it.
    int ReadBlock(const void *&data, size_t &size, la_int64_t &offset)
    {
        if (!m_fromPackage)
            return archive_read_data_block(m_archive.reader, &data, &size, &offset);
        const la_int64_t total = archive_entry_size(m_archive.entry);
        if (m_position >= total)
            return ARCHIVE_EOF;
        std::vector<uint8_t> &buffer = m_archive.stored;
        buffer.resize(kBlockBytes);
        const std::span block(buffer.data(), static_cast<size_t>(std::min<la_int64_t>(total - m_position, kBlockBytes)));
        if (!ReadAt(m_archive.file.Get(), *m_archive.storedDataAt + m_position, block))
            return ARCHIVE_FATAL; // the package is cut short
        data = block.data();
        size = block.size();
        offset = m_position;
        return ARCHIVE_OK;
    }

    Archive &m_archive;
    bool m_fromPackage; // read from the package itself, beside the reader
    uint32_t m_reg = 0xFFFFFFFF; // the CRC's register; the checksum is its complement
    la_int64_t m_position = 0;   // of the data given out
    std::span<const uint8_t> m_read;
    la_int64_t m_readOffset = 0;
    bool m_haveRead = false;
    bool m_ended = false;
};

// The rest of the entry's data to the file; when out is not valid, only read (and checked).
int WriteRest(EntryData &data, int out)
{
    for (std::span<const uint8_t> block;;) {
        if (const int result = data.Next(block); result != RAR_OK)
            return result;
        if (block.empty())
            return RAR_OK;
        if (out >= 0) {
            if (const int result = WriteAll(out, block.data(), block.size()); result != RAR_OK)
                return result;
        }
    }
}

int CopyData(Archive &archive, int out)
{
    EntryData data(archive);
    return WriteRest(data, out);
}

// The first `length` bytes of a file (all of it for -1), written again to `out`.
int CopyFrom(int from, off_t length, int out)
{
    std::array<uint8_t, 65536> buffer{};
    for (off_t at = 0; length < 0 || at < length;) {
        const size_t want = length < 0 ? buffer.size() : static_cast<size_t>(std::min<off_t>(length - at, buffer.size()));
        const ssize_t got = ::pread(from, buffer.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got == 0 && length >= 0))
            return RAR_WRITE;
        if (got == 0)
            break;
        if (const int result = WriteAll(out, buffer.data(), static_cast<size_t>(got)); result != RAR_OK)
            return result;
        at += got;
    }
    return RAR_OK;
}

// The first `length` bytes of `from` to `out`, copied by the kernel from one file's pages to the
// other's where it can; else through a buffer.
int CopyStart(int from, off_t length, int out)
{
    for (loff_t at = 0; at < length;) {
        const ssize_t copied = ::copy_file_range(from, &at, out, nullptr, static_cast<size_t>(length - at), 0);
        if (copied > 0 || (copied < 0 && errno == EINTR))
            continue;
        if (copied == 0 || at != 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
            return RAR_WRITE;
        return CopyFrom(from, length, out);
    }
    return RAR_OK;
}

// The old file beside the entry that would replace it, read as far as it holds the entry's data.
// A read asks for one byte more than it compares: where the file ends right after the block, the
// answer comes short, and the end needs no read of its own.
class OldContent {
public:
    OldContent(Archive &archive, int file, off_t size) : m_archive(archive), m_file(file), m_size(size) {}

    // Whether the file holds the block next.
    bool Holds(std::span<const uint8_t> block)
    {
        std::vector<uint8_t> &read = m_archive.compared;
        read.resize(std::max(read.size(), block.size() + 1));
        const ssize_t got = ReadAtLeast(m_file, m_same, std::span(read.data(), block.size() + 1), block.size());
        if (got < static_cast<ssize_t>(block.size()) || std::memcmp(read.data(), block.data(), block.size()) != 0)
            return false;
        m_same += static_cast<off_t>(block.size());
        m_more = got > static_cast<ssize_t>(block.size());
        return true;
    }
    // Whether it holds what was compared and nothing more.
    bool HoldsAll()
    {
        if (m_same != m_size || m_more)
            return false;
        uint8_t byte = 0;
        return ReadAtLeast(m_file, m_same, std::span(&byte, 1), 1) == 0;
    }
    off_t Same() const { return m_same; }

    // Whether the file's last bytes are the entry's, where the entry's data can be read out of turn
    // (stored in the package as they are) and are more than the first block; else true. A patched
    // file often differs at its end: it is then written at once, not compared as far as there.
    bool SameEnd(off_t entrySize)
    {
        constexpr off_t kEnd = 64 * 1024;
        if (!m_archive.storedDataAt || entrySize <= static_cast<off_t>(kBlockBytes))
            return true;
        std::vector<uint8_t> &ends = m_archive.compared;
        ends.resize(std::max<size_t>(ends.size(), 2 * kEnd));
        const std::span<uint8_t> entryEnd(ends.data(), kEnd);
        const std::span<uint8_t> fileEnd(ends.data() + kEnd, kEnd);
        if (!ReadAt(m_archive.file.Get(), *m_archive.storedDataAt + entrySize - kEnd, entryEnd))
            return true; // the stream's own reading tells
        return ReadAt(m_file, entrySize - kEnd, fileEnd) && std::equal(entryEnd.begin(), entryEnd.end(), fileEnd.begin());
    }

private:
    Archive &m_archive;
    int m_file;
    off_t m_size;
    off_t m_same = 0;
    bool m_more = false; // the last read found a byte after the block
};

// The new content under a name of its own beside the old file, hidden and named after it
// (".NAME.tmp.<random>", as every file replaced by the installer, which its clean-up after a kill
// knows), renamed over it once complete; nothing beside it when the content fails.
int ReplaceThroughNamedFile(int dirFd, const std::string &leaf, const std::function<int(int)> &content)
{
    int result = RAR_OK;
    const auto failure = files::ReplaceFileAtWith(
        dirFd, leaf,
        [&](int fd) {
            result = content(fd);
            return result == RAR_OK ? std::error_code() : std::make_error_code(std::errc::io_error);
        },
        {.mode = 0644, .syncToDisk = false});
    if (result != RAR_OK)
        return result;
    if (failure)
        return failure->step == files::ReplaceFailure::Step::Write ? RAR_WRITE : RAR_CREATE;
    return RAR_OK;
}

// Whether the open file is the regular file that was looked at.
bool SameRegularFile(int fd, const struct stat &looked)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == looked.st_dev && info.st_ino == looked.st_ino;
}

// A file that is there already (a reinstall) keeps its content until the entry's is complete.
// Where it holds the entry's content already (the same game again), it stays as it is: read, never
// written. Otherwise the data goes to an unnamed file in the same folder, which takes the name only
// once complete; where the file system has no unnamed files (FAT, exFAT, NFS, SMB ...) or they
// cannot be named, to a named one. A write that fails or comes up short leaves the old file as it
// was and nothing beside it.
int ReplaceEntry(Archive &archive, int dirFd, const std::string &leaf, const struct stat &existing)
{
    EntryData data(archive);
    // Read as far as the old file is the same; the new content is that much of it (copied by the
    // kernel from the old file, not read again), the block that differs, then the rest of the entry.
    // (Never blocking: a pipe put in the file's place since it was looked at.)
    std::span<const uint8_t> differing;
    const Fd old(archive_entry_size_is_set(archive.entry) != 0 && archive_entry_size(archive.entry) == existing.st_size
                     ? ::openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                     : -1);
    if (old && !SameRegularFile(old.Get(), existing))
        return RAR_NAME_TAKEN; // something else took the file's place since it was looked at
    std::optional<OldContent> oldContent;
    if (old) {
        oldContent.emplace(archive, old.Get(), existing.st_size);
        if (oldContent->SameEnd(existing.st_size)) {
            for (;;) {
                if (const int result = data.Next(differing); result != RAR_OK)
                    return result;
                if (differing.empty() && oldContent->HoldsAll())
                    return RAR_OK;
                if (differing.empty() || !oldContent->Holds(differing))
                    break;
            }
        }
    }
    const off_t same = oldContent ? oldContent->Same() : 0;
    const auto content = [&](int fd) {
        if (const int result = CopyStart(old.Get(), same, fd); result != RAR_OK)
            return result;
        if (const int result = WriteAll(fd, differing.data(), differing.size()); result != RAR_OK)
            return result;
        return WriteRest(data, fd);
    };
    if (!archive.noUnnamed) {
        Fd out(archive.unnamed.open(dirFd));
        if (!out) {
            archive.noUnnamed = true;
            return ReplaceThroughNamedFile(dirFd, leaf, content);
        }
        if (const int result = content(out.Get()); result != RAR_OK)
            return result;
        // The unnamed file gets a short name of its own for the moment of the rename.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string temporary = TemporaryName(archive.pid, attempt);
            if (archive.unnamed.link(out.Get(), dirFd, temporary.c_str()) != 0) {
                if (errno == EEXIST)
                    continue;
                // Unnamed files that cannot be named (no /proc): the data, read back, goes the named way.
                archive.noUnnamed = true;
                return ReplaceThroughNamedFile(dirFd, leaf, [&out](int fd) { return CopyFrom(out.Get(), -1, fd); });
            }
            if (::renameat(dirFd, temporary.c_str(), dirFd, leaf.c_str()) == 0)
                return RAR_OK;
            ::unlinkat(dirFd, temporary.c_str(), 0);
            return RAR_CREATE;
        }
        return RAR_CREATE;
    }
    return ReplaceThroughNamedFile(dirFd, leaf, content);
}

int ExtractEntry(Archive &archive, const std::string &dest, const std::string &name)
{
    if (!IsSafeEntryName(name))
        return RAR_REFUSED;
    const char *linkTarget = archive_entry_symlink(archive.entry);
    const char *hardTarget = archive_entry_hardlink(archive.entry);
    if (linkTarget != nullptr && !IsSafeLinkTarget(name, linkTarget))
        return RAR_REFUSED;
    if (hardTarget != nullptr && !IsSafeEntryName(hardTarget))
        return RAR_REFUSED;

    int error = RAR_OK;
    std::string leaf;
    std::optional<Fd> parent = OpenParent(dest, name, leaf, error);
    if (!parent)
        return error;
    const int dirFd = parent->Get();

    if (archive_entry_filetype(archive.entry) == AE_IFDIR) {
        if (::mkdirat(dirFd, leaf.c_str(), 0755) != 0 && errno != EEXIST)
            return RAR_CREATE;
        Fd check(::openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (check)
            return RAR_OK;
        return errno == ENOTDIR || errno == ELOOP ? RAR_NAME_TAKEN : RAR_CREATE;
    }
    if (linkTarget != nullptr) {
        struct stat existing {};
        if (::fstatat(dirFd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return RAR_CREATE; // never replaces what is there
        // Through the links already placed: "d/c -> .." then "l -> d/c/.." leaves the folder.
        const std::optional<Fd> root = files::OpenFolder(dest);
        if (!root)
            return RAR_CREATE;
        if (!files::LinkStaysInside(root->Get(), name, linkTarget))
            return RAR_REFUSED;
        return ::symlinkat(linkTarget, dirFd, leaf.c_str()) == 0 ? RAR_OK : RAR_CREATE;
    }
    if (hardTarget != nullptr) {
        std::string targetLeaf;
        std::optional<Fd> targetParent = OpenParent(dest, hardTarget, targetLeaf, error);
        if (!targetParent)
            return error;
        // A second name for a link would carry its target to another folder, and out.
        struct stat target {};
        if (::fstatat(targetParent->Get(), targetLeaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
            return RAR_CREATE;
        if (S_ISLNK(target.st_mode))
            return RAR_REFUSED;
        return ::linkat(targetParent->Get(), targetLeaf.c_str(), dirFd, leaf.c_str(), 0) == 0 ? RAR_OK : RAR_CREATE;
    }
    // A regular file there is replaced; anything else stays as it is. A new file is made only where
    // nothing is (O_EXCL): what took the name after the look is looked at once more.
    for (int look = 0; look < 2; ++look) {
        struct stat existing {};
        if (::fstatat(dirFd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISREG(existing.st_mode) ? ReplaceEntry(archive, dirFd, leaf, existing) : RAR_NAME_TAKEN;
        if (errno != ENOENT)
            return RAR_CREATE;
        Fd out(::openat(dirFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out)
            return CopyData(archive, out.Get());
        if (errno != EEXIST)
            return RAR_CREATE;
    }
    return RAR_CREATE;
}

// What the package's own header of the last entry says that libarchive does not give: its CRC
// (libarchive does not refuse a stored entry whose CRC is wrong), and where its data lie when they
// are stored as they are, whole in this package, as many bytes as the entry has. The file header:
// block CRC 2, type 1, flags 2, size 2, packed 4, unpacked 4, host 1, CRC 4, time 4, version 1,
// method 1, name size 2, attributes 4, then the high words of the packed and unpacked sizes where
// the flags say so; the data follow it. The header position libarchive gives for the first entry is
// that of the blocks before it (the marker and the archive header), so blocks other than file
// headers are stepped over.
struct StoredHeader {
    std::optional<uint32_t> crc;
    std::optional<off_t> dataAt;
};

uint32_t Word(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) | (static_cast<uint32_t>(at[3]) << 24);
}

StoredHeader ReadStoredHeader(const Archive &archive)
{
    la_int64_t position = archive_read_header_position(archive.reader);
    constexpr uint8_t kFileHeader = 0x74;
    constexpr unsigned kSplit = 0x03;       // continued from or in the next volume
    constexpr unsigned kEncrypted = 0x04;
    constexpr unsigned kLarge = 0x100;      // the sizes' high words follow the attributes
    constexpr uint8_t kStore = 0x30;        // the method of data stored as they are
    constexpr unsigned kLongBlock = 0x8000; // a data size follows the block's header
    constexpr ssize_t kFixed = 32;
    for (int blocks = 0; position >= 0 && blocks < 8; ++blocks) {
        uint8_t head[kFixed + 8] = {};
        const ssize_t got = ::pread(archive.file.Get(), head, sizeof head, static_cast<off_t>(position));
        if (got < 7)
            return {};
        const unsigned flags = head[3] | (head[4] << 8);
        const unsigned size = head[5] | (head[6] << 8);
        if (head[2] == kFileHeader) {
            const bool large = (flags & kLarge) != 0;
            if (got < (large ? kFixed + 8 : kFixed) || (flags & kSplit) != 0)
                return {};
            StoredHeader header;
            header.crc = Word(head + 16);
            const uint64_t packed = Word(head + 7) | (large ? static_cast<uint64_t>(Word(head + kFixed)) << 32 : 0);
            const bool whole = archive_entry_size_is_set(archive.entry) != 0 &&
                               packed == static_cast<uint64_t>(archive_entry_size(archive.entry));
            if ((flags & kEncrypted) == 0 && head[25] == kStore && whole)
                header.dataAt = static_cast<off_t>(position + size);
            return header;
        }
        if (size < 7)
            return {};
        const uint32_t data = (flags & kLongBlock) != 0 && got >= 11 ? Word(head + 7) : 0;
        position += static_cast<la_int64_t>(size) + data;
    }
    return {};
}

} // namespace

UnnamedFiles UnnamedFiles::System()
{
    return {[](int folder) { return files::OpenUnnamedAt(folder, O_RDWR, 0644).Release(); }, &files::NameUnnamedAt};
}

void SetUnnamedFiles(Archive *archive, UnnamedFiles files)
{
    if (archive != nullptr) {
        archive->unnamed = std::move(files);
        archive->noUnnamed = false;
    }
}

Archive *RAROpenArchive(OpenArchiveData &data)
{
    auto archive = std::make_unique<Archive>();
    // Read only where it is a regular file: a pipe in its place would hold the open, and a device
    // would be read for ever.
    archive->file = Fd(::open(data.arcName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!archive->file) {
        data.openResult = errno == ENOENT ? RAR_CREATE : RAR_BAD_ARCHIVE;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(archive->file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        data.openResult = RAR_BAD_ARCHIVE;
        return nullptr;
    }
    archive->reader = archive_read_new();
    if (archive->reader == nullptr) {
        data.openResult = RAR_BAD_ARCHIVE;
        return nullptr;
    }
    archive_read_support_format_rar(archive->reader);
    // The reader reads through the same handle (at its own offset; the header reads here use pread).
    if (archive_read_open_fd(archive->reader, archive->file.Get(), kReaderBytes) != ARCHIVE_OK) {
        data.openResult = RAR_BAD_ARCHIVE;
        archive_read_free(archive->reader);
        return nullptr;
    }
    data.openResult = RAR_OK;
    return archive.release();
}

int RARCloseArchive(Archive *archive)
{
    if (archive == nullptr)
        return RAR_BAD_ARCHIVE;
    const int result = archive_read_free(archive->reader) == ARCHIVE_OK ? RAR_OK : RAR_BAD_ARCHIVE;
    delete archive; // allocated by RAROpenArchive; the interface hands out a plain handle
    return result;
}

int RARReadHeader(Archive *archive, HeaderData &header)
{
    if (archive == nullptr)
        return RAR_BAD_ARCHIVE;
    archive->entry = nullptr;
    archive->expectedCrc.reset();
    archive->storedDataAt.reset();
    const int result = archive_read_next_header(archive->reader, &archive->entry);
    if (result == ARCHIVE_EOF)
        return RAR_END_ARCHIVE;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        archive->entry = nullptr;
        return RAR_BAD_ARCHIVE;
    }
    const char *name = archive_entry_pathname(archive->entry);
    header.fileName = name != nullptr ? name : "";
    const StoredHeader stored = ReadStoredHeader(*archive);
    archive->expectedCrc = stored.crc;
    archive->storedDataAt = stored.dataAt;
    header.unpSize = static_cast<uint64_t>(archive_entry_size(archive->entry));
    header.directory = archive_entry_filetype(archive->entry) == AE_IFDIR;
    header.link = archive_entry_symlink(archive->entry) != nullptr;
    return RAR_OK;
}

int RARProcessFile(Archive *archive, int operation, const std::string &destPath, const std::string &destName)
{
    if (archive == nullptr || archive->entry == nullptr)
        return RAR_BAD_ARCHIVE;
    if (operation == RAR_SKIP)
        return archive_read_data_skip(archive->reader) == ARCHIVE_OK ? RAR_OK : RAR_BAD_DATA;
    if (operation == RAR_TEST)
        return CopyData(*archive, -1);
    const char *stored = archive_entry_pathname(archive->entry);
    return ExtractEntry(*archive, destPath, destName.empty() ? std::string(stored ? stored : "") : destName);
}

void RARSetChangeVolProc(Archive *, ChangeVolProc)
{
    // Each package is one volume; nothing asks for the next one.
}

void RARSetProcessDataProc(Archive *archive, ProcessDataProc proc)
{
    if (archive != nullptr)
        archive->processData = std::move(proc);
}

void RARSetPassword(Archive *, const std::string &)
{
    // The packages are not encrypted.
}

} // namespace unrar
