// A document's bytes turned into the text every parse of ours reads: UTF-8. The bytes are read as
// the XML library reads a document it is handed without an encoding (the byte-order mark, else the
// declaration's encoding, else UTF-8), from the first byte to the last: the library's parser reads
// the mark and the declaration and says which encoding it reads the rest in, and the converter the
// library takes for it (convert_p.h) turns the bytes into UTF-8 a piece at a time, as the parser
// asks for them, its state carried from piece to piece. The parser is then handed that text, the
// declaration included (its encoding not acted on) and less the one mark the parser passes over, so
// it reads the same document it would read from the bytes, and refuses what it would refuse there
// (a second declaration, a second mark). A byte that is no text in the encoding ends the text, as
// it ends the library's own reading: what comes before it is read, and the parser judges it. What
// is measured before a parse (the markup, the size) is the text it reads, counted as it is
// converted: a text past a bound is refused before it is held whole.
//
// The library's own reading of the bytes cannot carry the bounds: an element's attributes must be
// counted before the parser reads them, in the converted text, and the library converts inside its
// parser; nor does its reading keep the text whole where a converter runs out of room inside a
// character. So this is the one place that converts.
#pragma once

#include "markup_p.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace xml {
class ElementStart;
}

namespace xml::detail {

class Converter;

// Which encoding the parser reads the bytes in.
struct Encoding {
    std::string error;       // not empty: the bytes are refused before any text (mark, declaration)
    bool converted = false;  // else UTF-8 as it stands
    std::string declared;    // the declaration's encoding the parser switches to; else `family`'s
    xmlCharEncoding family = XML_CHAR_ENCODING_NONE;
    size_t from = 0;         // the first byte the parser reads: past the UTF-8 mark it passes over
};
Encoding EncodingOf(std::string_view bytes);

// When the parser takes bytes that begin with `head` as UTF-8 as they stand, the length of the
// byte-order mark in front of them (0 or 3); nullopt when their encoding is read from their
// declaration. Looks at no more than the first kUtf8HeadBytes.
inline constexpr size_t kUtf8HeadBytes = 9;
std::optional<size_t> Utf8Start(std::string_view head);

// The text the parser reads from the bytes, a piece at a time, with its markup measured and its
// size counted against `limit` (UTF-8 bytes): past either the text ends there for the parser, and
// the verdict is a refusal that says why. The bytes must outlive the stream. The stream leaves out
// the one mark the parser passes over; the parser then takes the text as UTF-8 as it is (TakeAsUtf8,
// or the encoding "UTF-8" given to it): nothing more passed over, nothing guessed from its first
// bytes.
class TextStream {
public:
    // Unmeasured: the markup is not looked at (the text is only converted, to be measured when it
    // is parsed). `copy`, when given, gets every piece handed on, and Rest() the text after them.
    TextStream(std::string_view bytes, const Encoding &encoding, size_t limit, bool measured = true,
               std::string *copy = nullptr);
    ~TextStream();
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;

    // `room` bytes of text, fewer only at its end; 0 past its end, or on a refusal.
    size_t Read(char *buffer, size_t room);
    // An xmlInputReadCallback over a TextStream. What Read throws goes no further than here (the
    // library is C): the read fails, and Verdict throws it once the parser has returned.
    static int ReadFor(void *stream, char *buffer, int length);
    // The text the parser did not ask for, to its end, into the copy: counted, not measured.
    void Rest();

    // A bound the text passed, or a converter that could go no further: refused whatever the parser
    // made of what came before.
    const std::string &Refusal() const { return m_refusal; }
    // Why a text is refused, once the parser has read it: the refusal; else, when the parser did not
    // take it and asked for more where a byte that is no text ended it, that byte; else the parser's
    // own reason. Empty when it is taken.
    std::string Verdict(bool wellFormed, const std::string &parserError) const;
    // The text ends at a byte that is no text in its encoding (met so far).
    bool Cut() const { return !m_cut.empty(); }
    // The parser asked past that byte.
    bool CutReached() const { return m_ended && Cut(); }

private:
    bool Convert();
    std::string_view Next(size_t room);
    void Keep(std::string_view piece);

    std::string_view m_bytes;
    size_t m_next = 0; // of m_bytes, the first not yet handed on (to the parser, or to the converter)
    size_t m_limit;
    bool m_measured;
    std::string *m_copy;
    size_t m_produced = 0;
    std::unique_ptr<Converter> m_converter;
    std::unique_ptr<char[]> m_out; // text converted, from m_taken to m_converted not yet handed out
    size_t m_room = 0;
    size_t m_taken = 0;
    size_t m_converted = 0;
    size_t m_convertedFrom = 0; // the first byte converted and all that it gave, for the copy's room
    size_t m_convertedAll = 0;
    MarkupMeter m_meter;
    std::string m_refusal;
    std::string m_cut;       // "byte N is not … text"
    bool m_flushed = false;  // the converter has given all it will
    bool m_ended = false;    // the parser was told the text ends
    std::exception_ptr m_thrown; // by Read, under the library
    bool m_markFirst = false; // the converted text starts with the UTF-16 mark, which goes
};

// Refusals: an element of more attributes than taken; a text past a bound; an allocation that failed.
std::string TooManyAttributes();
std::string TooLong(size_t limit);
std::string NoMemory();

// The whole text of converted bytes in UTF-8, mark and declaration included, to its end or to a byte
// that is no text in its encoding (`cut` then true); refused past `limit`.
bool ConvertWhole(std::string_view bytes, const Encoding &encoding, size_t limit, std::string &text,
                  std::string &error, bool &cut);
// Where the document of a text the parser reads starts: past its byte-order mark and, when it was
// converted (its mark gone already), past its declaration, which names an encoding it is no longer
// in.
size_t DocumentStart(std::string_view text, bool converted);
// The parser's verdict on what comes before the document element of a text it reads (mark and
// declaration included; `converted`: UTF-8 as it is): empty when it reads it, else why not. Text
// that it reads there reads the same from DocumentStart on, as UTF-8 as it stands.
std::string PrologError(std::string_view text, bool converted);
// The text of the bytes from their document on, as every reader reads it, checked as a load
// checks it (LoadKeepingText); nullopt and `error` says why when a load would refuse it
// (`malformed`, when given: the parser refused the text, which is text).
std::optional<std::string> CheckedText(std::string bytes, size_t limit, std::string &error,
                                       bool *malformed = nullptr);

// The parser takes its text as UTF-8 as it is (before it reads any).
void TakeAsUtf8(xmlParserCtxtPtr parser);

// ScanElements over the text of a stream.
bool Scan(TextStream &stream, const std::function<void(const ElementStart &)> &visit, std::string &error);

} // namespace xml::detail
