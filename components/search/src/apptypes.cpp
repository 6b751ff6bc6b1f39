/*
 * Builds a list of application type and entry type pairs, either from the included s elements of a
 * search options text or from the distinct a elements of the application data, and tells whether a
 * pair of codes matches any of them. PrepareAppTypes empties the list and picks the source.
 * IncludeApp then only reads the list, where "*" matches any type or entry type.
 */
#include "apptypes_p.h"

#include "eventhandler_p.h"
#include "general_p.h"
#include "numbers_p.h"
#include "xmlwalk_p.h"

#include "files/paths.h"
#include "xml/reader.h"
#include "xml/xml.h"

#include <algorithm>
#include <limits>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";

void Append(std::vector<AppTypeSelection::Pair> &pairs, AppTypeSelection::Pair pair)
{
    // The cap keeps the list at 32767 pairs at most, so the int16_t casts of m_pairs.size() in the
    // readers cannot overflow.
    if (pairs.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        throw com::Error(6, com::Source(ProjectName, Module, "GetAppTypes"), "Too many application types");
    pairs.push_back(std::move(pair));
}

} // namespace

void AppTypeSelection::PrepareAppTypes(const std::string &searchOptions, bool automatic, std::string_view appXml)
{
    // Cleared here because neither reader clears the list: GetAppTypes appends every included s,
    // duplicates too, and GetAllAppTypes skips only pairs already listed.
    m_pairs.clear();
    Procedure(Module, "PrepareAppTypes").Run([&] {
        if (automatic)
            GetAllAppTypes(appXml);
        else
            GetAppTypes(searchOptions);
    });
}

int16_t AppTypeSelection::GetAppTypes(const std::string &searchOptions)
{
    Procedure proc(Module, "GetAppTypes");
    xml::Document options;
    proc.Run([&] { options.LoadXml(searchOptions); });
    xml::NodeList included;
    proc.Run([&] { included = options.SelectNodes(".//s[@s_include='1']"); });
    for (const xml::Node &s : included)
        proc.Run([&] { Append(m_pairs, {AttributeText(s, "s_a_type"), AttributeText(s, "s_e_type")}); });
    return static_cast<int16_t>(m_pairs.size());
}

int16_t AppTypeSelection::GetAllAppTypes(std::string_view appXml)
{
    Procedure proc(Module, "GetAllAppTypes");
    std::string error;
    proc.Run([&] {
        xml::ScanElements(
            appXml,
            [&](const xml::ElementStart &a) {
                if (a.Name() != "a")
                    return;
                proc.Run([&] {
                    Pair pair{a.GetAttribute("a_type").value_or(""), a.GetAttribute("a_e_type").value_or("")};
                    // Duplicates are found by a linear search over the pairs gathered so far,
                    // comparing both texts exactly.
                    if (std::find(m_pairs.begin(), m_pairs.end(), pair) == m_pairs.end())
                        Append(m_pairs, std::move(pair));
                });
            },
            error);
    });
    return static_cast<int16_t>(m_pairs.size());
}

bool AppTypeSelection::IncludeApp(std::string_view type, std::string_view entryType) const
{
    if (type.empty() || !ParseWhole(type) || entryType.empty() || !ParseWhole(entryType))
        return false;
    for (const Pair &pair : m_pairs) {
        const std::string pairType = files::FoldCase(pair.type);
        // A "*" type includes any valid pair outright. Otherwise the type must equal the folded
        // pair type, and the entry type must be "*" or equal. For example, pairs ("5","*") include
        // ("5","12") but not ("6","12").
        if (pairType == "*")
            return true;
        if (pairType == type) {
            const std::string pairEntry = files::FoldCase(pair.entryType);
            if (pairEntry == "*" || pairEntry == entryType)
                return true;
        }
    }
    return false;
}

} // namespace brcLocator
