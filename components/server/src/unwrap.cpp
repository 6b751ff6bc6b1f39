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

// The text of a document from the server, read in the encoding its byte-order mark or declaration
// names; refused as it is read when it is longer than `limit` (its tree would take more memory than
// any reply of the service needs). The load refuses an element of more attributes than it takes.
// A text that is no document comes back empty when `malformedTaken` (the event check refuses it).
std::string Readable(const std::string &bytes, size_t limit, std::string_view what, bool malformedTaken = false)
{
    std::string text;
    std::string error;
    bool malformed = false;
    if (!xml::DocumentText(bytes, text, error, limit, &malformed) && !(malformed && malformedTaken))
        Fail(ReplyEnvelopeError, "The " + std::string(what) + " cannot be read: " + error);
    return text;
}

} // namespace

std::string BaseName(std::string_view name)
{
    const auto colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

Payload UnwrapReply(std::string reply, std::string_view requestName, const Codecs &codecs)
{
    // Only the eleven characters after the first are looked at: a plain reply starts "<kst_connect".
    const std::string_view head = std::string_view(reply).substr(std::min<size_t>(1, reply.size()), Envelope.size());
    if (!com::EqualsNoCase(head, Envelope)) {
        try {
            reply = codecs.encryptor.Decrypt(codecs.encoder.Base64Decode(reply));
        } catch (const com::Error &e) {
            if (KeepsItsDescription(e))
                throw;
            Fail(ReplyEnvelopeError, "The reply is neither an envelope nor an encoded one: " + e.Description());
        }
    }
    reply = Readable(reply, MaxReply, "reply");
    xml::Document document;
    if (!document.LoadXml(reply))
        Fail(ReplyEnvelopeError, "The reply is not well-formed XML: " + document.ParseError());
    reply = std::string();
    xml::Node root = document.DocumentElement();
    if (!com::EqualsNoCase(root.NodeName(), Envelope))
        Fail(ReplyEnvelopeError, "The reply's root is " + root.NodeName() + ", not kst_connect");
    if (!root.HasChildNodes())
        Fail(EmptyEnvelopeError, "The reply's envelope is empty");

    // The reply element becomes the document element, without writing it out and parsing it again.
    const xml::Node element = root.FirstChild();
    if (element.Type() != xml::NodeType::Element || BaseName(element.NodeName()) != requestName)
        Fail(ReplyEnvelopeError, "The reply does not answer " + std::string(requestName));
    root.RemoveChild(element);
    document.SetDocumentElement(element);

    Payload payload;
    const bool flagged = element.GetAttribute("ignore_data") == "0";
    const bool compressed = flagged && element.GetAttribute("compressed") == "1";
    const bool encrypted = flagged && element.GetAttribute("encrypted") == "1";
    if (compressed || encrypted) {
        try {
            payload.text = codecs.encoder.Base64Decode(element.FirstChild().Text());
            if (encrypted)
                payload.text = codecs.encryptor.Decrypt(payload.text);
            if (compressed)
                payload.text = codecs.compressor.Decompress(payload.text);
        } catch (const com::Error &e) {
            if (KeepsItsDescription(e))
                throw;
            // A reply whose payload cannot be unpacked is as unusable as one that is not XML.
            Fail(ReplyEnvelopeError, "The reply's payload does not decode: " + e.Description());
        }
        document = xml::Document();
        // What is handed on is the text: its readers read it as it stands.
        payload.text = Readable(payload.text, MaxPayload, "payload", true);
        payload.document.LoadXml(payload.text);
    } else {
        payload.text = element.Xml();
        payload.document = document;
    }
    ErrorCheck(payload.document);
    return payload;
}

} // namespace kstSOAP::detail
