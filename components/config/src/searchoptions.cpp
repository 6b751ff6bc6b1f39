/*
 * Builds the search options document: an empty kst_searchoptions root gets one "s" element per row
 * of kRows, in order. Each element carries the row's type and name attributes, its own include
 * flag, the shared progress-bar and message flags, and s_processed "0". Flags are written as "1"
 * or "0", and failures are raised with SearchBuildOptions as the procedure.
 */
#include "kstConfig/settings.h"

#include "errors_p.h"

#include "xml/xml.h"

namespace kstConfig {

namespace {

struct Row {
    const char *aType;
    const char *aName;
    const char *eType;
    const char *eName;
};

// Row order must match the include array below: the first row, full games, is always included, and
// the others follow includeDemos, includeDrivers and includeDirectX.
constexpr Row kRows[] = {
    {"2", "Games", "1", "Game"},
    {"2", "Games", "2", "Game Demo"},
    {"5", "Graphics Drivers", "1", "Graphics Driver"},
    {"6", "Windows APIs", "1", "DirectX API"},
};

const char *Flag(bool value) { return value ? "1" : "0"; }

} // namespace

std::string Settings::SearchBuildOptions(bool searchProgressBar, bool searchMessage, bool includeDemos,
                                         bool includeDrivers, bool includeDirectX) const
{
    return detail::Guard("SearchBuildOptions", [&] {
        const bool include[] = {true, includeDemos, includeDrivers, includeDirectX}; // full games always
        xml::Document document;
        if (!document.LoadXml("<kst_searchoptions/>")) detail::Raise(com::UnspecifiedError, document.ParseError());
        xml::Node root = document.DocumentElement();
        for (size_t i = 0; i < std::size(kRows); ++i) {
            xml::Node row = document.CreateElement("s");
            row.SetAttribute("s_a_type", kRows[i].aType);
            row.SetAttribute("s_a_name", kRows[i].aName);
            row.SetAttribute("s_e_type", kRows[i].eType);
            row.SetAttribute("s_e_name", kRows[i].eName);
            row.SetAttribute("s_include", Flag(include[i]));
            row.SetAttribute("s_progress_bar", Flag(searchProgressBar));
            row.SetAttribute("s_message", Flag(searchMessage));
            row.SetAttribute("s_processed", "0");
            root.AppendChild(row);
        }
        return document.Xml();
    });
}

} // namespace kstConfig
