// The process's peak resident memory, for a test that bounds what some work takes: reset the peak,
// do the work, read the peak (PeakWatch does both). Under the address sanitizer its shadow memory and quarantine make the
// figure say nothing of the code, so such a bound is checked only without it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryFiguresMeanSomething = false;
#else
inline constexpr bool kMemoryFiguresMeanSomething = true;
#endif

// Sets the peak to what the process holds now; false when the system does not let it.
inline bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The peak since the process began or since the last reset, in KiB; nothing when unknown.
inline std::optional<uint64_t> PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmHWM:"))
            continue;
        std::istringstream value(line.substr(6));
        uint64_t kib = 0;
        if (value >> kib)
            return kib;
    }
    return std::nullopt;
}

// How far the peak rises from the watch's making on.
class PeakWatch {
public:
    PeakWatch() : m_reset(ResetPeakResident()), m_before(PeakResidentKiB()) {}

    // Nothing when the system does not tell.
    std::optional<uint64_t> GrownKiB() const
    {
        const auto now = PeakResidentKiB();
        if (!m_reset || !m_before || !now)
            return std::nullopt;
        return *now - *m_before;
    }

    // Fails the test when the peak rose by `kib` or more, and records the rise as the test's
    // property "peak KiB more"; without meaningful figures, checks nothing.
    void ExpectRiseBelowKiB(uint64_t kib) const
    {
        if (!kMemoryFiguresMeanSomething)
            return;
        const auto grown = GrownKiB();
        ASSERT_TRUE(grown) << "the system does not tell the peak";
        EXPECT_LT(*grown, kib) << "KiB more at the peak";
        ::testing::Test::RecordProperty("peak KiB more", std::to_string(*grown));
    }

private:
    bool m_reset;
    std::optional<uint64_t> m_before;
};

} // namespace testsupport
