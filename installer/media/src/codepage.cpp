/*
 * Converts text between Windows code pages, UTF-8 and UTF-16 through iconv, using UTF-16LE bytes
 * as the go-between: decoding produces UTF-16LE bytes and packs them into char16_t, and encoding
 * unpacks them first. A table maps Windows charset names to their numbers and to the iconv code
 * page used for each. A process-wide atomic holds the charset that fonts are chosen for. The UTF-8
 * helpers step over characters by their byte length. ShownInCodePage uses them to re-encode text
 * character by character, putting a question mark in place of each character a code page cannot
 * hold.
 */
#include "installer/codepage.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace installer {

namespace {

struct Charset {
    std::string_view name;
    int number;
    const char *codePage;
};

// Each charset number appears once, so a lookup by name or by number finds at most one row;
// several charsets share CP1252.
constexpr std::array<Charset, 19> kCharsets{{
    {"ANSI_CHARSET", 0, "CP1252"},
    {"DEFAULT_CHARSET", 1, "CP1252"},
    {"SYMBOL_CHARSET", 2, "CP1252"},
    {"MAC_CHARSET", 77, "MACINTOSH"},
    {"SHIFTJIS_CHARSET", 128, "CP932"},
    {"HANGUL_CHARSET", 129, "CP949"},
    {"JOHAB_CHARSET", 130, "JOHAB"},
    {"GB2312_CHARSET", 134, "CP936"},
    {"CHINESEBIG5_CHARSET", 136, "CP950"},
    {"GREEK_CHARSET", 161, "CP1253"},
    {"TURKISH_CHARSET", 162, "CP1254"},
    {"VIETNAMESE_CHARSET", 163, "CP1258"},
    {"HEBREW_CHARSET", 177, "CP1255"},
    {"ARABIC_CHARSET", 178, "CP1256"},
    {"BALTIC_CHARSET", 186, "CP1257"},
    {"RUSSIAN_CHARSET", 204, "CP1251"},
    {"THAI_CHARSET", 222, "CP874"},
    {"EASTEUROPE_CHARSET", 238, "CP1250"},
    {"OEM_CHARSET", 255, "CP437"},
}};

std::atomic<int> g_fontCharset{kEastEuropeCharset};

// Owns one iconv descriptor for a single direction. A failed iconv_open leaves the handle at -1,
// and every Run then returns nothing.
class Converter {
public:
    Converter(const char *to, const char *from) : m_handle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_handle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    std::optional<std::string> Run(const char *data, size_t size)
    {
        if (m_handle == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        std::string out;
        // Four output bytes per input byte, plus slack, covers most conversions in one pass. When
        // the buffer still fills, iconv stops with E2BIG; the part produced so far is appended and
        // the loop calls again with the same buffer emptied.
        std::vector<char> buffer(4 * size + 16);
        char *in = const_cast<char *>(data);
        size_t inLeft = size;
        while (true) {
            char *outPtr = buffer.data();
            size_t outLeft = buffer.size();
            // With no input left, a null input pointer asks iconv to flush any pending shift
            // state. An empty input therefore returns an empty string after one call.
            const size_t result = iconv(m_handle, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
            out.append(buffer.data(), buffer.size() - outLeft);
            if (result != static_cast<size_t>(-1)) {
                if (inLeft == 0)
                    break;
                continue;
            }
            // Any error but E2BIG fails the whole conversion, such as a byte sequence invalid in
            // the source page or a character the target cannot hold.
            if (errno != E2BIG)
                return std::nullopt; // an invalid or incomplete sequence
        }
        return out;
    }

private:
    iconv_t m_handle;
};

std::u16string FromUtf16Le(const std::string &bytes)
{
    // Byte pairs are read low byte first; an odd trailing byte is dropped.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

std::string ToUtf16Le(std::u16string_view text)
{
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

} // namespace

std::optional<int> CharsetFromName(std::string_view name)
{
    for (const auto &charset : kCharsets)
        if (charset.name == name)
            return charset.number;
    return std::nullopt;
}

const char *CodePageOfCharset(int charset)
{
    for (const auto &entry : kCharsets)
        if (entry.number == charset)
            return entry.codePage;
    // An unknown charset number falls back to CP1252.
    return "CP1252";
}

bool IsDoubleByteCharset(int charset)
{
    // These are the Shift-JIS, Hangul, Johab, GB2312 and Big5 numbers of the table.
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

int FontCharset() { return g_fontCharset.load(); }
void SetFontCharset(int charset) { g_fontCharset.store(charset); }

std::optional<std::u16string> DecodeCodePage(std::string_view bytes, const char *codePage)
{
    Converter converter("UTF-16LE", codePage);
    auto out = converter.Run(bytes.data(), bytes.size());
    if (!out)
        return std::nullopt;
    return FromUtf16Le(*out);
}

std::optional<std::string> EncodeCodePage(std::u16string_view text, const char *codePage)
{
    const std::string bytes = ToUtf16Le(text);
    Converter converter(codePage, "UTF-16LE");
    return converter.Run(bytes.data(), bytes.size());
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) { return EncodeCodePage(text, "UTF-8"); }

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) { return DecodeCodePage(text, "UTF-8"); }

size_t Utf8CharLength(std::string_view text, size_t at)
{
    // The caller must pass an index below text.size(). Example: C3 A9 gives 2. A lead byte outside
    // 0xC2 to 0xF4, a sequence cut off by the end, or a following byte that is not 10xxxxxx each
    // count as a single byte.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (at + length > text.size())
        return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

size_t Utf8PreviousChar(std::string_view text, size_t at)
{
    // The longest character that ends exactly at `at`: a continuation byte alone also "ends" there.
    for (size_t back = 4; back >= 1; --back) {
        // Example: in 61 C3 A9 with at 3, back 4 is longer than at, back 3 finds the one-byte 61,
        // and back 2 finds the two-byte character at 1, so 1 is returned. An at of 0 returns 0.
        if (back <= at && Utf8CharLength(text, at - back) == back)
            return at - back;
    }
    return at;
}

std::string ShownInCodePage(std::string_view utf8, const char *codePage)
{
    std::string shown;
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = Utf8CharLength(utf8, at);
        const std::string_view character = utf8.substr(at, length);
        at += length;
        // ASCII bytes are copied without conversion.
        if (static_cast<unsigned char>(character[0]) < 0x80) {
            shown += character[0];
            continue;
        }
        // A lone non-ASCII byte, which is not valid UTF-8, and any character the code page cannot
        // encode both show as a single question mark.
        const auto wide = length > 1 ? Utf8ToUtf16(character) : std::nullopt;
        const auto bytes = wide ? EncodeCodePage(*wide, codePage) : std::nullopt;
        shown += bytes && !bytes->empty() ? *bytes : std::string("?");
    }
    return shown;
}

} // namespace installer
