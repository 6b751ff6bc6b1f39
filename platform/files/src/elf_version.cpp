// Our own programs carry their version in the FDO package note: a section .note.package holding
// one note of owner "FDO", type 0xcafe1a7e, whose text is JSON with a "version" member. Kernel
// modules (display drivers) carry theirs in .modinfo.
#include "files/version.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace files {

namespace {

constexpr uint32_t kPackageNoteType = 0xcafe1a7e;
// Sections larger than this make ReadSection give up rather than allocate whatever size a file
// claims.
constexpr uint64_t kMaxSection = 1024 * 1024;
constexpr std::string_view kPackageSection = ".note.package";
constexpr std::string_view kModinfoSection = ".modinfo";

class Reader {
public:
    Reader(const ByteSource &source, bool bigEndian) : m_source(source), m_bigEndian(bigEndian) {}

    // Byte i of the result comes from the front for little-endian and from the back for
    // big-endian, so the big-endian bytes {0x12, 0x34} give 0x1234.
    uint64_t Value(const uint8_t *p, size_t size) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint64_t{p[m_bigEndian ? size - 1 - i : i]} << (8 * i);
        return value;
    }

    const ByteSource &Source() const { return m_source; }

private:
    const ByteSource &m_source;
    bool m_bigEndian;
};

// Records where fields sit in the ELF header and in one section header, with one table for 32-bit
// files and one for 64-bit files, chosen by the file's class byte.
struct Layout {
    size_t shoff, shoffSize, shentsize, shnum, shstrndx; // offsets into the ELF header
    size_t headerSize;                                  // minimum section header size
    size_t nameOffset, offsetOffset, sizeOffset, fieldSize;
};

// The fields, in order, are the section table offset and its width, the entry size, the entry
// count, the names-section index, the size of one section header, and the name, offset and size
// fields within it, followed by the width of the last two.
constexpr Layout kElf32{0x20, 4, 0x2E, 0x30, 0x32, 40, 0, 16, 20, 4};
constexpr Layout kElf64{0x28, 8, 0x3A, 0x3C, 0x3E, 64, 0, 24, 32, 8};

struct SectionHeader {
    uint32_t name;
    uint64_t offset;
    uint64_t size;
};

// The "version" member of a flat JSON object; escapes are taken as the character they escape.
std::string JsonVersion(std::string_view text)
{
    constexpr std::string_view kKey = "\"version\"";
    // Each hit of the key is tried in turn. A hit not followed by a colon and a quoted string,
    // such as the word appearing inside another value, moves on to the next hit; an unterminated
    // string ends the search with nothing.
    for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
        size_t i = at + kKey.size();
        auto skipSpace = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
                ++i;
        };
        skipSpace();
        if (i >= text.size() || text[i] != ':')
            continue;
        ++i;
        skipSpace();
        if (i >= text.size() || text[i] != '"')
            continue;
        std::string value;
        for (++i; i < text.size(); ++i) {
            if (text[i] == '"')
                return value;
            // A backslash is dropped and the character after it kept, so an escaped quote does not
            // end the value.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value.push_back(text[i]);
        }
        return {};
    }
    return {};
}

std::string NoteVersion(const Reader &reader, std::span<const uint8_t> notes)
{
    size_t position = 0;
    // Each note is a 12-byte head (name size, description size, type) followed by the name and the
    // description, each padded to 4 bytes. For name size 4 and description size 10, the next note
    // starts 12 + 4 + 12 = 28 bytes later.
    while (notes.size() - position >= 12) {
        uint64_t nameSize = reader.Value(&notes[position], 4);
        uint64_t descSize = reader.Value(&notes[position + 4], 4);
        uint64_t type = reader.Value(&notes[position + 8], 4);
        uint64_t nameStart = position + 12;
        uint64_t descStart = nameStart + ((nameSize + 3) & ~uint64_t{3});
        uint64_t next = descStart + ((descSize + 3) & ~uint64_t{3});
        // Checking the description's end also covers the name, which lies before it, so the views
        // below stay within the section.
        if (descStart > notes.size() || descSize > notes.size() - descStart)
            return {};
        std::string_view name(reinterpret_cast<const char *>(&notes[nameStart]), nameSize);
        // The name is accepted whether or not its terminating NUL is counted in the size.
        if (type == kPackageNoteType && (name == std::string_view("FDO\0", 4) || name == "FDO")) {
            std::string_view desc(reinterpret_cast<const char *>(&notes[descStart]), descSize);
            desc = desc.substr(0, desc.find('\0'));
            return JsonVersion(desc);
        }
        if (next > notes.size())
            return {};
        position = next;
    }
    return {};
}

// The bytes of the named section, and the file's byte order; nothing for a file that is no ELF
// file, lacks the section, or is cut short.
struct Section {
    bool bigEndian;
    std::vector<uint8_t> bytes;
};

std::optional<Section> ReadSection(const ByteSource &source, std::string_view sectionName)
{
    std::array<uint8_t, 64> header{};
    // 52 bytes hold a whole 32-bit header; a 64-bit file is read again at its full 64 bytes once
    // its class byte is known.
    if (!source.Read(0, std::span(header).first(52)))
        return std::nullopt;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return std::nullopt;
    const Layout *layout = header[4] == 1 ? &kElf32 : header[4] == 2 ? &kElf64 : nullptr;
    if (layout == nullptr || (header[5] != 1 && header[5] != 2))
        return std::nullopt;
    if (layout == &kElf64 && !source.Read(0, header))
        return std::nullopt;
    Reader reader(source, header[5] == 2);

    uint64_t tableOffset = reader.Value(&header[layout->shoff], layout->shoffSize);
    uint64_t entrySize = reader.Value(&header[layout->shentsize], 2);
    uint64_t count = reader.Value(&header[layout->shnum], 2);
    uint64_t namesIndex = reader.Value(&header[layout->shstrndx], 2);
    // A zero table offset means there is no section table. An entry size below the layout's header
    // size, or a names index past the count, marks the table as unusable.
    if (tableOffset == 0 || entrySize < layout->headerSize || namesIndex >= count)
        return std::nullopt;

    auto readSection = [&](uint64_t index) -> std::optional<SectionHeader> {
        std::array<uint8_t, 64> raw{};
        auto bytes = std::span(raw).first(layout->headerSize);
        if (!source.Read(tableOffset + index * entrySize, bytes))
            return std::nullopt;
        return SectionHeader{static_cast<uint32_t>(reader.Value(&raw[layout->nameOffset], 4)),
                             reader.Value(&raw[layout->offsetOffset], layout->fieldSize),
                             reader.Value(&raw[layout->sizeOffset], layout->fieldSize)};
    };

    auto names = readSection(namesIndex);
    if (!names)
        return std::nullopt;
    std::vector<char> name(sectionName.size() + 1);
    for (uint64_t index = 0; index < count; ++index) {
        auto section = readSection(index);
        if (!section)
            return std::nullopt;
        // The stored name must leave room for the wanted name plus its NUL within the names
        // section; names that do not cannot match and are skipped.
        if (section->name >= names->size || names->size - section->name < sectionName.size() + 1)
            continue;
        if (names->offset > UINT64_MAX - section->name ||
            !source.Read(names->offset + section->name, std::span(reinterpret_cast<uint8_t *>(name.data()), name.size())))
            continue;
        // Both the text and a NUL right after it must match, so .note.packages does not count as
        // .note.package.
        if (std::string_view(name.data(), sectionName.size()) != sectionName || name.back() != '\0')
            continue;
        if (section->size > kMaxSection)
            return std::nullopt;
        Section out{header[5] == 2, std::vector<uint8_t>(section->size)};
        if (!source.Read(section->offset, out.bytes))
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// The module information is a run of "key=value" texts, each ended by a NUL character.
std::string ModinfoVersion(std::span<const uint8_t> bytes)
{
    std::string_view all(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::string vermagic;
    while (!all.empty()) {
        const size_t end = all.find('\0');
        std::string_view entry = all.substr(0, end);
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
        // A non-empty version= entry wins at once. Otherwise the first word of vermagic= is kept,
        // so vermagic=6.1.0 SMP mod_unload gives 6.1.0.
        if (entry.starts_with("version=") && entry.size() > 8)
            return std::string(entry.substr(8));
        if (entry.starts_with("vermagic=") && vermagic.empty())
            vermagic = std::string(entry.substr(9, entry.find(' ', 9) - 9));
    }
    return vermagic;
}

} // namespace

std::string ReadElfPackageVersion(const ByteSource &source)
{
    auto section = ReadSection(source, kPackageSection);
    if (!section)
        return {};
    return NoteVersion(Reader(source, section->bigEndian), section->bytes);
}

std::string ReadElfModuleVersion(const ByteSource &source)
{
    auto section = ReadSection(source, kModinfoSection);
    if (!section)
        return {};
    return ModinfoVersion(section->bytes);
}

} // namespace files
