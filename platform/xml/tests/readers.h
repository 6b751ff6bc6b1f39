// Every way the XML layer reads a document, each reading the element "c" of the same bytes: its
// attribute "a" and its text as "a|text" (the scan sees no text: "a" alone), or "refused: " and why.
// The rows that show all readers read a document alike run it through each.
#pragma once

#include "xml/reader.h"
#include "xml/transform.h"
#include "xml/xml.h"

#include "testsupport/libraryread.h"
#include "testsupport/tempdir.h"

#include <functional>
#include <string>

namespace xmltest {

inline std::string ReadOf(const xml::Document &doc)
{
    const xml::Node c = doc.SelectSingleNode("//c");
    return c ? c.GetAttribute("a").value_or("") + "|" + c.Text() : "no c";
}

inline std::string Refused(const std::string &why) { return "refused: " + why; }

// The library reading the bytes itself, its own detection of their encoding untouched: the element
// "c" under the document element as ReadOf gives it, "refused", or "no c".
inline std::string ReadByTheLibrary(const std::string &bytes)
{
    const testsupport::LibraryDocument doc = testsupport::LibraryRead(bytes);
    if (!doc)
        return "refused";
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    for (const xmlNode *c = root ? root->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, BAD_CAST "c"))
            continue;
        xmlChar *attribute = xmlGetNoNsProp(c, BAD_CAST "a");
        xmlChar *text = xmlNodeGetContent(c);
        std::string read = std::string(attribute ? reinterpret_cast<const char *>(attribute) : "") + "|" +
                           (text ? reinterpret_cast<const char *>(text) : "");
        xmlFree(attribute);
        xmlFree(text);
        return read;
    }
    return "no c";
}

// The verdict alone: "refused", or what was read.
inline std::string Verdict(const std::string &read) { return read.starts_with("refused") ? "refused" : read; }

struct Reader {
    const char *name;
    bool readsText; // else the attribute alone
    std::function<std::string(const std::string &bytes, const testsupport::TempDir &folder)> read;
};

inline const Reader kReaders[] = {
    {"LoadXml", true, [](const std::string &bytes, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadXml(bytes) ? ReadOf(doc) : Refused(doc.ParseError());
     }},
    {"LoadCompactXml", true, [](const std::string &bytes, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadCompactXml(bytes) ? ReadOf(doc) : Refused(doc.ParseError());
     }},
    // The check at the load, then the tree built when it is first looked at.
    {"LoadKeepingText", true, [](const std::string &bytes, const testsupport::TempDir &) {
         xml::Document doc;
         return doc.LoadKeepingText(bytes) ? ReadOf(doc) : Refused(doc.ParseError());
     }},
    // What a holder of the kept text hands on, and a store writes, reads the same again.
    {"LoadXml of the kept text", true, [](const std::string &bytes, const testsupport::TempDir &) {
         xml::Document kept;
         if (!kept.LoadKeepingText(bytes))
             return Refused(kept.ParseError());
         xml::Document again;
         return again.LoadXml(*kept.LoadedText()) ? ReadOf(again) : Refused("again: " + again.ParseError());
     }},
    {"LoadXml of DocumentText", true, [](const std::string &bytes, const testsupport::TempDir &) {
         std::string text;
         std::string error;
         if (!xml::DocumentText(bytes, text, error))
             return Refused(error);
         xml::Document doc;
         return doc.LoadXml(text) ? ReadOf(doc) : Refused(doc.ParseError());
     }},
    {"Load", true, [](const std::string &bytes, const testsupport::TempDir &folder) {
         xml::Document doc;
         return doc.Load(folder.Write("data.xml", bytes)) ? ReadOf(doc) : Refused(doc.ParseError());
     }},
    {"ScanElements", false, [](const std::string &bytes, const testsupport::TempDir &) {
         std::string read = "no c";
         std::string error;
         const bool scanned = xml::ScanElements(
             bytes,
             [&](const xml::ElementStart &start) {
                 if (start.Name() == "c")
                     read = start.GetAttribute("a").value_or("");
             },
             error);
         return scanned ? read : Refused(error);
     }},
    {"ChildElementReader", true, [](const std::string &bytes, const testsupport::TempDir &) {
         xml::ChildElementReader reader(bytes);
         std::string read = "no c";
         for (xml::Document child; reader.Next(child);) {
             if (child.DocumentElement().NodeName() == "c")
                 read = ReadOf(child);
         }
         return reader.ParseError().empty() ? read : Refused(reader.ParseError());
     }},
    {"TransformFile", true, [](const std::string &bytes, const testsupport::TempDir &folder) {
         const std::string sheet = folder.Write(
             "view.xslt", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                          "<xsl:output method=\"text\" encoding=\"UTF-8\"/><xsl:template match=\"/\">"
                          "<xsl:value-of select=\"//c/@a\"/>|<xsl:value-of select=\"//c\"/>"
                          "</xsl:template></xsl:stylesheet>");
         std::string output;
         const std::string error = xml::TransformFile(folder.Write("data.xml", bytes), sheet, [&](std::string_view piece) {
             output += piece;
             return true;
         });
         return error.empty() ? output : Refused(error);
     }},
};

} // namespace xmltest
