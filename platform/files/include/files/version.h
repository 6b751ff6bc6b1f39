// The version of a program file: the fixed file information of a Windows (PE) program's version
// resource, the package note of one of our own ELF programs, or the module information of a kernel
// module (the display driver's file). Every read is bounds-checked, so
// a truncated or hostile file gives "no version" (an empty text), never a fault.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace files {

// Random-access bytes: a file read with pread, or memory in tests and the fuzzer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // False unless all of out.size() bytes at offset exist and were read.
    virtual bool Read(uint64_t offset, std::span<uint8_t> out) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool Read(uint64_t offset, std::span<uint8_t> out) const override;

private:
    std::span<const uint8_t> m_bytes;
};

class FileSource final : public ByteSource {
public:
    // Nothing when the file cannot be opened for reading.
    static std::unique_ptr<FileSource> Open(const std::string &path);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, std::span<uint8_t> out) const override;

private:
    FileSource(int descriptor, uint64_t size) : m_descriptor(descriptor), m_size(size) {}
    int m_descriptor;
    uint64_t m_size;
};

// "major.minor.build.revision" from VS_FIXEDFILEINFO's file version, each part 0..65535 in
// decimal (6.14.10.6444); empty when the file has no version resource.
std::string ReadPeVersion(const ByteSource &source);

// The "version" of the FDO package note (section .note.package); empty when there is none.
std::string ReadElfPackageVersion(const ByteSource &source);

// A kernel module's version from its .modinfo section: its "version=" entry when the module has
// one, else the kernel release of its "vermagic=" entry (the modules built with the kernel carry
// no own version). Empty for a module without either, or a compressed module file.
std::string ReadElfModuleVersion(const ByteSource &source);

// PE or ELF (the package note, else the module information), chosen by the file's signature; empty for any other file or a file that
// cannot be read.
std::string FileVersion(const std::string &linuxPath);

} // namespace files
