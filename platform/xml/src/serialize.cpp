#include "document_p.h"

#include <libxml/xmlsave.h>

#include <stdexcept>

namespace xml::detail {

// Written through a save context with an explicit UTF-8 encoding: the plain dump functions turn
// every character beyond ASCII into a character reference.
std::string Serialize(xmlNodePtr node)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    if (!buffer)
        throw std::bad_alloc();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
    if (!save)
        throw std::bad_alloc();
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string SerializeDocument(xmlDocPtr doc)
{
    std::string text;
    for (xmlNodePtr child = doc->children; child; child = child->next) {
        if (!text.empty())
            text += '\n';
        text += Serialize(child);
    }
    return text;
}

} // namespace xml::detail
