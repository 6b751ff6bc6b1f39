// A setting the hover tick asks for 20 times a second, read through the settings object only when
// the stored settings have changed since it was read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace Kestrune {

// The settings' stamp (one stat of their file, which every write replaces, by any process) is
// looked at on every call, so a change made by this process or another is seen at the next call.
template <typename T>
class WatchedSetting {
public:
    using Stamp = std::array<uint64_t, 5>;
    WatchedSetting(std::function<Stamp()> stamp, std::function<T()> read)
        : m_stamp(std::move(stamp)), m_read(std::move(read))
    {
    }

    T Get()
    {
        // The stamp before the value: a write between the two is seen at the next call.
        const Stamp stamp = m_stamp();
        if (!m_value || stamp != m_seen) {
            m_value = m_read();
            m_seen = stamp;
        }
        return *m_value;
    }

private:
    std::function<Stamp()> m_stamp;
    std::function<T()> m_read;
    std::optional<T> m_value;
    Stamp m_seen{};
};

} // namespace Kestrune
