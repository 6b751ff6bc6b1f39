// The reply's way back: from the text that `Connect` returned to the payload.
#pragma once

#include <string>
#include <string_view>

namespace codec {
class Encryptor;
class Encoder;
class Compressor;
}

namespace kstSOAP::detail {

struct Codecs {
    const codec::Encryptor &encryptor;
    const codec::Encoder &encoder;
    const codec::Compressor &compressor;
};

// The name without its namespace prefix.
std::string BaseName(std::string_view name);

// Decodes an encoded reply, checks the `kst_connect` envelope and that its reply element answers
// `requestName`, decodes the payload its flags announce and checks it for server events. Throws
// com::Error: ReplyEnvelopeError (also for a payload that does not decode), EmptyEnvelopeError,
// ServerEventError, or the event check's number for a decoded payload that is not XML.
std::string UnwrapReply(std::string reply, std::string_view requestName, const Codecs &codecs);

} // namespace kstSOAP::detail
