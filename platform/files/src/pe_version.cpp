// The PE reader walks a fixed path (headers, section table, three levels of the resource
// directory, one data entry), so a directory that points back at itself cannot make it loop; every
// count it reads is capped and every read is checked against the file.
#include "files/version.h"

#include <array>
#include <optional>
#include <vector>

namespace files {

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVersionInfoId = 1;
constexpr uint32_t kLanguageNeutral = 0;
constexpr uint32_t kLanguageEnglishUs = 1033;
constexpr uint32_t kMaxSections = 96; // the loader's own limit
constexpr uint32_t kFixedFileInfoSize = 52;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kVersionBlockRead = 512; // the header, key and fixed information fit in far less
constexpr uint32_t kHighBit = 0x80000000u;

// Little-endian reads; the caller keeps p and the following bytes within its buffer.
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct Section {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Holds the section table and the resource directory's RVA; ResourceRva and ReadRva mean something
// only after Load succeeds.
class Image {
public:
    explicit Image(const ByteSource &source) : m_source(source) {}

    bool Load();
    uint32_t ResourceRva() const { return m_resourceRva; }

    // Reads `out.size()` bytes at an RVA; all of them must lie in one section's file data.
    bool ReadRva(uint64_t rva, std::span<uint8_t> out) const
    {
        for (const auto &section : m_sections) {
            uint64_t start = section.virtualAddress;
            // Ordered so nothing underflows: the offset into the section is bounded by rawSize
            // first, then the length by what remains. Example: virtualAddress 0x1000, rawSize
            // 0x200, 16 bytes at 0x11F8 fail, as only 8 remain. The first section holding the
            // range wins.
            if (rva < start || rva - start > section.rawSize || out.size() > section.rawSize - (rva - start))
                continue;
            return m_source.Read(uint64_t{section.rawOffset} + (rva - start), out);
        }
        return false;
    }

private:
    const ByteSource &m_source;
    std::vector<Section> m_sections;
    uint32_t m_resourceRva = 0;
};

// Reads the MZ header, follows its offset at 0x3C to the PE signature and file header, then the
// optional header of the size the file header gives, then the section table directly after it.
bool Image::Load()
{
    std::array<uint8_t, 64> dos{};
    if (!m_source.Read(0, dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    uint64_t peOffset = Le32(&dos[0x3C]);
    std::array<uint8_t, 24> pe{};
    if (!m_source.Read(peOffset, pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return false;
    uint32_t sectionCount = Le16(&pe[6]);
    uint32_t optionalSize = Le16(&pe[20]);
    if (sectionCount == 0 || sectionCount > kMaxSections)
        return false;

    std::vector<uint8_t> optional(optionalSize);
    // At least the two-byte magic must be there to tell PE32 from PE32+.
    if (optionalSize < 2 || !m_source.Read(peOffset + 24, optional))
        return false;
    uint32_t countOffset = 0;
    uint32_t directoryOffset = 0;
    switch (Le16(optional.data())) {
    case 0x10B: // PE32
        countOffset = 92;
        directoryOffset = 96;
        break;
    case 0x20B: // PE32+
        countOffset = 108;
        directoryOffset = 112;
        break;
    default:
        return false;
    }
    constexpr uint32_t kResourceDirectory = 2;
    uint32_t resourceEntry = directoryOffset + kResourceDirectory * 8;
    // Each data-directory entry is 8 bytes and the resource entry is index 2, so it must lie
    // inside the optional header and the declared directory count must exceed 2.
    if (optionalSize < resourceEntry + 8 || Le32(&optional[countOffset]) <= kResourceDirectory)
        return false;
    m_resourceRva = Le32(&optional[resourceEntry]);
    // An image with no resource directory has no version.
    if (m_resourceRva == 0)
        return false;

    // Section headers are 40 bytes each, with virtual address, raw size and raw offset at 12, 16
    // and 20.
    std::vector<uint8_t> table(size_t{sectionCount} * 40);
    if (!m_source.Read(peOffset + 24 + optionalSize, table))
        return false;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint8_t *entry = &table[size_t{i} * 40];
        m_sections.push_back({Le32(entry + 12), Le32(entry + 16), Le32(entry + 20)});
    }
    return true;
}

// Up to two ids, tried in order; count says how many are used.
struct Preference {
    std::array<uint32_t, 2> ids;
    size_t count;
};

// One level of the resource directory: the entry with the first preferred id, else (when
// `anyEntry`) the first entry. Gives the entry's target with its subdirectory bit.
std::optional<uint32_t> FindEntry(const Image &image, uint32_t directory, const Preference &preference, bool anyEntry)
{
    uint64_t base = image.ResourceRva();
    std::array<uint8_t, 16> header{};
    if (!image.ReadRva(base + directory, header))
        return std::nullopt;
    // Named and id entries are counted together and both scanned; a name with the high bit set is
    // a named entry and never matches an id.
    size_t count = size_t{Le16(&header[12])} + Le16(&header[14]);
    if (count == 0)
        return std::nullopt;
    // At most 2 × 65535 entries of 8 bytes, so the buffer stays near 1 MB.
    std::vector<uint8_t> entries(count * 8);
    if (!image.ReadRva(base + directory + 16, entries))
        return std::nullopt;
    for (size_t p = 0; p < preference.count; ++p) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t name = Le32(&entries[i * 8]);
            if ((name & kHighBit) == 0 && name == preference.ids[p])
                return Le32(&entries[i * 8 + 4]);
        }
    }
    if (anyEntry)
        return Le32(&entries[4]);
    return std::nullopt;
}

// The high bit marks a subdirectory, whose offset from the resource root is the rest; a leaf
// target gives nothing.
std::optional<uint32_t> Subdirectory(std::optional<uint32_t> target)
{
    if (!target || (*target & kHighBit) == 0)
        return std::nullopt;
    return *target & ~kHighBit;
}

// The block starts with three 16-bit fields (length, value length, type) and a NUL-terminated
// UTF-16 key; the value follows, aligned to 4 bytes from the block start. Example: a 15-character
// key ends at 6 + 30 + 2 = 38, so the value starts at 40.
std::string FixedFileVersion(std::span<const uint8_t> block)
{
    if (block.size() < 6)
        return {};
    // The block's own length is trusted only up to what was read.
    size_t length = std::min<size_t>(Le16(block.data()), block.size());
    uint32_t valueLength = Le16(block.data() + 2);
    size_t position = 6;
    while (position + 2 <= length && Le16(block.data() + position) != 0)
        position += 2;
    position += 2; // the key's terminating zero
    position = (position + 3) & ~size_t{3};
    if (valueLength < kFixedFileInfoSize || position + kFixedFileInfoSize > length)
        return {};
    const uint8_t *info = block.data() + position;
    if (Le32(info) != kFixedFileInfoSignature)
        return {};
    // Four 16-bit parts, most significant first: high 0x00010002 and low 0x00030004 give 1.2.3.4.
    uint32_t high = Le32(info + 8);
    uint32_t low = Le32(info + 12);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
           std::to_string(low & 0xFFFF);
}

} // namespace

// Walks type, name and language: the version type is required, then id 1 or else the first name,
// then language 0 or 1033 or else the first entry. The language level must end in a data entry,
// not another directory; any failure gives empty text.
std::string ReadPeVersion(const ByteSource &source)
{
    Image image(source);
    if (!image.Load())
        return {};
    auto types = Subdirectory(FindEntry(image, 0, {{kRtVersion}, 1}, false));
    if (!types)
        return {};
    auto names = Subdirectory(FindEntry(image, *types, {{kVersionInfoId}, 1}, true));
    if (!names)
        return {};
    auto language = FindEntry(image, *names, {{kLanguageNeutral, kLanguageEnglishUs}, 2}, true);
    if (!language || (*language & kHighBit) != 0)
        return {};

    std::array<uint8_t, 16> dataEntry{};
    if (!image.ReadRva(uint64_t{image.ResourceRva()} + *language, dataEntry))
        return {};
    // The data RVA is image-relative, unlike the directory offsets, so it is read without the
    // resource base.
    uint32_t dataRva = Le32(&dataEntry[0]);
    uint32_t dataSize = Le32(&dataEntry[4]);
    // At most kVersionBlockRead bytes are read; a dataSize under 6 ends in empty text.
    std::vector<uint8_t> block(std::min(dataSize, kVersionBlockRead));
    if (!image.ReadRva(dataRva, block))
        return {};
    return FixedFileVersion(block);
}

} // namespace files
