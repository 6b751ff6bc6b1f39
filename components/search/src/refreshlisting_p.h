// What a refresh reads of the application data: the files of the applications installed before,
// taken from the text in the pass that Start makes over it anyway, without a tree of the data.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xml {
class ElementStart;
}

namespace brcLocator {

class RefreshListing {
public:
    // A file of an application as the refresh places it: f_relpath, f_fullpath and f_name, "" for
    // a missing attribute.
    struct File {
        std::string relPath;
        std::string fullPath;
        std::string name;
    };

    // Starts a listing of the applications that the installed data (its text) names: the a_id of
    // each of its a elements, "" for one without. Text that is not well-formed gives the ids read
    // before the fault; the refresh reports such data itself.
    void Want(std::string_view installedXml);

    // Fed every element of the application data in document order: keeps the f elements (".//f")
    // of the first application ("./a" of the document element) of each wanted a_id. An
    // application without a_id is nobody's.
    void Visit(const xml::ElementStart &element);

    // The files of the application whose a_id is `id`, in document order; nullptr when the data
    // hold no such application.
    const std::vector<File> *Find(const std::string &id) const;

    void Clear();

private:
    std::unordered_set<std::string> m_wanted;
    std::unordered_map<std::string, std::vector<File>> m_files; // by a_id
    std::vector<File> *m_current = nullptr; // the application being read, when it is kept
};

} // namespace brcLocator
