/*
 * Merges patch data into installed-application data and keeps counts and flags of that data.
 * AddPatches strips the links and updates of earlier merges, indexes the patch data by a_id, and
 * appends to each installed application a deep copy's links and fitting updates, each marked with
 * u_status and u_filesize_txt. A damaged application or update is reported into skipped and left
 * out rather than ending the merge. The in-place methods take their root from RootOf, so a
 * document without one raises ObjectNotSetError.
 */
#include "kstData/patches.h"

#include "convert_p.h"
#include "errors_p.h"
#include "merge_p.h"

#include <optional>
#include <set>
#include <unordered_map>

namespace kstData {

namespace {

constexpr std::string_view Module = "Patches";

// "cur" and "any" apply to the installed version.
std::string_view UpdateStatus(int32_t vId, int16_t vSeq, int16_t startSeq, int16_t endSeq)
{
    // An unknown installed version (v_id -1) fits only an update without a start sequence.
    if (vId == -1)
        return startSeq == 0 ? "any" : "x";
    // With a start sequence, it is compared with the installed one: for v_seq 10, start 3 is old,
    // 10 is cur and 12 is new.
    if (startSeq != 0)
        return startSeq < vSeq ? "old" : startSeq == vSeq ? "cur" : "new";
    // Without a start sequence the end sequence decides: for v_seq 10, end 10 is old and end 11 is
    // any.
    return endSeq <= vSeq ? "old" : "any";
}

std::string Attribute(const xml::Node &element, std::string_view name)
{
    std::optional<std::string> value = element.GetAttribute(name);
    if (!value)
        throw com::Error(TypeMismatchError, {},
                         "Invalid use of Null: the attribute " + std::string(name) + " of element "
                             + element.NodeName() + " is missing");
    return std::move(*value);
}

void Report(std::vector<std::string> *skipped, std::string text)
{
    if (skipped)
        skipped->push_back(std::move(text));
}

// The first application element of the patch data for each a_id text, as "//a[@a_id='…']" finds
// it, so that each installed application finds its own in one look rather than one walk of the
// whole patch data.
using PatchIndex = std::unordered_map<std::string, xml::Node>;

PatchIndex IndexPatches(const xml::Document &patches)
{
    PatchIndex index;
    // emplace keeps an existing key, so for a repeated a_id the first entry in document order
    // stays. An entry without a_id is not indexed. Keys are the raw text, so "007" or " 9" never
    // match the lookup.
    for (const xml::Node &application : patches.DocumentElement().SelectNodes("//a")) {
        if (std::optional<std::string> id = application.GetAttribute("a_id"))
            index.emplace(std::move(*id), application);
    }
    return index;
}

// One installed application: its links and those updates that fit it.
void GetPatchData(xml::Node &application, const PatchIndex &patches, bool filterCountry,
                  std::vector<std::string> *skipped)
{
    Guarded(Module, "GetPatchData", [&] {
        // Taken from the raw attribute before any parse, so a report can name an a_id that is not
        // a number.
        const std::string appText = "a_id=\"" + application.GetAttribute("a_id").value_or("") + "\"";
        xml::Node found;
        int32_t vId = 0;
        int16_t vSeq = 0;
        try {
            const int32_t aId = ReadLong(application, "a_id");
            // Looked up by the number written back as text, so an installed a_id of "007" finds
            // the entry "7". With no entry, v_id and v_seq are never read and nothing is reported.
            const auto match = patches.find(std::to_string(aId));
            if (match == patches.end())
                return;
            found = match->second;
            vId = ReadLong(application, "v_id");
            vSeq = ReadInteger(application, "v_seq");
        } catch (const com::Error &e) {
            // One damaged application must not cost every other its patch data.
            Report(skipped, "The installed application " + appText + " gets no patch data: " + e.Description());
            return;
        }

        // A copy, so the patch data stays whole for a second installation of the same application.
        const xml::Node copy = found.CloneNode(true);
        // Every link is appended before any update, whatever their order in the patch data.
        for (const xml::Node &link : copy.SelectNodes("./l"))
            application.AppendChild(link);

        for (xml::Node update : copy.SelectNodes("./u")) {
            try {
                if (filterCountry) {
                    // Missing or empty country attributes read as 0, and u_cid 0 fits every
                    // country. v_cid is read for each update, so one that is not a number reports
                    // them all.
                    const int32_t vCid = ReadLong(application, "v_cid", 0);
                    const int32_t uCid = ReadLong(update, "u_cid", 0);
                    if (uCid != 0 && uCid != vCid)
                        continue;
                }
                // All three reads come before any attribute is set.
                const int16_t startSeq = ReadInteger(update, "u_start_seq");
                const int16_t endSeq = ReadInteger(update, "u_end_seq");
                const std::string size = Attribute(update, "u_filesize");
                update.SetAttribute("u_status", UpdateStatus(vId, vSeq, startSeq, endSeq));
                update.SetAttribute("u_filesize_txt", FormatFilesize(size));
            } catch (const com::Error &e) {
                // One damaged update must not cost every application its patch data.
                Report(skipped, "The update u_id=\"" + update.GetAttribute("u_id").value_or("")
                                    + "\" of the application " + appText + " is left out: " + e.Description());
                continue;
            }
            application.AppendChild(update);
        }
    });
}

} // namespace

std::string Patches::AddPatches(std::string_view matchesXml, std::string_view patchesXml, bool filterCountry,
                                std::vector<std::string> *skipped)
{
    return Guarded(Module, "AddPatches", [&] {
        xml::Document installed;
        if (!installed.LoadXml(matchesXml))
            throw com::Error(DataError, {}, "Unable to load data for installed applications");
        xml::Document patches;
        if (!patches.LoadXml(patchesXml))
            throw com::Error(DataError, {}, "Unable to load data for available patches");

        // Dropping the links and updates of any earlier merge first keeps a second merge from
        // doubling them.
        RemoveLinks(installed);
        RemovePatches(installed);
        const PatchIndex index = IndexPatches(patches);
        ForEachInstalledApplication(installed, [&](xml::Node &application) {
            GetPatchData(application, index, filterCountry, skipped);
        });
        return installed.DocumentElement().Xml();
    });
}

int32_t Patches::RemoveLinks(xml::Document &document)
{
    return Guarded(Module, "RemoveLinks", [&] {
        const xml::Node root = RootOf(document);
        // Counted before the removal. Only links that are direct children of an application are
        // removed, so an update's own links stay.
        const auto count = static_cast<int32_t>(root.CountNodes("//a/l"));
        for (xml::Node &application : root.SelectNodes("//a"))
            for (const xml::Node &link : application.SelectNodes("./l"))
                application.RemoveChild(link);
        return count;
    });
}

int32_t Patches::RemovePatches(xml::Document &document)
{
    return Guarded(Module, "RemovePatches", [&] {
        const xml::Node root = RootOf(document);
        // The count takes every u element in the document; the removal takes only those that are
        // direct children of an application.
        const auto count = static_cast<int32_t>(root.CountNodes("//u"));
        for (xml::Node &application : root.SelectNodes("//a"))
            for (const xml::Node &update : application.SelectNodes("./u"))
                application.RemoveChild(update);
        return count;
    });
}

int32_t Patches::CountPatches(std::string_view patchesXml)
{
    return Guarded(Module, "CountPatches", [&] {
        const xml::Document document = LoadOrFail(patchesXml);
        std::set<std::string> ids;
        // A u_id seen under several managed applications counts once; an update without u_id
        // throws through Attribute.
        for (const xml::Node &update :
             document.DocumentElement().SelectNodes("//a[@a_manage='1']/u[@u_status='any' or @u_status='cur']"))
            ids.insert(Attribute(update, "u_id"));
        return static_cast<int32_t>(ids.size());
    });
}

int32_t Patches::ResetManageFlags(xml::Document &document)
{
    return Guarded(Module, "ResetManageFlags", [&] {
        const xml::NodeList applications = RootOf(document).SelectNodes(".//a");
        for (xml::Node application : applications)
            application.SetAttribute("a_dupes_q", "1");
        return static_cast<int32_t>(applications.size());
    });
}

int32_t Patches::ResetUpdateFlags(xml::Document &document)
{
    return Guarded(Module, "ResetUpdateFlags", [&] {
        xml::Node root = RootOf(document);
        // Set even when no application needs a reset. Only applications whose a_update_q is
        // exactly "0" change and are counted.
        root.SetAttribute("update_q_all", "1");
        const xml::NodeList applications = root.SelectNodes(".//a[@a_update_q='0']");
        for (xml::Node application : applications)
            application.SetAttribute("a_update_q", "1");
        return static_cast<int32_t>(applications.size());
    });
}

} // namespace kstData
