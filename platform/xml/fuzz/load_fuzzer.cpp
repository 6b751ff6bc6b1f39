// Any text as a document: it loads or fails with a reason; what loads can be written, read back,
// searched, copied and torn apart without faults.
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    xml::Document doc;
    if (!doc.LoadXml(text)) {
        if (doc.ParseError().empty() || doc.DocumentElement())
            std::abort();
        return 0;
    }
    xml::Document again;
    if (!again.LoadXml(doc.Xml()))
        std::abort(); // our own output must read back

    xml::Document other;
    other.LoadXml("<o/>");
    xml::NodeList all = doc.SelectNodes("//* | //@* | //text()");
    for (const xml::Node &node : all) {
        (void)node.Text();
        (void)node.Xml();
        (void)node.Attributes();
    }
    xml::NodeList elements = doc.SelectNodes("//*");
    if (elements.size() > 1) {
        xml::Node last = elements.back();
        other.DocumentElement().AppendChild(other.ImportNode(last, true));
        last.ParentNode().RemoveChild(last);
    }
    if (xml::Node root = doc.DocumentElement()) {
        xml::Node clone = root.CloneNode(true);
        other.DocumentElement().AppendChild(root); // the whole tree moves away
        doc.SetDocumentElement(clone);
    }
    (void)other.Xml();
    (void)doc.Xml();
    return 0;
}
