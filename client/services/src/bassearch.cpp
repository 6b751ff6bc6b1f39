#include "services/bassearch.h"

#include "com/text.h"
#include "display/display.h"
#include "files/paths.h"
#include "kstConfig/settings.h"
#include "objects_p.h"
#include "services/baseventhandler.h"
#include "services/client.h"

#include <filesystem>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basSearch";

// The driver's file as the system folder sees it. A module file on the same drive as the system
// folder is named by its path relative to that folder, so that the joined path reaches the file
// (and its version); elsewhere only its name can be given.
std::string DriverFileFrom(const std::string &systemFolder, const display::Adapter &adapter)
{
    const std::string name = adapter.DriverFileName();
    const auto folder = files::ParsePath(systemFolder);
    if (adapter.moduleFile.empty() || !folder || folder->root != files::ParsedPath::Root::Drive || folder->drive != 'z')
        return name;
    std::filesystem::path linuxFolder = "/";
    for (const auto &part : folder->components)
        linuxFolder /= part;
    std::string relative = std::filesystem::path(adapter.moduleFile).lexically_relative(linuxFolder).string();
    if (relative.empty())
        return name;
    for (char &c : relative)
        if (c == '/')
            c = '\\';
    return relative;
}

} // namespace

bool GetSearchOptions(Client &client, int16_t intView, std::string_view strAppType)
{
    ClientProcedure proc(client, Module, "GetSearchOptions");
    xml::Node root;
    xml::NodeList rows;
    proc.Run([&] { client.Data().SearchOptionsDOM().LoadXml(client.Settings().SearchOptions()); },
             [&] { root = detail::RootOf(client.Data().SearchOptionsDOM()); },
             [&] { rows = root.SelectNodes(".//s"); });
    for (xml::Node row : rows) {
        const auto type = row.GetAttribute("s_a_type");
        if (intView == DriversView)
            proc.Run([&] { row.SetAttribute("s_include", type == "5" || type == "6" ? "1" : "0"); });
        // A row without a type stays: nothing says it is of another type.
        if (!strAppType.empty() && type && *type != strAppType)
            proc.Run([&] { root.RemoveChild(row); });
    }
    return true;
}

bool GetSearchTypes(Client &client, int16_t intView)
{
    GetSearchOptions(client, intView, "");
    ClientProcedure proc(client, Module, "GetSearchTypes");
    xml::Node optionsRoot;
    xml::Node typesRoot;
    xml::NodeList rows;
    proc.Run([&] { optionsRoot = detail::RootOf(client.Data().SearchOptionsDOM()); },
             [&] { client.Data().SearchTypesDOM().LoadXml("<" + optionsRoot.NodeName() + "/>"); },
             [&] { typesRoot = detail::RootOf(client.Data().SearchTypesDOM()); },
             [&] { rows = optionsRoot.SelectNodes(".//s[@s_include='1']"); });
    for (xml::Node row : rows) {
        proc.Run([&] {
            const std::string type = row.GetAttribute("s_a_type").value_or("");
            const std::string name = row.GetAttribute("s_e_name").value_or("");
            // Compared as values: a type text never becomes part of a query.
            for (const xml::Node &known : typesRoot.SelectNodes(".//s"))
                if (known.GetAttribute("s_a_type") == type)
                    return;
            xml::Node searchType = client.Data().SearchTypesDOM().CreateElement("s");
            searchType.SetAttribute("s_a_type", type);
            searchType.SetAttribute("s_a_name", name);
            searchType.SetAttribute("s_processed", "0");
            typesRoot.AppendChild(searchType);
        });
    }
    return true;
}

bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription)
{
    return GetGraphicsDetails(client, strDriverPath, strDescription, display::Environment::FromProcess());
}

bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription,
                        const display::Environment &environment)
{
    // No adapter is the one failure that is not reported: the main window tells the user.
    const auto adapter = display::PrimaryAdapter(environment);
    if (!adapter)
        return false;
    // Both texts or neither: a failed step (the system folder unreadable, say) returns False and
    // leaves the caller's texts as they were.
    ClientProcedure proc(client, Module, "GetGraphicsDetails", ProcedureKind::Quiet);
    std::string description;
    std::string driverPath;
    if (!proc.Run([&] { description = std::string(com::Trim(adapter->description, " ")); },
                  [&] {
                      const std::string folder = client.Program().SystemInformation().SystemFolder();
                      driverPath = folder + std::string(com::Trim(DriverFileFrom(folder, *adapter), " "));
                  }))
        return false;
    strDescription = std::move(description);
    strDriverPath = std::move(driverPath);
    return true;
}

} // namespace Kestrune
