// The file-type list of a search: which extensions the walk keeps.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class ElementStart;
}

namespace brcLocator {

// Sees every element of a document in one pass over its text (xml::ScanElements).
using ElementVisitor = std::function<void(const xml::ElementStart &)>;

// Splits at every occurrence of `delimiter` (exact match); an empty piece between two delimiters
// or after a final one is an entry of its own. An empty text gives no entry; an empty delimiter
// gives the whole text as the one entry.
std::vector<std::string> SplitList(std::string_view text, std::string_view delimiter);

class FileTypeList {
public:
    // PrepareFileTypes: from the file names of the application data (its text) when `automatic`,
    // else the list text split at the delimiter. Always built anew: a run never inherits an earlier
    // run's list. False when the application data were needed and are not well-formed XML.
    // `alsoVisit`, when given, sees every element of the application data too, in the same pass
    // (in a pass of its own when the list needs none), and the data are then always needed.
    bool Prepare(std::string_view listText, std::string_view delimiter, bool automatic, std::string_view appXml,
                 const ElementVisitor &alsoVisit = {});

    // GetFileTypes: every distinct extension (upper case) of the f_name of every f element, in the
    // order of first appearance; a name without one gives the empty entry. Returns the count, 0
    // for text that is not well-formed XML (whose files then count as none). The text is read in
    // one pass without a tree: only the names are needed.
    int32_t GetFileTypes(std::string_view appXml, bool *wellFormed = nullptr, const ElementVisitor &alsoVisit = {});

    // IncludeFile: `extension` (upper case, as GetFileExtension gives it) is admitted by an entry
    // equal to it or by "*", case aside.
    bool IncludeFile(std::string_view extension) const;

    // "*" is an entry: every file is admitted, whatever its extension.
    bool AdmitsAll() const { return m_all; }

    const std::vector<std::string> &Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries; // upper case
    bool m_all = false;
};

} // namespace brcLocator
