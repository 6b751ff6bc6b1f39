// Answers the main window asks for many times a second (the hover tick, every 50 ms), kept in
// memory instead of asked anew each time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace Kestrune {

// A setting read again only when the stored settings have changed since it was read: their stamp
// (one stat of the settings' file, which every write replaces, by any process) says so. A change
// made by another process is therefore seen at the next read.
template <typename T>
class KeptSetting {
public:
    using Stamp = std::array<uint64_t, 5>;
    KeptSetting(std::function<Stamp()> stamp, std::function<T()> read)
        : m_stamp(std::move(stamp)), m_read(std::move(read))
    {
    }

    T Get()
    {
        // The stamp before the value: a write between the two is seen at the next read.
        const Stamp now = m_stamp();
        if (!m_value || now != m_seen) {
            m_value = m_read();
            m_seen = now;
        }
        return *m_value;
    }

private:
    std::function<Stamp()> m_stamp;
    std::function<T()> m_read;
    std::optional<T> m_value;
    Stamp m_seen{};
};

// A yes or no asked again only once the answer kept is older than maxAge.
class KeptAnswer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    KeptAnswer(std::function<bool()> ask, std::chrono::milliseconds maxAge, Clock clock)
        : m_ask(std::move(ask)), m_maxAge(maxAge), m_clock(std::move(clock))
    {
    }

    bool Get()
    {
        const auto now = m_clock();
        if (!m_answer || now - m_asked >= m_maxAge) {
            m_answer = m_ask();
            m_asked = now;
        }
        return *m_answer;
    }

private:
    std::function<bool()> m_ask;
    std::chrono::milliseconds m_maxAge;
    Clock m_clock;
    std::optional<bool> m_answer;
    std::chrono::steady_clock::time_point m_asked{};
};

} // namespace Kestrune
