/*
 * Loads and inspects the XML documents the service can hand out in place of its samples.
 * ReadDataFile reads a file whole and checks it is well-formed with a streaming scan that builds
 * no tree. CreatedDate parses only the root's start tag to read one attribute. PatchEntries parses
 * a whole document and groups its `a` elements by application. The functions share no state, so
 * they can be called in any order.
 */
#include "dataset_p.h"

#include "xml/reader.h"
#include "xml/xml.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testserver::detail {

std::string ReadDataFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("The test server cannot read its data file " + file.string());
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Checked in one pass, without a tree: the data may be tens of megabytes.
    std::string error;
    if (!xml::ScanElements(text, [](const xml::ElementStart &) {}, error))
        throw std::runtime_error("The test server's data file " + file.string() + " is not XML: " + error);
    return text;
}

std::string CreatedDate(const std::string &document)
{
    // Only the root's start tag is needed: the rest may be large.
    size_t begin = document.find('<');
    // Skips the XML declaration, comments and doctypes: for `<?xml version="1.0"?><root
    // created="x">` the first `<` is followed by `?`, so the search jumps past the next `>` to the
    // root's `<`.
    while (begin != std::string::npos && begin + 1 < document.size() &&
           (document[begin + 1] == '?' || document[begin + 1] == '!'))
        begin = document.find('<', document.find('>', begin));
    const size_t end = begin == std::string::npos ? begin : document.find('>', begin);
    if (end == std::string::npos)
        return {};
    std::string start = document.substr(begin, end - begin);
    // The tag was cut before its `>`, so `<root created="x"` becomes `<root created="x"/>`, an
    // empty element that parses alone; a tag that already closed itself keeps its one slash.
    if (!start.ends_with("/"))
        start += "/";
    xml::Document root;
    if (!root.LoadXml(start + ">"))
        return {};
    return root.DocumentElement().GetAttribute("created").value_or("");
}

std::map<std::string, std::string> PatchEntries(const std::string &document)
{
    xml::Document entries;
    if (!entries.LoadCompactXml(document))
        throw std::runtime_error("The patch entries are not XML: " + entries.ParseError());
    std::map<std::string, std::string> byApplication;
    // `//a` matches `a` elements at any depth; an entry with no `a_id` is filed under "", and `+=`
    // joins two entries of one application in document order.
    for (const xml::Node &entry : entries.SelectNodes("//a"))
        byApplication[entry.GetAttribute("a_id").value_or("")] += entry.Xml();
    return byApplication;
}

} // namespace testserver::detail
