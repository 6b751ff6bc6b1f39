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

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// A setting read again only when the stored settings have changed since it was read: their stamp
// (one stat of the settings' file, which every write replaces, by any process) says so. The stamp
// itself is looked at once every `checkEvery` at most, so a change, made by this process or
// another, is seen within that time.
template <typename T>
class KeptSetting {
public:
    using Stamp = std::array<uint64_t, 5>;
    KeptSetting(std::function<Stamp()> stamp, std::function<T()> read, std::chrono::milliseconds checkEvery,
                SteadyClock clock)
        : m_stamp(std::move(stamp)), m_read(std::move(read)), m_checkEvery(checkEvery), m_clock(std::move(clock))
    {
    }

    T Get()
    {
        const auto now = m_clock();
        if (m_value && now - m_checked < m_checkEvery)
            return *m_value;
        // The stamp before the value: a write between the two is seen at the next look.
        const Stamp stamp = m_stamp();
        if (!m_value || stamp != m_seen) {
            m_value = m_read();
            m_seen = stamp;
        }
        m_checked = now;
        return *m_value;
    }

private:
    std::function<Stamp()> m_stamp;
    std::function<T()> m_read;
    std::chrono::milliseconds m_checkEvery;
    SteadyClock m_clock;
    std::optional<T> m_value;
    Stamp m_seen{};
    std::chrono::steady_clock::time_point m_checked{};
};

// A yes or no asked again only once the answer kept is older than maxAge.
class KeptAnswer {
public:
    KeptAnswer(std::function<bool()> ask, std::chrono::milliseconds maxAge, SteadyClock clock)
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
    SteadyClock m_clock;
    std::optional<bool> m_answer;
    std::chrono::steady_clock::time_point m_asked{};
};

} // namespace Kestrune
