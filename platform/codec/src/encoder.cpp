/*
 * Converts bytes to standard Base64 and back. Encoding packs each three bytes into four six-bit
 * indexes of kAlphabet. Decoding looks each character up in kDecode, a table built at compile time
 * from the same alphabet, so the two directions cannot disagree. Decoding skips white space and
 * throws InvalidDataError on any character, padding or length that encoding would never produce.
 */
#include "codec/codec.h"

#include "com/error.h"

#include <array>

namespace codec {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, '=' included; Base64Decode handles '=' before it
// looks anything up in the table.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void Fail(std::string description)
{
    throw com::Error(InvalidDataError, com::Source("codec", "Encoder", "Base64Decode"), std::move(description));
}

} // namespace

std::string Encoder::Base64Encode(std::string_view text) const
{
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const uint32_t n = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8
                           | static_cast<uint8_t>(text[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left over, and the missing bytes count as zero. For "f" (0x66), n is
    // 0x660000, the indexes are 25 and 32, and the output is "Zg==".
    if (const size_t rest = text.size() - i; rest > 0) {
        uint32_t n = static_cast<uint8_t>(text[i]) << 16;
        if (rest == 2)
            n |= static_cast<uint8_t>(text[i + 1]) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Encoder::Base64Decode(std::string_view text) const
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;   // characters of the current group of four
    int padding = 0; // "=" seen; only at the end of the last group
    for (const char c : text) {
        if (IsSpace(c))
            continue;
        if (c == '=') {
            if (count < 2)
                Fail("Misplaced padding in Base64 text");
            ++padding;
            // Padding shifts in six zero bits so the group still ends at bit 0, and the byte it
            // covers is left out below.
            group <<= 6;
        } else {
            const int8_t v = kDecode[static_cast<uint8_t>(c)];
            if (v < 0)
                Fail("The text is not Base64: it holds the character code "
                     + std::to_string(static_cast<uint8_t>(c)));
            if (padding > 0)
                Fail("Base64 text goes on after its padding");
            group = group << 6 | static_cast<uint32_t>(v);
        }
        if (++count == 4) {
            out += static_cast<char>(group >> 16 & 0xFF);
            if (padding < 2)
                out += static_cast<char>(group >> 8 & 0xFF);
            if (padding < 1)
                out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
            if (padding > 0)
                padding = 3; // nothing may follow a padded group
        }
    }
    // A last group of one to three characters means the text was cut short, as in "Zm9vYg=".
    if (count != 0)
        Fail("The Base64 text is cut short");
    return out;
}

} // namespace codec
