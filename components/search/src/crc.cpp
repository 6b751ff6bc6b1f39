#include "crc_p.h"

#include "checksum/crc32.h"

#include "eventhandler_p.h"

#include "files/filedescriptor.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "clsCRC";
constexpr int32_t SubscriptOutOfRange = 9;
// Large enough that system calls cost nothing beside the checksum, small enough to stay in cache.
constexpr size_t FileBlockSize = 256 * 1024;

std::span<const uint8_t> Bytes(std::string_view text)
{
    // The system's code page is UTF-8: a text's bytes are its ANSI bytes.
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

[[noreturn]] void ThrowFileError(std::string_view what, const std::string &path, int error)
{
    throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "CalculateFile"),
                     std::string(what) + " '" + path + "': " + std::strerror(error));
}

} // namespace

namespace crc_detail {

uint32_t UpdateCrc16(uint32_t reg, std::span<const uint8_t> bytes)
{
    uint32_t r = reg & 0xFFFF;
    for (uint8_t b : bytes)
        r = (Crc16Table[((r >> 8) ^ b) & 0xFF] ^ (r << 8)) & 0xFFFF;
    return r;
}

uint32_t UpdateCrc32(uint32_t reg, std::span<const uint8_t> bytes) { return checksum::UpdateCrc32(reg, bytes); }

uint32_t UpdateCrc32ByTable(uint32_t reg, std::span<const uint8_t> bytes)
{
    return checksum::detail::UpdateCrc32ByTable(reg, bytes);
}

} // namespace crc_detail

CRC::CRC()
{
    Procedure(Module, "Class_Initialize").Run([&] { SetAlgorithm(1); });
}

uint32_t CRC::Update(uint32_t reg, std::span<const uint8_t> bytes) const
{
    return m_algorithm == 0 ? crc_detail::UpdateCrc16(reg, bytes) : crc_detail::UpdateCrc32(reg, bytes);
}

std::optional<int32_t> CRC::AddBytes(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        throw com::Error(SubscriptOutOfRange, com::Source(ProjectName, Module, "AddBytes"), "Subscript out of range");
    uint32_t &reg = m_algorithm == 0 ? m_crc16 : m_crc32;
    reg = Update(reg, bytes);
    return Value();
}

std::optional<int32_t> CRC::AddString(std::string_view text)
{
    std::optional<int32_t> result;
    Procedure(Module, "AddString").Run([&] { result = AddBytes(Bytes(text)); });
    return result;
}

std::optional<int32_t> CRC::CalculateBytes(std::span<const uint8_t> bytes)
{
    std::optional<int32_t> result;
    Procedure(Module, "CalculateBytes").Run([&] { Clear(); }, [&] { result = AddBytes(bytes); });
    return result;
}

std::optional<int32_t> CRC::CalculateString(std::string_view text)
{
    std::optional<int32_t> result;
    Procedure(Module, "CalculateString").Run([&] { result = CalculateBytes(Bytes(text)); });
    return result;
}

std::optional<int32_t> CRC::CalculateFile(const std::string &path)
{
    std::exception_ptr failure;
    return CalculateFile(path, failure);
}

std::optional<int32_t> CRC::CalculateFile(const std::string &path, std::exception_ptr &failure)
{
    const std::optional<int32_t> result = CalculateFileQuietly(path, failure);
    ReportAgain(failure);
    return result;
}

std::optional<int32_t> CRC::CalculateFileQuietly(const std::string &path, std::exception_ptr &failure)
{
    failure = nullptr;
    try {
        return ChecksumOfFile(path);
    } catch (...) {
        failure = std::current_exception();
        return std::nullopt;
    }
}

void CRC::ReportAgain(const std::exception_ptr &failure)
{
    if (failure)
        Procedure(Module, "CalculateFile").Run([&] { std::rethrow_exception(failure); });
}

std::optional<int32_t> CRC::ChecksumOfFile(const std::string &path)
{
    // Non-blocking so that a named pipe cannot hold the job at the open.
    const files::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
        ThrowFileError("Cannot open", path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowFileError("Cannot read", path, errno);
    if (!S_ISREG(info.st_mode))
        ThrowFileError("Cannot read", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size == 0)
        return std::nullopt;
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Clear();
    uint32_t &reg = m_algorithm == 0 ? m_crc16 : m_crc32;
    // The register is committed only once the whole file was read: a failed read leaves the
    // cleared value, never a checksum of part of the file.
    uint32_t running = reg;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(FileBlockSize);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.Get(), block.get(), FileBlockSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError("Cannot read", path, errno);
        if (n == 0)
            break;
        running = Update(running, {block.get(), static_cast<size_t>(n)});
        total += static_cast<uint64_t>(n);
    }
    if (total == 0) // emptied since the length was read
        return std::nullopt;
    reg = running;
    return Value();
}

void CRC::SetAlgorithm(int32_t algorithm)
{
    Procedure(Module, "Algorithm").Run([&] {
        m_algorithm = algorithm == 0 ? 0 : -1;
        Clear();
    });
}

int32_t CRC::Value() const
{
    return m_algorithm == 0 ? static_cast<int32_t>(m_crc16 & 0xFFFF) : static_cast<int32_t>(~m_crc32);
}

void CRC::SetValue(int32_t value)
{
    (m_algorithm == 0 ? m_crc16 : m_crc32) = static_cast<uint32_t>(value);
}

void CRC::Clear()
{
    m_crc16 = 0;
    m_crc32 = 0xFFFFFFFF;
}

} // namespace brcLocator
