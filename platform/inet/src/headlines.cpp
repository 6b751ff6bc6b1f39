#include "inet/headlines.h"

#include <curl/curl.h>

namespace inet {

namespace {

std::string KBText(uint64_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

// "101 Switching Protocols" answers only a request that asked to switch, which ours never do: what
// follows it is no HTTP answer, though the library reads it as this answer's body.
constexpr long kSwitchingProtocols = 101;

} // namespace

bool HeadLines::Take(std::string_view line, void *easy)
{
    m_statusLine = false;
    // After the head, the library hands over the trailer fields of a chunked body: without end from
    // a hostile server.
    if (m_headDone) {
        m_trailerBytes += line.size();
        if (m_trailerBytes > kHeadLimit) {
            m_refusal = "The server sent more than " + KBText(kHeadLimit) + " of trailer fields after the body";
            return false;
        }
        if (++m_trailerFields > kFieldLimit) {
            m_refusal = "The server sent more than " + std::to_string(kFieldLimit) + " trailer fields after the body";
            return false;
        }
        return true;
    }
    m_headBytes += line.size();
    if (m_headBytes > kHeadLimit) {
        m_refusal = HeadTooLarge();
        return false;
    }
    if (m_headStarts) {
        // The library hands a status line over once it has read its code; a line that it cannot read
        // as one ends the exchange there.
        m_headStarts = false;
        m_statusLine = true;
        m_status = 0;
        curl_easy_getinfo(static_cast<CURL *>(easy), CURLINFO_RESPONSE_CODE, &m_status);
        if (m_status == kSwitchingProtocols) {
            m_refusal = "The server was reached, but switched to another protocol (101 Switching Protocols) instead "
                        "of answering";
            return false;
        }
        return true;
    }
    if (line.starts_with('\r') || line.starts_with('\n')) {
        // An interim answer is followed by the real one.
        if (m_status >= 100 && m_status <= 199)
            m_headStarts = true;
        else
            m_headDone = true;
        return true;
    }
    if (++m_headFields > kFieldLimit) {
        m_refusal = "The server sent more than " + std::to_string(kFieldLimit) + " header fields";
        return false;
    }
    return true;
}

std::optional<std::string> HeadLines::LibraryRefusal(void *easy, std::string_view libraryText) const
{
    long headerSize = 0;
    curl_easy_getinfo(static_cast<CURL *>(easy), CURLINFO_HEADER_SIZE, &headerSize);
    // The library stops a head at the same bound, before the line that passes it reaches us.
    if (!m_headDone && static_cast<uint64_t>(headerSize) > kHeadLimit)
        return HeadTooLarge();
    // The library holds a line whole, with a terminating zero, before it hands it over: a line of
    // its bound, its line break included, is one too long. It tells that as memory run out.
    if (libraryText.starts_with(curl_easy_strerror(CURLE_OUT_OF_MEMORY)))
        return m_headDone ? "The server sent a trailer field too long to read after the body"
                          : "The server sent a header line of " + KBText(CURL_MAX_HTTP_HEADER) + " or longer";
    return std::nullopt;
}

std::string HeadLines::HeadTooLarge() { return "The server sent more than " + KBText(kHeadLimit) + " of headers"; }

} // namespace inet
