// Reading XML text and files into libxml2 documents, safely: no network, no document type
// declaration (so no entity is ever declared, read or expanded), no element with more attributes
// than the layer's bound, the library's own bounds on depth and on the size of a text or name kept,
// errors collected instead of printed. Text and files are read as the library reads a document's
// bytes (decode_p.h).
#pragma once

#include "markup_p.h"

#include "xml/xml.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace xml::detail {

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct ParseResult {
    DocPtr doc;               // null on failure
    std::string error;        // empty on success
    bool large = false;       // from a text of kLargeText or more (memory_p.h)
    bool unreadable = false;  // the file could not be read at all
};

// What every parse of ours keeps in its parser's _private (or a struct that begins with it): the
// first error, as ParseError() words it.
struct ParseState {
    std::string error;
};

// The parser's internalSubset handler for every parse of ours. A document type declaration is
// refused where the parser meets it, before its internal subset is read: an entity declared there
// could expand without bound (in the parse, or later in every read of a node), and nothing we read
// needs one. The parse stops, not well-formed, and the state's error says why.
void RefuseDocumentType(void *parser, const xmlChar *name, const xmlChar *externalId, const xmlChar *systemId);

// The parser's own verdict: empty when it took the text, else why not.
std::string ParserVerdict(bool taken, const std::string &error);

// Text in memory handed to the parser a piece at a time, as from a file: handed the whole text at
// once, the parser would first copy all of it, and a large text would be held twice.
struct TextSource {
    std::string_view rest;
    static int Read(void *context, char *buffer, int length); // an xmlInputReadCallback
};

// A document file is read as every file the programs read: only the regular file at its name,
// never through a link there, without waiting on it (a named pipe), and no more than this.
inline constexpr uint64_t kMaxFileBytes = kMaxTextBytes;

// A document file opened as above, handed to the parser a piece at a time up to the bound: first
// what was read of it already (`head`), then the rest. Measured: its markup is counted as it is
// handed on, and past the bound on attributes the text ends there for the parser (`refusal` says
// why).
struct FileSource {
    int fd = -1;
    uint64_t left = kMaxFileBytes;
    std::string_view head;
    bool measured = false;
    MarkupMeter meter;
    std::string refusal;
    static int Read(void *context, char *buffer, int length); // an xmlInputReadCallback
};

// Text in memory, read as a document's bytes are (decode_p.h). Compact: see
// Document::LoadCompactXml.
ParseResult ParseText(std::string_view text, bool compact = false);
// A file, read the same way; its path is the base for relative references (style sheets including
// others).
ParseResult ParseFile(const std::string &path);
// The same for a style sheet that the processor takes over: its names and texts in a dictionary.
ParseResult ParseStyleSheetFile(const std::string &path);
// A large data file, compact; text that the parser takes as it stands (UTF-8) is read in pieces as
// it is parsed, with no copy of the whole.
ParseResult ParseLargeFile(const std::string &path);
// A document the style sheet processor loads (an included sheet, a document() it reads), as its
// own loader does, names in `dict` when given, but under the rules above. Null when it does not load.
xmlDocPtr ParseForProcessor(const char *uri, xmlDictPtr dict, int options);
xmlDocPtr NewEmptyDocument();
// Keeps the first error of a parse in `first`, as ParseError() words it ("line L, column C: …");
// warnings and later errors are passed over.
void KeepFirstError(std::string &first, const xmlError *error);

} // namespace xml::detail
