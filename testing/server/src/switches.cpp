#include "switches_p.h"

#include "com/text.h"

#include <httplib.h>

namespace testserver {

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (com::EqualsNoCase(key, name))
            return value;
    }
    return std::nullopt;
}

} // namespace testserver

namespace testserver::detail {

Fault Switches::Record(const httplib::Request &request)
{
    std::lock_guard lock(m_mutex);
    ReceivedRequest r{request.method, request.path, {}, request.body};
    for (const auto &[key, value] : request.headers)
        r.headers.emplace(key, value);
    m_requests.push_back(std::move(r));
    return m_fault;
}

void Switches::SetFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_releasedFlag = false;
    m_piecesLet = 0;
}

void Switches::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_releasedFlag = true;
    }
    m_released.notify_all();
}

void Switches::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
}

bool Switches::WaitForRelease()
{
    std::unique_lock lock(m_mutex);
    ++m_holding;
    m_released.wait(lock, [this] { return m_releasedFlag || m_stopping; });
    --m_holding;
    return !m_stopping;
}

size_t Switches::Holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void Switches::LetNext()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_piecesLet;
    }
    m_released.notify_all();
}

bool Switches::WaitForNext()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_piecesLet > 0 || m_stopping; });
    if (m_stopping)
        return false;
    --m_piecesLet;
    return true;
}

void Switches::CountPiece()
{
    std::lock_guard lock(m_mutex);
    ++m_piecesSent;
}

size_t Switches::PiecesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_piecesSent;
}

std::vector<ReceivedRequest> Switches::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t Switches::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

} // namespace testserver::detail
