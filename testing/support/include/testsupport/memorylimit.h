// A piece of a test run in a child whose address space is bounded (RLIMIT_AS): code that would take
// memory without end fails there (an allocation refused) instead of taking the machine, and the
// deadline of InChildWithin ends one that would take time without end. Under the address sanitizer,
// whose shadow memory needs terabytes of address space, only the deadline holds.
#pragma once

#include "testsupport/inchild.h"
#include "testsupport/peakmemory.h"

#include <sys/resource.h>

#include <functional>
#include <string>

namespace testsupport {

// Runs `body` in a forked child under the limit and returns the text it returned, or why the child
// gave none ("exception: std::bad_alloc", killed by a signal, or not ended within the deadline).
inline std::string WithMemoryLimit(rlim_t bytes, const std::function<std::string()> &body)
{
    const std::optional<std::string> said = InChildWithin([&] {
        if (kMemoryFiguresMeanSomething) {
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("the limit could not be set");
        }
        return body();
    });
    return said ? *said : "the child did not end within the deadline";
}

} // namespace testsupport
