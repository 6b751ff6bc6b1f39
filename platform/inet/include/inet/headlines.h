// The lines of an answer's head, as the HTTP library reads them, for every exchange over it (file
// transfers, SOAP calls): which line is a status line, where a head ends, and the bounds on what an
// answer sends besides its body. The head (interim answers included) and, after a chunked body, the
// trailer fields may take kHeadLimit bytes and kFieldLimit lines each, and a line the library's own
// bound, which it keeps itself. A server that sends more is given up on, however little time it
// takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inet {

// Bytes of an answer's head, and again of its trailer fields, past which the answer is given up.
inline constexpr uint64_t kHeadLimit = 300 * 1024;
// Lines of an answer's head, and again of its trailer fields, past which the answer is given up:
// the library finds each field it files by walking all of them, so reading N fields of a name
// takes N times them all.
inline constexpr uint64_t kFieldLimit = 1000;

// Reads the lines the library hands a header callback, one at a time, as the library does: the
// first line of each head is its status line, whatever the lines after it look like; a line that
// begins with CR or LF ends the head, whatever follows it on the line, and is no field; an interim
// answer's head (1xx) is followed by another.
class HeadLines {
public:
    // Takes one line, its line break included; `easy` is the library's handle (a CURL *) that
    // handed it over. False once the line passes its part's bound, or starts an answer that is no
    // HTTP answer: the callback then refuses it (the exchange ends) and Refusal() says why.
    bool Take(std::string_view line, void *easy);
    // The line last taken is a status line: it started a head, an interim answer's or the answer's.
    bool StatusLine() const { return m_statusLine; }
    // The code of the head last started, as the library read it from its status line; 0 before.
    long Status() const { return m_status; }
    // The line that ends the answer's head has been taken (an interim answer's does not count).
    bool HeadDone() const { return m_headDone; }
    // Why the answer was given up here; nothing while it keeps within bounds.
    const std::optional<std::string> &Refusal() const { return m_refusal; }
    // Why the library gave the answer up, when it did so for one of its own bounds: a line too long
    // (which it tells as memory run out), or a head past kHeadLimit. `easy` is the library's handle
    // (a CURL *), `libraryText` its words for the failure; nothing for any other failure.
    std::optional<std::string> LibraryRefusal(void *easy, std::string_view libraryText) const;

    static std::string HeadTooLarge();

private:
    uint64_t m_headBytes = 0;
    uint64_t m_trailerBytes = 0;
    uint64_t m_headFields = 0;
    uint64_t m_trailerFields = 0;
    // The next line starts a head.
    bool m_headStarts = true;
    bool m_statusLine = false;
    long m_status = 0;
    bool m_headDone = false;
    std::optional<std::string> m_refusal;
};

} // namespace inet
