#include "convert_p.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef LIBXML_ICONV_ENABLED
#include <iconv.h>
#endif

namespace xml::detail {

namespace {

// The most bytes of one character in an encoding the library reads itself (a UTF-16 pair): a fault
// that close to a piece's end may be a character the next bytes complete.
constexpr size_t kLongestOwnCharacter = 4;
// The same for the C library's converters: the longest multibyte sequences and escapes.
constexpr size_t kLongestCharacter = 8;
// The C library's converters hold what one call gives in buffers of their own, sized for 8,160
// characters; its TSCII one resumes wrongly where one fills inside the characters of a byte (as
// where the caller's room runs out). A call takes no more bytes than that.
constexpr size_t kIconvCall = 4096;

int Length(size_t length)
{
    return static_cast<int>(std::min<size_t>(length, INT_MAX));
}

} // namespace

Converter::Converter(const std::string &declared, xmlCharEncoding family)
{
    m_name = declared.empty() ? xmlGetCharEncodingName(family) : declared;
    m_handler = declared.empty() ? xmlGetCharEncodingHandler(family) : xmlFindCharEncodingHandler(declared.c_str());
}

Converter::~Converter()
{
    if (m_handler)
        xmlCharEncCloseFunc(m_handler);
}

size_t Converter::RoomFor(size_t bytes) const
{
    // A byte of TSCII gives up to four characters, twelve bytes of UTF-8; glibc's converter resumes
    // wrongly where it ran out of room inside them. The library's own converters give at most three
    // bytes for one (ISO-8859-1: two for one, UTF-16: three for two); ICU resumes where it stopped.
#ifdef LIBXML_ICONV_ENABLED
    if (!m_handler->input && m_handler->iconv_in)
        return 16 * bytes + 64;
#endif
    return 4 * bytes + 64;
}

Converter::Step Converter::Convert(std::string_view in, char *out, size_t room, bool last)
{
    Step step;
    const auto faultNearTheEnd = [&](size_t at, size_t longest) { return !last && at + longest >= in.size(); };
    if (m_handler->input) {
        int outLength = Length(room);
        int inLength = Length(in.size());
        const int result = m_handler->input(reinterpret_cast<unsigned char *>(out), &outLength,
                                            reinterpret_cast<const unsigned char *>(in.data()), &inLength);
        step.consumed = static_cast<size_t>(std::max(inLength, 0));
        step.produced = static_cast<size_t>(std::max(outLength, 0));
        // A pair of UTF-16 split by the piece's end is refused by the big-endian converter: the
        // next bytes complete it.
        if (result == -2 && !faultNearTheEnd(step.consumed, kLongestOwnCharacter)) {
            step.outcome = Outcome::Cut;
            step.invalid = 1;
            ++step.consumed;
        }
        return step;
    }
#ifdef LIBXML_ICONV_ENABLED
    if (m_handler->iconv_in) {
        char *from = const_cast<char *>(in.data());
        char *to = out;
        size_t toLeft = room;
        while (from < in.data() + in.size()) {
            size_t fromLeft = std::min<size_t>(kIconvCall, in.data() + in.size() - from);
            const size_t asked = fromLeft;
            const size_t result = ::iconv(m_handler->iconv_in, &from, &fromLeft, &to, &toLeft);
            const int error = errno;
            step.consumed = static_cast<size_t>(from - in.data());
            step.produced = room - toLeft;
            if (result != static_cast<size_t>(-1))
                continue;
            // EINVAL: a character the next bytes complete, or passed over at the end.
            if (error == EINVAL && fromLeft < asked && from + fromLeft < in.data() + in.size())
                continue;
            if (error == EILSEQ && !faultNearTheEnd(step.consumed, kLongestCharacter)) {
                step.outcome = Outcome::Cut;
                step.invalid = 1;
                ++step.consumed;
            } else if (error == E2BIG) {
                step.outcome = Outcome::Stuck;
            }
            break;
        }
        return step;
    }
#endif
#ifdef LIBXML_ICU_ENABLED
    if (uconv_t *icu = m_handler->uconv_in) {
        char *to = out;
        const char *from = in.data();
        UErrorCode error = U_ZERO_ERROR;
        // Told of the end only with the last bytes: until then a character, or the state an escape
        // set up, carries over to the next piece.
        ucnv_convertEx(icu->utf8, icu->uconv, &to, out + room, &from, in.data() + in.size(), icu->pivot_buf,
                       &icu->pivot_source, &icu->pivot_target, icu->pivot_buf + ICU_PIVOT_BUF_SIZE, !m_started,
                       last, &error);
        m_started = true;
        step.consumed = static_cast<size_t>(from - in.data());
        step.produced = static_cast<size_t>(to - out);
        step.more = error == U_BUFFER_OVERFLOW_ERROR;
        // Out of room: the rest comes next time; a character cut short by the end is passed over.
        if (U_SUCCESS(error) || error == U_BUFFER_OVERFLOW_ERROR || error == U_TRUNCATED_CHAR_FOUND)
            return step;
        char invalid[32];
        int8_t invalidLength = sizeof invalid;
        UErrorCode asked = U_ZERO_ERROR;
        ucnv_getInvalidChars(icu->uconv, invalid, &invalidLength, &asked);
        step.outcome = Outcome::Cut;
        step.invalid = U_SUCCESS(asked) ? static_cast<size_t>(std::max<int8_t>(invalidLength, 1)) : 1;
        return step;
    }
#endif
    step.outcome = Outcome::Stuck;
    return step;
}

} // namespace xml::detail
