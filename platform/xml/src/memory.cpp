#include "memory_p.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>

#include <cstdint>

namespace xml::detail {

void FreeDocument(xmlDocPtr doc, bool large)
{
#ifdef __GLIBC__
    if (large) {
        // The allocator's own default (64 * sizeof(size_t) / 4) comes back after.
        mallopt(M_MXFAST, 0);
        xmlFreeDoc(doc);
        mallopt(M_MXFAST, 64 * static_cast<int>(sizeof(size_t)) / 4);
        return;
    }
#endif
    xmlFreeDoc(doc);
}

void UseLargePages(std::string &text)
{
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    if (text.capacity() < kLargeText)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = (start + text.capacity()) & ~(kLargePage - 1);
    // Only advice: where it is not taken the pages are small, as before.
    if (from < to)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace xml::detail
