// A piece of a test run in a child whose address space is bounded (RLIMIT_AS): code that would take
// memory without end fails there (an allocation refused) instead of taking the machine, the
// deadline of InChildWithin ends code that would take time without end, and the child tells how far
// its peak rose, so that a test sees the memory taken even when the code ended well at the bound.
// Under the address sanitizer, whose shadow memory needs terabytes of address space, only the
// deadline holds and no rise is told.
#pragma once

#include "testsupport/inchild.h"
#include "testsupport/peakmemory.h"

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

struct BoundedRun {
    std::string said;                 // what the body returned, or why the child gave nothing
    std::optional<uint64_t> grownKiB; // how far the child's peak rose while the body ran
};

inline BoundedRun WithMemoryLimit(rlim_t bytes, const std::function<std::string()> &body)
{
    const std::optional<std::string> said = InChildWithin([&] {
        if (kMemoryFiguresMeanSomething) {
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("the limit could not be set");
        }
        const PeakWatch peak;
        std::string text = detail::Said(body);
        const std::optional<uint64_t> grown = kMemoryFiguresMeanSomething ? peak.GrownKiB() : std::nullopt;
        // The rise goes last, on a line of its own.
        return text + "\n" + (grown ? std::to_string(*grown) : std::string("-"));
    });
    if (!said)
        return {"the child did not end within the deadline", std::nullopt};
    const size_t line = said->rfind('\n');
    if (line == std::string::npos)
        return {*said, std::nullopt};
    BoundedRun run{said->substr(0, line), std::nullopt};
    const std::string grown = said->substr(line + 1);
    if (grown != "-")
        run.grownKiB = std::stoull(grown);
    return run;
}

// Fails the test when the child's peak rose by `kib` or more; checks nothing where no rise is told.
inline void ExpectGrownBelowKiB(const BoundedRun &run, uint64_t kib)
{
    if (run.grownKiB) {
        EXPECT_LT(*run.grownKiB, kib) << "KiB more at the peak; said: " << run.said.substr(0, 300);
    }
}

} // namespace testsupport
