#include "memory_p.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace xml::detail
