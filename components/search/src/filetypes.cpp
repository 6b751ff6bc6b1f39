#include "filetypes_p.h"

#include "eventhandler_p.h"
#include "general_p.h"

#include "files/paths.h"
#include "xml/reader.h"

#include <algorithm>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Search";

} // namespace

std::vector<std::string> SplitList(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    for (size_t start = 0;;) {
        const size_t hit = text.find(delimiter, start);
        if (hit == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, hit - start));
        start = hit + delimiter.size();
    }
}

bool FileTypeList::Prepare(std::string_view listText, std::string_view delimiter, bool automatic,
                           std::string_view appXml, const ElementVisitor &alsoVisit)
{
    m_entries.clear();
    m_all = false;
    Procedure proc(Module, "PrepareFileTypes");
    bool wellFormed = true;
    if (automatic) {
        proc.Run([&] { GetFileTypes(appXml, &wellFormed, alsoVisit); });
        return wellFormed;
    }
    proc.Run([&] {
        for (auto &entry : SplitList(listText, delimiter)) {
            entry = files::FoldCase(entry);
            m_all = m_all || entry == "*";
            m_entries.push_back(std::move(entry));
        }
    });
    if (alsoVisit)
        proc.Run([&] {
            std::string error;
            wellFormed = xml::ScanElements(appXml, alsoVisit, error);
        });
    return wellFormed;
}

int32_t FileTypeList::GetFileTypes(std::string_view appXml, bool *wellFormed, const ElementVisitor &alsoVisit)
{
    int32_t count = 0;
    Procedure(Module, "GetFileTypes").Run([&] {
        std::vector<std::string> found;
        const auto visit = [&](const xml::ElementStart &element) {
            if (alsoVisit)
                alsoVisit(element);
            if (element.Name() != "f")
                return;
            std::string extension = GetFileExtension(element.GetAttribute("f_name").value_or(""));
            if (std::find(found.begin(), found.end(), extension) == found.end())
                found.push_back(std::move(extension));
        };
        std::string error;
        const bool read = xml::ScanElements(appXml, visit, error);
        if (wellFormed)
            *wellFormed = read;
        if (!read)
            return;
        for (auto &extension : found) {
            if (std::find(m_entries.begin(), m_entries.end(), extension) != m_entries.end())
                continue;
            m_all = m_all || extension == "*";
            m_entries.push_back(std::move(extension));
            ++count;
        }
    });
    return count;
}

bool FileTypeList::IncludeFile(std::string_view extension) const
{
    if (m_all)
        return true;
    return std::find(m_entries.begin(), m_entries.end(), extension) != m_entries.end();
}

} // namespace brcLocator
