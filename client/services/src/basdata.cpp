#include "services/basdata.h"

#include "kstData/patches.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "objects_p.h"
#include "services/applicationdata.h"
#include "services/basgeneral.h"
#include "services/bassearch.h"
#include "services/baseventhandler.h"
#include "services/client.h"
#include "services/dates.h"
#include "services/desktop.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basData";

void LoadOrFail(xml::Document &document, std::string_view text, std::string_view what)
{
    if (!document.LoadXml(text))
        throw com::Error(ClientError, com::Source(ProjectTitle, Module, "UpdatePatches"),
                         "Unable to load " + std::string(what) + ": " + document.ParseError());
}

} // namespace

xml::NodeList SelectWhere(const xml::Node &from, std::string_view query,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> equal)
{
    xml::NodeList out;
    for (const xml::Node &node : from.SelectNodes(query)) {
        const bool all = std::all_of(equal.begin(), equal.end(), [&](const auto &pair) {
            return node.GetAttribute(pair.first) == pair.second;
        });
        if (all)
            out.push_back(node);
    }
    return out;
}

void SetAllAttributes(logger::ErrorEntry &errors, std::string_view strQuery, std::string_view strAttribute,
                      std::string_view strValue, xml::Document &objDOM)
{
    logger::Procedure proc(errors, Module, "SetAllAttributes");
    xml::NodeList nodes;
    proc.Run([&] { nodes = detail::RootOf(objDOM).SelectNodes(strQuery); });
    for (xml::Node node : nodes)
        proc.Run([&] { node.SetAttribute(strAttribute, strValue); });
}

void SetAllAttributes(logger::ErrorEntry &errors, const xml::NodeList &nodes, std::string_view strAttribute,
                      std::string_view strValue)
{
    logger::Procedure proc(errors, Module, "SetAllAttributes");
    for (xml::Node node : nodes)
        proc.Run([&] { node.SetAttribute(strAttribute, strValue); });
}

bool CheckDuplicates(Client &client)
{
    ClientProcedure proc(client, Module, "CheckDuplicates");
    xml::NodeList computers;
    proc.Run([&] { computers = detail::RootOf(client.Data().SearchResultsDOM()).SelectNodes(".//c"); });
    for (const xml::Node &computer : computers) {
        std::vector<std::string> ids;
        proc.Run([&] {
            for (const xml::Node &application : computer.SelectNodes(".//a[@a_dupes_q='1']")) {
                const std::string id = application.GetAttribute("a_id").value_or("");
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
        });
        // The computer's applications by identifier, in document order, gathered once: looking
        // through all of them again for each identifier took a time that grew with their square.
        // The identifier is compared, never put into a query. The windows change only flags, so
        // a_dupes_q is read again for each identifier.
        std::unordered_map<std::string, xml::NodeList> byId;
        proc.Run([&] {
            for (const xml::Node &application : computer.SelectNodes(".//a"))
                if (std::optional<std::string> id = application.GetAttribute("a_id"))
                    byId[*id].push_back(application);
        });
        for (const std::string &id : ids) {
            proc.Run([&] {
                xml::NodeList copies;
                for (const xml::Node &application : byId[id])
                    if (application.GetAttribute("a_dupes_q") == "1")
                        copies.push_back(application);
                if (copies.size() > 1)
                    client.dialogs.ShowMultipleChoice(client.Program().MainHandle(), client.Data().SearchResultsDOM(),
                                                      copies);
            });
        }
    }
    return true;
}

bool CheckUpdates(Client &client)
{
    ClientProcedure proc(client, Module, "CheckUpdates");
    xml::NodeList applications;
    proc.Run([&] { applications = detail::RootOf(client.Data().SearchResultsDOM()).SelectNodes(".//a[@a_update_q='1']"); });
    for (const xml::Node &application : applications) {
        proc.Run([&] {
            const std::string version = application.GetAttribute("v_id").value_or("");
            const std::string previous = application.GetAttribute("a_previous_v_id").value_or("");
            // Read again: the window may have cleared the flag on applications still to come.
            const std::string ask = application.GetAttribute("a_update_q").value_or("");
            if (!previous.empty() && previous != version && ask == "1")
                client.dialogs.ShowUpdateApp(client.Program().MainHandle(), client.Data().SearchResultsDOM(),
                                             application);
        });
    }
    return true;
}

int32_t UpdatePatches(Client &client, int16_t intView, const std::function<void()> &betweenRequests, bool *complete)
{
    ClientProcedure proc(client, Module, "UpdatePatches");
    int32_t count = 0;
    bool failed = false;
    // A store's steps stop at its first failure: going on would merge into, or write back, what the
    // user data document held before (the other store's data, or nothing).
    auto refresh = [&](bool drivers) {
        xml::Document &document = client.Data().UserDataDOM();
        // The text the patch data is asked for is the text it is merged into, whatever runs
        // between the requests.
        std::string installed;
        std::string patchData;
        int32_t storeCount = 0;
        const auto step = [&](auto &&statement) {
            const bool ran = proc.Run(statement);
            failed |= !ran;
            return ran;
        };
        if (!step([&] {
                LoadOrFail(document, client.Data().InstalledStore(drivers).ReadData(), "the installed data");
                installed = detail::RootOf(document).Xml();
            }))
            return;
        if (!step([&] { patchData = detail::Soap(client).GetPatchData(installed, 10, betweenRequests); }))
            return;
        if (!step([&] {
                LoadOrFail(document, client.Data().Patches().AddPatches(installed, patchData, true),
                           "the merged patch data");
            }))
            return;
        if (!step([&] { storeCount = client.Data().Patches().CountPatches(detail::RootOf(document).Xml()); }))
            return;
        count += storeCount;
        step([&] { client.Data().InstalledStore(drivers).WriteData(document.Xml()); });
    };
    if (proc.Run([&] { client.Data().UserDataDOM(); })) {
        refresh(false);
        refresh(true);
        proc.Run([&] {
            LoadOrFail(client.Data().UserDataDOM(), client.Data().InstalledStore(intView == DriversView).ReadData(),
                       "the installed data");
        });
    } else {
        failed = true;
    }
    if (complete)
        *complete = !failed;
    return count;
}

std::string LastDatabaseUpdate(Client &client)
{
    std::string result;
    ClientProcedure(client, Module, "LastDatabaseUpdate").Run([&] {
        const xml::Document &data = client.Data().AppDataDOM();
        if (!data.LoadedText())
            detail::RootOf(data); // fails without a document element
        const std::string created = ConvNull(RootAttribute(data, "created"), "");
        if (created.empty()) {
            result = "n/a";
            return;
        }
        const auto date = ParseDate(created);
        // A text that is no date comes back as it is, as formatting it would give it.
        result = date ? FormatDate(*date, BuildDateWorkingFormat()) : created;
    });
    return result;
}

} // namespace Kestrune
