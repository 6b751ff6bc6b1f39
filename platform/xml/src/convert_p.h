// The converter the XML library's parser takes for a document's encoding, fed a piece at a time
// with its state carried from one piece to the next: its own functions, the C library's iconv or
// ICU, each called as the library calls it but never told that the text ends before it does, so
// that what comes out never depends on where a piece ends.
#pragma once

#include <libxml/encoding.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace xml::detail {

class Converter {
public:
    // The converter of the declared encoding, else of the family's; Usable() is false when the
    // library has none.
    Converter(const std::string &declared, xmlCharEncoding family);
    ~Converter();
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool Usable() const { return m_handler != nullptr; }
    const std::string &Name() const { return m_name; }
    // The room a piece of `bytes` bytes is converted into: enough for every character it can hold,
    // since a converter that runs out of room part way through one may not resume where it stopped.
    size_t RoomFor(size_t bytes) const;

    enum class Outcome {
        Converted, // what fitted; bytes left over begin a character that the next ones complete
        Cut,       // up to a sequence that is no text in the encoding, `invalid` bytes long
        Stuck,     // the converter can go no further (it ran out of room all the same)
    };
    struct Step {
        Outcome outcome = Outcome::Converted;
        size_t consumed = 0; // of `in`
        size_t produced = 0; // into `out`
        size_t invalid = 0;  // of a cut: the bytes of the sequence, the last of them consumed
        bool more = false;   // the converter holds text it had no room for
    };
    // Converts the bytes into `out`; `last`: no bytes follow them, so a character they leave
    // unfinished is passed over, as the parser passes over it.
    Step Convert(std::string_view in, char *out, size_t room, bool last);

private:
    xmlCharEncodingHandlerPtr m_handler = nullptr;
    std::string m_name;
    bool m_started = false;
};

} // namespace xml::detail
