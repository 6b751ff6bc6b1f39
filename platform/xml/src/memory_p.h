// What a document of millions of nodes asks of the allocator: its small pieces are freed so that
// the next allocation does not stop to merge them all, and the pages no tree took are handed back.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace xml::detail {

// A text from this size on gives a tree whose freeing and building are worth the care below.
inline constexpr size_t kLargeText = size_t{8} << 20;

// Frees the document; a large one with the allocator's fast lists off meanwhile, so each piece
// merges with its freed neighbour as it goes rather than all of them at the next large allocation
// (hundreds of milliseconds for a tree of 36 MB of markup).
void FreeDocument(xmlDocPtr doc, bool large);

// Asks for the text's room from this size on to be backed by large pages where the system gives
// them: a converted text is new memory, and touching it a small page at a time costs as much as
// converting it.
void UseLargePages(std::string &text);

// Hands the free pages of the heap back to the system, after a large tree was built where another
// was freed.
void ReturnFreeMemory();

} // namespace xml::detail
