#include "refreshlisting_p.h"

#include "xml/reader.h"

namespace brcLocator {

namespace {

// What a query's unprefixed name selects: the element of that name in no namespace.
bool Is(const xml::ElementStart &element, std::string_view name)
{
    return element.Name() == name && element.NamespaceUri().empty();
}

} // namespace

void RefreshListing::Want(std::string_view installedXml)
{
    Clear();
    std::string error;
    xml::ScanElements(
        installedXml,
        [&](const xml::ElementStart &element) {
            if (Is(element, "a"))
                m_wanted.insert(element.GetAttribute("a_id").value_or(""));
        },
        error);
}

void RefreshListing::Visit(const xml::ElementStart &element)
{
    if (element.Depth() == 2) {
        m_current = nullptr;
        if (!Is(element, "a"))
            return;
        // Equal ids select the first application of them.
        const auto id = element.GetAttribute("a_id");
        if (id && m_wanted.contains(*id)) {
            const auto [at, added] = m_files.try_emplace(*id);
            if (added)
                m_current = &at->second;
        }
        return;
    }
    if (m_current && element.Depth() > 2 && Is(element, "f"))
        m_current->push_back({element.GetAttribute("f_relpath").value_or(""),
                              element.GetAttribute("f_fullpath").value_or(""),
                              element.GetAttribute("f_name").value_or("")});
}

const std::vector<RefreshListing::File> *RefreshListing::Find(const std::string &id) const
{
    const auto found = m_files.find(id);
    return found == m_files.end() ? nullptr : &found->second;
}

void RefreshListing::Clear()
{
    m_wanted = {};
    m_files = {};
    m_current = nullptr;
}

} // namespace brcLocator
