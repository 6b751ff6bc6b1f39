// The switches every part of the server looks at: the fault for the following requests, the hold
// that Release() lets go, the pieces of a paced answer that LetNext() lets go, and the log of what
// was received.
#pragma once

#include "testserver/testserver.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// The requests and answers every part of the server handles.
namespace httplib {
struct Request;
struct Response;
}

namespace testserver::detail {

class Switches {
public:
    // Logs the request; returns the fault it is to be answered with.
    Fault Record(const httplib::Request &request);
    void SetFault(Fault fault);
    void Release();
    // Lets every held answer go and refuses to hold new ones.
    void Stop();
    // Until Release() or Stop(); false when the server stops instead.
    bool WaitForRelease();
    // Answers waiting in WaitForRelease() now.
    size_t Holding() const;

    // One more piece of a paced answer may go.
    void LetNext();
    // Until a piece may go (it is then taken), or Stop(); false when the server stops instead.
    bool WaitForNext();
    // A paced answer has sent a piece.
    void CountPiece();
    size_t PiecesSent() const;

    std::vector<ReceivedRequest> Requests() const;
    size_t RequestCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releasedFlag = false;
    bool m_stopping = false;
    size_t m_holding = 0;
    size_t m_piecesLet = 0;
    size_t m_piecesSent = 0;
    Fault m_fault = Fault::None;
    std::vector<ReceivedRequest> m_requests;
};

} // namespace testserver::detail
