// A document's bytes turned into the text every parse of ours reads: UTF-8, without a byte-order
// mark. The bytes are read as the XML library reads a document it is handed without an encoding
// (the byte-order mark, else the declaration's encoding, else UTF-8), from the first byte to the
// last, and the parse then takes the UTF-8 as it stands. So what is measured before a parse (the
// markup of the text) is what the parser reads, and every reader of the same bytes reads the same
// text, whatever its encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xml::detail {

struct DecodedText {
    std::string_view bytes;
    size_t skipped = 0;    // a UTF-8 byte-order mark in front of text taken as it is
    bool converted = false;
    std::string decoded;   // the converted text, when `converted`
    std::string error;     // not empty: the bytes are not text in the encoding they name

    std::string_view Text() const { return converted ? std::string_view(decoded) : bytes.substr(skipped); }
};

// Text that needed no conversion is handed back as a view of `bytes`, which must outlive the result.
// Converted text leaves out the declaration, whose encoding it no longer is: read again, it reads the
// same.
DecodedText Decode(std::string_view bytes);

// When the parser takes bytes that begin with `head` as UTF-8 as they stand, the length of the
// byte-order mark in front of them (0 or 3); nullopt when they must go through Decode. Looks at no
// more than the first kUtf8HeadBytes.
inline constexpr size_t kUtf8HeadBytes = 9;
std::optional<size_t> Utf8Start(std::string_view head);

} // namespace xml::detail
