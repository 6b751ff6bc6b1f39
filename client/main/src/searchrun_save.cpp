// The end of a search run: each filed type's results merged with the server's patch data (and
// ratings for graphics drivers), stored in its store, counted and told to the user.
#include "main/searchrun.h"

#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/programhost.h"

#include "kiterrorentry_p.h"
#include "main/screens.h"
#include "main/searchrunhost.h"

#include "services/bassearch.h"
#include "services/client.h"
#include "services/datastores.h"
#include "session/serversession.h"

#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "xml/xml.h"

namespace Kestrune {

namespace {

using logger::Procedure;

std::string Attribute(const xml::Node &node, std::string_view name)
{
    return node ? node.GetAttribute(name).value_or("") : "";
}

void YieldBetweenRequests() { loop::ProcessPending(); }

xml::Node FirstElementChild(const xml::Node &node)
{
    for (xml::Node child = node.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element)
            return child;
    return {};
}

} // namespace

void SearchRun::ShowRunView()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "SaveResults");
    const bool drivers = m_state.intView == ScreenDriversView;
    kstData::Store &store = drivers ? m_objects.data.DriverDataStore() : m_objects.data.GameDataStore();
    proc.Run([&] { m_objects.data.UserDataDOM().LoadXml(store.ReadData()); },
             [&] { m_screens.LoadBrowser(store.DataFile(), drivers ? ScreenDriversView : ScreenGamesView, false); });
}

// The search screen as it was at the end of the type's compare: its summary is not shown beside two
// empty lists.
void SearchRun::ShowTypeResults(const std::string &type)
{
    const auto shown = m_run.shown.find(type);
    if (shown == m_run.shown.end())
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "ShowTypeResults");
    const RunState::TypeShown &lists = shown->second;
    proc.Run([&] { m_view.SetCaption("lblCompareType", lists.compareType); },
             [&] { m_view.SetCaption("lblResultsType", lists.resultsType); },
             [&] { m_view.ClearList("lstCompareList"); }, [&] { m_view.ClearList("lstSearchResults"); });
    for (const std::string &name : lists.compared)
        proc.Run([&] { m_view.AddItem("lstCompareList", name); });
    for (const std::string &name : lists.found)
        proc.Run([&] { m_view.AddItem("lstSearchResults", name); });
    proc.Run([&] { m_view.SetCaption("lblSearchingCount", std::to_string(lists.compared.size())); },
             [&] { m_view.SetCaption("lblFoundCount", std::to_string(lists.found.size())); });
}

void SearchRun::SaveResults()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "SaveResults");

    xml::Document working;
    proc.Run([&] { m_view.SetMousePointer(PointerHourglass); }, [&] { ResetSearch(); },
             [&] { loop::ProcessPending(); });

    xml::NodeList processed;
    proc.Run([&] {
        processed = m_objects.data.SearchResultsDOM().DocumentElement().SelectNodes(".//s[@s_processed='1']");
    });
    for (const xml::Node &s : processed)
        if (!SaveType(proc, s, working))
            return;
    EndSave(proc);
}

bool SearchRun::SaveType(Procedure &proc, const xml::Node &s, xml::Document &working)
{
    SavedType saved;
    saved.s = s;
    proc.Run([&] { saved.data = FirstElementChild(s); },
             [&] { saved.data.SetAttribute("skin_id", m_objects.settings.InterfaceSkinID()); });
    saved.type = Attribute(s, "s_a_type");
    saved.name = Attribute(s, "s_a_name");
    proc.Run([&] { m_view.SetCaption("lblSearchStatus", "Retrieving " + saved.name + " patch information..."); },
             [&] { loop::ProcessPending(); });
    proc.Run([&] { saved.managed = int32_t(saved.data.CountNodes(".//a[@a_manage='1']")); });
    MergePatches(proc, saved, working);
    // Only data merged with the server's patches is stored: a failed request keeps the store.
    if (saved.merged && !StoreType(proc, saved))
        return false;
    TellType(proc, saved);
    return true;
}

void SearchRun::MergePatches(Procedure &proc, SavedType &saved, xml::Document &working)
{
    proc.Run([&] {
        // The window's messages run between the requests: the type's data is taken once, so
        // whatever they do, the patch data is merged into the data it was asked for.
        const std::string installed = saved.data.Xml();
        const std::string patches = m_objects.session.Soap().GetPatchData(installed, 10, YieldBetweenRequests);
        const std::string text = m_objects.data.Patches().AddPatches(installed, patches, true);
        if (!working.LoadXml(text))
            throw com::Error(ClientError, "Kestrune Client.frmMain.SaveResults",
                             "Unable to load data for installed applications");
        saved.data = working.DocumentElement();
        saved.merged = true;
    });
    // The games' data is stored as it was counted: written out once.
    if (saved.merged)
        proc.Run([&] { saved.counted = saved.data.Xml(); },
                 [&] { saved.patchCount = m_objects.data.Patches().CountPatches(saved.counted); });
}

bool SearchRun::StoreType(Procedure &proc, SavedType &saved)
{
    if (saved.type == "2")
        proc.Run([&] {
            m_objects.data.GameDataStore().WriteData(saved.counted.empty() ? saved.data.Xml() : saved.counted);
        });
    else if (saved.type == "5")
        return StoreGraphicsDrivers(proc, saved);
    else if (saved.type == "6")
        proc.Run([&] { StoreWindowsApi(saved); });
    return true;
}

bool SearchRun::StoreGraphicsDrivers(Procedure &proc, SavedType &saved)
{
    std::string driverPath, description;
    bool adapter = false;
    proc.Run([&] { adapter = m_host.GetGraphicsDetails(driverPath, description); });
    if (!adapter) {
        // Without the adapter the driver data cannot be rated: the saving stops here, before a
        // later type writes into the driver store, and the window waits for Cancel.
        proc.Run([&] {
            m_host.ShowGeneric("Your PC does not have a graphics adapter with a driver installed", false);
        });
        return false;
    }
    proc.Run(
        [&] {
            const std::string ratings =
                m_objects.session.Soap().GetRatingData(saved.data.Xml(), 10, YieldBetweenRequests);
            m_objects.data.Ratings().AddRatings(saved.data, ratings);
        },
        [&] { saved.data.SetAttribute("graphics_card", description); },
        [&] { m_objects.data.DriverDataStore().WriteData(saved.data.Xml()); });
    return true;
}

// The type's first application joins the stored driver data in its first folder; stored data
// without a folder is replaced by the type's.
void SearchRun::StoreWindowsApi(const SavedType &saved)
{
    const xml::Node application = saved.data.SelectSingleNode(".//a");
    if (!application)
        return;
    xml::Document &user = m_objects.data.UserDataDOM();
    user.LoadXml(m_objects.data.DriverDataStore().ReadData());
    xml::Node folder = user.DocumentElement() ? user.DocumentElement().SelectSingleNode(".//d") : xml::Node();
    if (folder) {
        folder.AppendChild(application);
        m_objects.data.DriverDataStore().WriteData(user.DocumentElement().Xml());
    } else {
        m_objects.data.DriverDataStore().WriteData(saved.data.Xml());
    }
}

void SearchRun::TellType(Procedure &proc, const SavedType &saved)
{
    std::string name = saved.name;
    std::string verb = "was", those = "this", patchWord = "patch", is = "is";
    if (saved.managed != 1) {
        verb = "were";
        those = "these";
        name += "s";
    }
    if (saved.patchCount != 1) {
        patchWord = "patches";
        is = "are";
    }
    proc.Run([&] {
        m_view.SetCaption("lblSearchStatus", saved.merged ? std::to_string(saved.patchCount) + " " + name + " " +
                                                                patchWord + " available"
                                                          : "Unable to retrieve " + name + " patch information");
    });

    bool message = false;
    proc.Run([&] { m_host.GetSearchOptions(m_state.intView, saved.type); },
             [&] {
                 message = Attribute(FirstElementChild(m_objects.data.SearchOptionsDOM().DocumentElement()),
                                     "s_message") == "1";
             });
    if (!message)
        return;
    const std::string one =
        "There " + verb + " " + std::to_string(saved.managed) + " " + name + " found in this search";
    const std::string two = "There " + is + " " + std::to_string(saved.patchCount) + " " + patchWord +
                            " available for " + those + " " + name;
    proc.Run([&] {
        xml::Document &results = m_objects.data.SearchResultsDOM();
        xml::Node s = saved.s;
        xml::Node matches = s.AppendChild(results.CreateElement("matches"));
        matches.SetAttribute("count", std::to_string(saved.managed));
        matches.AppendChild(results.CreateCDataSection(one));
        if (!saved.merged)
            return;
        xml::Node updates = s.AppendChild(results.CreateElement("updates"));
        updates.SetAttribute("count", std::to_string(saved.patchCount));
        updates.AppendChild(results.CreateCDataSection(two));
    });
    std::string text = one;
    if (!saved.merged)
        text += "\r\n\r\nThe patch data could not be fetched from the server: the " + name +
                " you had stored are unchanged";
    else if (saved.managed > 0)
        text += "\r\n\r\n" + two;
    proc.Run([&] { ShowTypeResults(saved.type); },
             [&] {
                 if (m_view.WindowVisible())
                     m_host.ShowGeneric(text, false);
             });
}

void SearchRun::EndSave(Procedure &proc)
{
    proc.Run([&] { m_view.SetVisible("butCancel", false); }, [&] { ShowRunView(); },
             [&] {
                 if (m_state.fAutomatedRun && !m_view.WindowVisible() && m_screens.InTray())
                     m_host.UserLogout();
             },
             [&] { m_state.fBusy = false; });
}

} // namespace Kestrune
