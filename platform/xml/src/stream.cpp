#include "convert_p.h"
#include "decode_p.h"
#include "memory_p.h"
#include "parse_p.h"

#include "xml/markup.h"
#include "xml/xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace xml::detail {

namespace {

// Bytes handed to the converter at a time: what they give is handed on before more are converted.
constexpr size_t kConvertPiece = 16 * 1024;

} // namespace

TextStream::TextStream(std::string_view bytes, const Encoding &encoding, size_t limit, bool measured,
                       std::string *copy)
    : m_bytes(bytes), m_next(encoding.from), m_limit(limit), m_measured(measured), m_copy(copy),
      m_convertedFrom(encoding.from)
{
    if (!encoding.error.empty()) {
        m_refusal = encoding.error;
        return;
    }
    if (!encoding.converted)
        return;
    m_converter = std::make_unique<Converter>(encoding.declared, encoding.family);
    if (!m_converter->Usable()) {
        m_refusal = "the text is in " + m_converter->Name() + ", which cannot be read";
        return;
    }
    // The parser passes over a UTF-16 mark once it has converted it.
    m_markFirst = m_bytes.starts_with("\xFF\xFE") || m_bytes.starts_with("\xFE\xFF");
    m_room = m_converter->RoomFor(std::min(kConvertPiece, m_bytes.size() - std::min(m_next, m_bytes.size())));
    m_out = std::make_unique_for_overwrite<char[]>(m_room);
}

TextStream::~TextStream() = default;

// Converts the next bytes; false at the end of the text, at a byte that is no text, or on a refusal.
bool TextStream::Convert()
{
    m_taken = 0;
    m_converted = 0;
    while (!m_flushed && m_refusal.empty()) {
        const size_t count = std::min(kConvertPiece, m_bytes.size() - m_next);
        const bool last = m_next + count == m_bytes.size();
        const Converter::Step step = m_converter->Convert(m_bytes.substr(m_next, count), m_out.get(), m_room, last);
        m_next += step.consumed;
        m_converted = step.produced;
        m_convertedAll += step.produced;
        if (step.outcome == Converter::Outcome::Cut) {
            m_cut = "byte " + std::to_string(m_next - step.invalid + 1) + " is not " + m_converter->Name() + " text";
            m_flushed = true;
        } else if (step.outcome == Converter::Outcome::Stuck) {
            m_refusal = "the text cannot be read as " + m_converter->Name();
            return false;
        } else if (last && !step.more) {
            // Bytes at the end that make no whole character: the parser passes over them.
            m_flushed = true;
        } else if (step.consumed == 0 && step.produced == 0) {
            // A whole piece of bytes that makes no character is no text.
            m_refusal = "the text cannot be read as " + m_converter->Name();
            return false;
        }
        if (m_converted > 0)
            break;
    }
    if (m_converted == 0)
        return false;
    if (m_markFirst) {
        m_markFirst = false;
        if (std::string_view(m_out.get(), m_converted).starts_with("\xEF\xBB\xBF"))
            m_taken = 3;
    }
    return true;
}

// Appends to the copy, with room for the whole text guessed from what the bytes gave so far: room
// that is never written takes no memory, and a text that outgrows its room is copied whole.
void TextStream::Keep(std::string_view piece)
{
    if (!m_copy)
        return;
    if (m_copy->size() + piece.size() > m_copy->capacity()) {
        const size_t given = m_converter ? m_convertedAll : m_produced;
        const double ratio =
            static_cast<double>(given) / static_cast<double>(std::max<size_t>(1, m_next - m_convertedFrom));
        const auto guess = static_cast<size_t>(ratio * 1.125 * static_cast<double>(m_bytes.size() - m_convertedFrom));
        m_copy->reserve(std::min(std::max(guess, 2 * (m_copy->size() + piece.size())), m_limit + 1));
        UseLargePages(*m_copy);
    }
    m_copy->append(piece);
}

// The parser is handed as much as it asks for, short only at the end of the text: the library's
// pull parser misreads a character that a short piece leaves it waiting for (2.9.14).
size_t TextStream::Read(char *buffer, size_t room)
{
    size_t given = 0;
    while (given < room) {
        const std::string_view piece = Next(room - given);
        if (piece.empty())
            break;
        std::memcpy(buffer + given, piece.data(), piece.size());
        given += piece.size();
    }
    return given;
}

// Up to `room` bytes of text, as they come: from the bytes as they stand, or from one conversion.
std::string_view TextStream::Next(size_t room)
{
    if (m_ended || !m_refusal.empty())
        return {};
    std::string_view piece;
    if (!m_converter) {
        piece = m_bytes.substr(std::min(m_next, m_bytes.size()), room);
        m_next += piece.size();
    } else {
        while (m_taken == m_converted) {
            if (!Convert()) {
                m_ended = true;
                return {};
            }
        }
        piece = std::string_view(m_out.get() + m_taken, std::min(room, m_converted - m_taken));
        m_taken += piece.size();
    }
    if (piece.empty()) {
        m_ended = true;
        return {};
    }
    // Past a bound the parser is told the text ends: it stops there, short of an element's end.
    m_produced += piece.size();
    if (m_produced > m_limit) {
        m_refusal = TooLong(m_limit);
        return {};
    }
    if (m_measured) {
        m_meter.Count(piece);
        if (m_meter.Total().mostAttributes > kMaxAttributes) {
            m_refusal = TooManyAttributes();
            return {};
        }
    }
    Keep(piece);
    return piece;
}

int TextStream::ReadFor(void *stream, char *buffer, int length)
{
    auto &self = *static_cast<TextStream *>(stream);
    if (self.m_thrown)
        return -1;
    try {
        return static_cast<int>(self.Read(buffer, static_cast<size_t>(std::max(length, 0))));
    } catch (...) {
        self.m_thrown = std::current_exception();
        return -1;
    }
}

void TextStream::Rest()
{
    // The parser reads none of it: counted, not measured.
    m_measured = false;
    while (m_copy && !Next(SIZE_MAX).empty()) {
    }
}

std::string TextStream::Verdict(bool wellFormed, const std::string &parserError) const
{
    if (m_thrown)
        std::rethrow_exception(m_thrown);
    if (!m_refusal.empty())
        return m_refusal;
    if (wellFormed)
        return {};
    if (CutReached())
        return m_cut;
    return ParserVerdict(false, parserError);
}

} // namespace xml::detail
