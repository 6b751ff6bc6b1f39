// The partial file of a transfer: raw bytes written at a position, never truncated on open; the
// bytes already there can be compared with what a resumed answer brings again.
// Small chunks are gathered into one system write of up to kGather bytes, so a transfer with a
// small chunk size does not pay one system call per chunk; Flush() and Close() write them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace qvxTransfer {

class PartialFile {
public:
    // Opens or creates the file for writing. Throws com::Error when it cannot.
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Drops every byte from `offset` on and writes from there.
    void CutAt(int64_t offset);
    // Writes from `offset` on, keeping what lies behind it.
    void MoveTo(int64_t offset);
    // Whether the file holds exactly `bytes` at `offset` (bytes not yet written out excluded).
    bool Holds(int64_t offset, std::span<const std::byte> bytes) const;
    void Write(std::span<const std::byte> bytes);
    // Puts the gathered bytes into the file.
    void WriteOut();
    // Puts the written bytes on the disk, so a replaced file never turns up empty after a crash.
    void Flush();
    void Close();

private:
    static constexpr size_t kGather = 64 * 1024;
    [[noreturn]] void Fail(const char *what, int error) const;
    [[noreturn]] void Fail(const char *what, const std::error_code &error) const;
    void WriteAll(std::span<const std::byte> bytes);
    std::string m_path;
    int m_fd = -1;
    std::vector<std::byte> m_gathered;
};

} // namespace qvxTransfer
