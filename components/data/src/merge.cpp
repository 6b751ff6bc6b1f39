/*
 * Helpers of both merges: the walk over installed applications at the fixed c/m/d/a depth, and the
 * loading of a document and taking of its root. The last two fail with ObjectNotSetError rather
 * than hand on an empty document.
 */
#include "merge_p.h"

#include "errors_p.h"

namespace kstData {

void ForEachInstalledApplication(const xml::Document &installed, const std::function<void(xml::Node &)> &visit)
{
    const xml::Node root = installed.DocumentElement();
    for (const xml::Node &computer : root.SelectNodes(".//c"))
        for (const xml::Node &drive : computer.SelectNodes("./m"))
            for (const xml::Node &folder : drive.SelectNodes("./d"))
                for (xml::Node application : folder.SelectNodes("./a"))
                    visit(application);
}

xml::Document LoadOrFail(std::string_view text)
{
    xml::Document document;
    if (!document.LoadXml(text))
        throw com::Error(ObjectNotSetError, {}, "Object required: the text is no XML document: " + document.ParseError());
    return document;
}

xml::Node RootOf(const xml::Document &document)
{
    xml::Node root = document.DocumentElement();
    if (!root)
        throw com::Error(ObjectNotSetError, {}, "Object required: the document has no root element");
    return root;
}

} // namespace kstData
