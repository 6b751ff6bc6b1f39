// The reply's way back: from the text that `Connect` returned to the payload.
#pragma once

#include "xml/xml.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace codec {
class Encryptor;
class Encoder;
class Compressor;
}

namespace kstSOAP::detail {

// The largest payload taken, unpacked, counted as the text it reads as (UTF-8): the service's largest reply, the application data, is 2.2 KB
// for the test server's three applications; 4 MiB leaves room for about 1,900 times that (some 5,000
// applications). Parsed, a payload of small elements takes about sixty times its size, so the
// worst reply stays far below 512 MiB.
inline constexpr size_t MaxPayload = size_t{4} << 20;
// A plain reply is the payload in its envelope.
inline constexpr size_t MaxReply = MaxPayload + (size_t{64} << 10);

struct Codecs {
    const codec::Encryptor &encryptor;
    const codec::Encoder &encoder;
    const codec::Compressor &compressor;
};

// The payload as text and as the document parsed from it, once. The text is UTF-8: a payload that
// came in another encoding is handed on as the text it was read as (xml::DocumentText).
struct Payload {
    std::string text;
    xml::Document document;
};

// The name without its namespace prefix.
std::string BaseName(std::string_view name);

// Decodes an encoded reply, checks the `kst_connect` envelope and that its reply element answers
// `requestName`, decodes the payload its flags announce and checks it for server events. Throws
// com::Error: ReplyEnvelopeError (also for a payload that does not decode, and for a reply or
// payload above the sizes above), EmptyEnvelopeError, ServerEventError, or the event check's number
// for a decoded payload that is not XML.
Payload UnwrapReply(std::string reply, std::string_view requestName, const Codecs &codecs);

} // namespace kstSOAP::detail
