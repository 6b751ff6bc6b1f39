#include "document_p.h"

#include <libxml/xmlsave.h>

#include <stdexcept>

namespace xml::detail {

namespace {

size_t Length(const xmlChar *text) { return text ? static_cast<size_t>(xmlStrlen(text)) : 0; }

// About the length of a subtree's markup, escapes aside: a large document is then written into
// memory taken once, not grown and copied again and again.
size_t EstimatedSize(xmlNodePtr root)
{
    size_t size = 0;
    ForEachInSubtree(root, [&](xmlNodePtr node) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            size += 2 * Length(node->name) + 5;
            break;
        case XML_ATTRIBUTE_NODE:
            size += Length(node->name) + 4;
            if (node->children && !node->children->next)
                size += Length(node->children->content);
            break;
        default:
            size += Length(node->content) + 12;
        }
    });
    return size + size / 16;
}

} // namespace

// Written through a save context with an explicit UTF-8 encoding: the plain dump functions turn
// every character beyond ASCII into a character reference. The saver writes straight into the
// string, so a large document is not held twice on its way out.
std::string Serialize(xmlNodePtr node)
{
    std::string text;
    text.reserve(EstimatedSize(node));
    // No exception may cross the C library: a failed append stops the saver instead.
    const auto write = [](void *context, const char *bytes, int length) noexcept {
        try {
            static_cast<std::string *>(context)->append(bytes, static_cast<size_t>(length));
            return length;
        } catch (...) {
            return -1;
        }
    };
    xmlSaveCtxtPtr save = xmlSaveToIO(write, nullptr, &text, "UTF-8", XML_SAVE_NO_DECL);
    if (!save)
        throw std::bad_alloc();
    const long written = xmlSaveTree(save, node);
    if (xmlSaveClose(save) < 0 || written < 0)
        throw std::bad_alloc();
    return text;
}

std::string SerializeDocument(xmlDocPtr doc)
{
    std::string text;
    for (xmlNodePtr child = doc->children; child; child = child->next) {
        if (text.empty()) {
            text = Serialize(child);
            continue;
        }
        text += '\n';
        text += Serialize(child);
    }
    return text;
}

} // namespace xml::detail
