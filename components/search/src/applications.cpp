/*
 * Reads application data text in one streaming pass and, for each child of the document element,
 * builds a flat Application that is handed to a callback and then cleared for the next one.
 * Elements are stored in document order with the index one past their last descendant, so subtrees
 * are index ranges. Names and attribute values are appended to two shared strings and referenced
 * by offset and length. A callback that returns false ends the scan early by throwing a private
 * marker type that Read catches.
 */
#include "applications_p.h"

#include "xml/reader.h"

#include <array>

namespace brcLocator {

namespace {

constexpr std::array<std::string_view, 6> ApplicationAttributes = {"a_id",     "a_name",   "a_cat",
                                                                   "a_type",   "a_e_type", "a_parent"};
constexpr std::array<std::string_view, 4> VersionAttributes = {"v_id", "v_name", "v_seq", "v_cid"};
constexpr std::array<std::string_view, 5> FileAttributes = {"f_id", "f_name", "f_relpath", "f_fullpath", "f_weight"};
constexpr std::array<std::string_view, 3> PropertyAttributes = {"p_type", "p_weight", "p_value"};

// Thrown only by handOut and caught only in Read, it unwinds the scan when the callback asks to
// stop.
struct Stop {};

} // namespace

std::string_view Application::Attribute(Index element, std::string_view name) const
{
    const Element &e = m_elements[element];
    // Linear search over the element's own attribute range, which holds at most six entries.
    for (uint32_t i = e.firstAttribute; i < e.firstAttribute + e.attributeCount; ++i)
        if (m_attributes[i].name == name)
            return {m_values.data() + m_attributes[i].offset, m_attributes[i].length};
    return {};
}

std::vector<Application::Index> Application::Descendants(Index element, std::string_view name) const
{
    std::vector<Index> out;
    // Every index inside the element's range lies in its subtree.
    for (Index i = element + 1; i < m_elements[element].end; ++i)
        if (Name(m_elements[i]) == name)
            out.push_back(i);
    return out;
}

std::vector<Application::Index> Application::Children(Index element, std::string_view name) const
{
    std::vector<Index> out;
    // Jumping to each child's end skips its subtree; for an application v(1){f(2), f(3)}, v(4),
    // the loop visits 1, then 4, then stops at 5.
    for (Index i = element + 1; i < m_elements[element].end; i = m_elements[i].end)
        if (Name(m_elements[i]) == name)
            out.push_back(i);
    return out;
}

void Application::Clear()
{
    m_elements.clear();
    m_attributes.clear();
    m_names.clear();
    m_values.clear();
}

bool ApplicationReader::Read(std::string_view text, const std::function<bool(const Application &)> &each,
                             std::string &error)
{
    Application &app = m_application;
    app.Clear();
    std::vector<Application::Index> open; // the elements not ended yet, the application first
    // Pops the open elements deeper than keep, giving each the current element count as its end,
    // one past everything pushed below it.
    const auto close = [&](size_t keep) {
        while (open.size() > keep) {
            app.m_elements[open.back()].end = static_cast<Application::Index>(app.m_elements.size());
            open.pop_back();
        }
    };
    const auto handOut = [&] {
        close(0);
        // Empty before the first application arrives and at the end of data that holds none, so
        // the callback is not called then.
        if (app.m_elements.empty())
            return;
        const bool more = each(app);
        app.Clear();
        if (!more)
            throw Stop{};
    };
    const auto keep = [&](const xml::ElementStart &start, const auto &names) {
        for (const std::string_view name : names)
            if (const auto value = start.GetAttribute(name)) {
                app.m_attributes.push_back({name, static_cast<uint32_t>(app.m_values.size()),
                                            static_cast<uint32_t>(value->size())});
                app.m_values += *value;
                ++app.m_elements.back().attributeCount;
            }
    };
    const auto visit = [&](const xml::ElementStart &start) {
        const int depth = start.Depth();
        // The document element and any depth below 2 are not part of an application.
        if (depth < 2)
            return;
        if (depth == 2)
            handOut();
        // A depth-d element has d-2 ancestors inside the application, so the deeper open elements,
        // including earlier siblings, are ended here.
        close(static_cast<size_t>(depth - 2));
        Application::Element element;
        element.nameOffset = static_cast<uint32_t>(app.m_names.size());
        element.nameLength = static_cast<uint32_t>(start.Name().size());
        // The application's own element gets parent 0, which is also its own index.
        element.parent = open.empty() ? 0 : open.back();
        element.firstAttribute = static_cast<uint32_t>(app.m_attributes.size());
        app.m_names += start.Name();
        open.push_back(static_cast<Application::Index>(app.m_elements.size()));
        app.m_elements.push_back(element);
        if (depth == 2)
            keep(start, ApplicationAttributes);
        const std::string_view name = start.Name();
        if (name == "v")
            keep(start, VersionAttributes);
        else if (name == "f")
            keep(start, FileAttributes);
        else if (name == "p")
            keep(start, PropertyAttributes);
    };
    try {
        // On a scan error the application in hand is not handed out.
        if (!xml::ScanElements(text, visit, error))
            return false;
        handOut();
    } catch (const Stop &) {
    }
    return true;
}

} // namespace brcLocator
