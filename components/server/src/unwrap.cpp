#include "unwrap_p.h"

#include "general_p.h"
#include "kstSOAP/soap.h"

#include "codec/codec.h"
#include "com/text.h"
#include "xml/xml.h"

#include <algorithm>
#include <cctype>

namespace kstSOAP::detail {

namespace {

constexpr std::string_view Envelope = "kst_connect";

[[noreturn]] void Fail(int32_t number, std::string description) { throw com::Error(number, "", std::move(description)); }

} // namespace

std::string BaseName(std::string_view name)
{
    const auto colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

std::string UnwrapReply(std::string reply, std::string_view requestName, const Codecs &codecs)
{
    // Only the eleven characters after the first are looked at: a plain reply starts "<kst_connect".
    const std::string_view head = std::string_view(reply).substr(std::min<size_t>(1, reply.size()), Envelope.size());
    if (!com::EqualsNoCase(head, Envelope)) {
        try {
            reply = codecs.encryptor.Decrypt(codecs.encoder.Base64Decode(reply));
        } catch (const com::Error &e) {
            Fail(ReplyEnvelopeError, "The reply is neither an envelope nor an encoded one: " + e.Description());
        }
    }
    xml::Document document;
    if (!document.LoadXml(reply))
        Fail(ReplyEnvelopeError, "The reply is not well-formed XML: " + document.ParseError());
    const xml::Node root = document.DocumentElement();
    if (!com::EqualsNoCase(root.NodeName(), Envelope))
        Fail(ReplyEnvelopeError, "The reply's root is " + root.NodeName() + ", not kst_connect");
    if (!root.HasChildNodes())
        Fail(EmptyEnvelopeError, "The reply's envelope is empty");

    xml::Document answer;
    if (!answer.LoadXml(root.FirstChild().Xml()) || BaseName(answer.DocumentElement().NodeName()) != requestName)
        Fail(ReplyEnvelopeError, "The reply does not answer " + std::string(requestName));
    const xml::Node element = answer.DocumentElement();

    std::string payload;
    const bool flagged = element.GetAttribute("ignore_data") == "0";
    const bool compressed = flagged && element.GetAttribute("compressed") == "1";
    const bool encrypted = flagged && element.GetAttribute("encrypted") == "1";
    if (compressed || encrypted) {
        try {
            payload = codecs.encoder.Base64Decode(element.FirstChild().Text());
            if (encrypted)
                payload = codecs.encryptor.Decrypt(payload);
            if (compressed)
                payload = codecs.compressor.Decompress(payload);
        } catch (const com::Error &e) {
            // A reply whose payload cannot be unpacked is as unusable as one that is not XML.
            Fail(ReplyEnvelopeError, "The reply's payload does not decode: " + e.Description());
        }
    } else {
        payload = element.Xml();
    }
    ErrorCheck(payload);
    return payload;
}

} // namespace kstSOAP::detail

