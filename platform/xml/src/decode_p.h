// A document's bytes turned into the text every parse of ours reads: UTF-8. The bytes are read as
// the XML library reads a document it is handed without an encoding (the byte-order mark, else the
// declaration's encoding, else UTF-8), from the first byte to the last: the library's parser reads
// the mark and the declaration and says which encoding it reads the rest in, and the library's own
// converter for it turns the bytes into UTF-8 a piece at a time, as the parser asks for them. The
// parser is then handed that text, the declaration included (its encoding not acted on) and less
// the one mark the parser passes over, so it reads the same document it would read from the bytes,
// and refuses what it would refuse there (a second declaration, a second mark). What is measured
// before a parse (the markup, the size) is the text it reads, counted as it is converted: a text
// past a bound is refused before it is held whole.
#pragma once

#include "markup_p.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace xml {
class ElementStart;
}

namespace xml::detail {

// Which encoding the parser reads the bytes in.
struct Encoding {
    std::string error;       // not empty: the bytes are refused before any text (mark, declaration)
    bool converted = false;  // else UTF-8 as it stands
    std::string declared;    // the declaration's encoding the parser switches to; else `family`'s
    xmlCharEncoding family = XML_CHAR_ENCODING_NONE;
    size_t from = 0;         // the first byte the parser reads: past the UTF-8 mark it passes over
    bool text = false;       // the bytes are text converted before: UTF-8 to take as it is
};
Encoding EncodingOf(std::string_view bytes);

// When the parser takes bytes that begin with `head` as UTF-8 as they stand, the length of the
// byte-order mark in front of them (0 or 3); nullopt when their encoding is read from their
// declaration. Looks at no more than the first kUtf8HeadBytes.
inline constexpr size_t kUtf8HeadBytes = 9;
std::optional<size_t> Utf8Start(std::string_view head);

// The text the parser reads from the bytes, a piece at a time, with its markup measured and its
// size counted against `limit` (UTF-8 bytes): past either the text ends there for the parser, and
// Refusal() says why. The bytes must outlive the stream. The stream leaves out the one mark the
// parser passes over; the parser then takes the text as UTF-8 as it is (TakeAsUtf8, or the
// encoding "UTF-8" given to it): nothing more passed over, nothing guessed from its first bytes.
class TextStream {
public:
    // Unmeasured: the markup is not looked at (the text is only converted, to be measured when it
    // is parsed).
    TextStream(std::string_view bytes, const Encoding &encoding, size_t limit, bool measured = true);
    ~TextStream();
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;

    // Up to `room` bytes of text; 0 at the end, or on a refusal.
    size_t Read(char *buffer, size_t room);
    // An xmlInputReadCallback over a TextStream.
    static int ReadFor(void *stream, char *buffer, int length);
    const std::string &Refusal() const { return m_refusal; }
    bool Ended() const { return m_ended; }

private:
    bool Convert();

    std::string_view m_bytes;
    size_t m_next = 0; // of m_bytes, the first not yet handed on (to the parser, or to the converter)
    size_t m_limit;
    bool m_measured;
    size_t m_produced = 0;
    xmlCharEncodingHandlerPtr m_handler = nullptr;
    std::string m_encodingName;
    xmlBufferPtr m_in = nullptr;  // bytes not yet converted
    xmlBufferPtr m_out = nullptr; // text converted, from m_taken on not yet handed out
    size_t m_taken = 0;
    MarkupMeter m_meter;
    std::string m_refusal;
    bool m_ended = false;
    bool m_markFirst = false; // the converted text starts with the UTF-16 mark, which goes
};

// Refusals: an element of more attributes than taken; a text past a bound; an allocation that failed.
std::string TooManyAttributes();
std::string TooLong(size_t limit);
std::string NoMemory();

// The whole text of converted bytes in UTF-8, mark and declaration included, refused as the stream
// refuses it (past `limit`, or not text in its encoding).
bool ConvertWhole(std::string_view bytes, const Encoding &encoding, size_t limit, std::string &text,
                  std::string &error);
// Where the document of a text the parser reads starts: past its byte-order mark and, when it was
// converted (its mark gone already), past its declaration, which names an encoding it is no longer
// in.
size_t DocumentStart(std::string_view text, bool converted);
// The parser's verdict on what comes before the document element of a text it reads (mark and
// declaration included; `converted`: UTF-8 as it is): empty when it reads it, else why not. Text
// that it reads there reads the same from DocumentStart on, as UTF-8 as it stands.
std::string PrologError(std::string_view text, bool converted);

// The parser takes its text as UTF-8 as it is (before it reads any).
void TakeAsUtf8(xmlParserCtxtPtr parser);

// ScanElements over bytes read in `encoding`.
bool Scan(std::string_view bytes, const Encoding &encoding, const std::function<void(const ElementStart &)> &visit,
          std::string &error);

} // namespace xml::detail
