// A loopback peer that answers every connection with fixed bytes, whatever was asked: answers no
// HTTP library sends (a head cut short, a proxy's tunnel grant). After its answer it hangs up, or
// holds the connection open until the peer goes (a server that stops sending).
#pragma once

#include "testsupport/scriptedpeer.h"

#include <optional>
#include <string>

namespace testsupport {

class RawPeer {
public:
    enum class After { HangUp, Hold };

    explicit RawPeer(std::string answer, After after = After::HangUp)
        : m_peer([answer = std::move(answer)](size_t, size_t piece) {
              return piece == 0 ? std::optional(answer) : std::nullopt;
          },
                 after == After::Hold ? ScriptedPeer::After::Hold : ScriptedPeer::After::HangUp)
    {
    }

    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string &path = {}) const { return m_peer.Url(path); }

    // The connections given the answer so far.
    size_t Answered() const { return m_peer.PiecesSent(); }

private:
    ScriptedPeer m_peer;
};

} // namespace testsupport
