/*
 * Narrows the candidate versions (v children) of one installation element by measures read from
 * each candidate: v_weight, f_max, f_act, v_act and v_max. Each removal rule computes its bound
 * once over all candidates. RemoveWhere then removes every candidate the bound rejects and returns
 * how many went. FilterVersions sets a_manage, applies the rules chosen by the option bits in a
 * fixed order, and copies the survivor's identity, or a placeholder label, onto the installation.
 */
#include "basfilter_p.h"

#include "eventhandler_p.h"
#include "numbers_p.h"
#include "xmlwalk_p.h"

#include "brcLocator/filter.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "basFilter";

// A measure of one candidate; reported and 0 when it cannot be read.
int32_t ReadMeasure(const xml::Node &candidate, std::string_view name, std::string_view procedure)
{
    // The value is assigned only after a successful read, so a step that throws leaves 0 in it.
    int32_t value = 0;
    Procedure(Module, procedure).Run([&] {
        value = ReadLong(AttributeText(candidate, name), name, com::Source(ProjectName, Module, procedure));
    });
    return value;
}

double ReadWeight(const xml::Node &candidate, std::string_view procedure)
{
    double value = 0;
    Procedure(Module, procedure).Run([&] {
        const std::string text = AttributeText(candidate, "v_weight");
        const auto weight = ParseDecimal(text);
        // ParseDecimal gives an empty result for text that is not a number, which is raised as
        // error 13.
        if (!weight)
            throw com::Error(13, com::Source(ProjectName, Module, procedure), "v_weight '" + text + "' is not a number");
        value = *weight;
    });
    return value;
}

int32_t MissingFiles(const xml::Node &candidate, std::string_view procedure)
{
    // Both measures are read on every call, so an unreadable one is reported once per pass. A
    // negative result means f_act exceeds f_max.
    return ReadMeasure(candidate, "f_max", procedure) - ReadMeasure(candidate, "f_act", procedure);
}

bool FullyMatched(const xml::Node &candidate, std::string_view procedure)
{
    return ReadMeasure(candidate, "v_act", procedure) == ReadMeasure(candidate, "v_max", procedure);
}

// The number of candidates; an installation with more than a 16-bit count is reported and counts
// as having none, so that the rules leave it alone.
int16_t CountCandidates(const xml::Node &application, std::string_view procedure)
{
    const size_t count = ChildElements(application, "v").size();
    if (count > INT16_MAX) {
        // The error is raised inside Run only to report it. The function still returns 0, so the
        // removal rules, which need two candidates, change nothing.
        Procedure(Module, procedure).Run([&] {
            throw com::Error(6, com::Source(ProjectName, Module, procedure), "Too many candidate versions");
        });
        return 0;
    }
    return static_cast<int16_t>(count);
}

// The frame of the removal rules: `removed` tells, from the bound computed once before, whether a
// candidate goes.
int16_t RemoveWhere(xml::Node application, std::string_view procedure,
                    const std::function<bool(const xml::Node &)> &removed)
{
    const int16_t count = CountCandidates(application, procedure);
    if (count < 2)
        return -1;
    Procedure proc(Module, procedure);
    // ChildElements gives the candidates as they stood before the loop, so removing one does not
    // disturb the walk.
    for (const xml::Node &candidate : ChildElements(application, "v"))
        if (removed(candidate))
            proc.Run([&] { application.RemoveChild(candidate); });
    // The number removed is the count before minus the count after: 5 candidates with 2 left gives
    // 3.
    return static_cast<int16_t>(count - static_cast<int16_t>(ChildElements(application, "v").size()));
}

void Relabel(xml::Node candidate, std::string_view name)
{
    candidate.SetAttribute("v_id", "-1");
    candidate.SetAttribute("v_name", name);
    candidate.SetAttribute("v_seq", "-1");
}

} // namespace

double GetBestWeight(const xml::Node &application)
{
    double best = 0;
    for (const xml::Node &candidate : ChildElements(application, "v"))
        best = std::max(best, ReadWeight(candidate, "GetBestWeight"));
    return best;
}

int32_t GetMaxFileDiff(const xml::Node &application)
{
    int32_t most = 0;
    for (const xml::Node &candidate : ChildElements(application, "v"))
        most = std::max(most, MissingFiles(candidate, "GetMaxFileDiff"));
    return most;
}

int32_t GetBestFileDiff(const xml::Node &application)
{
    // The start is the largest difference, which no candidate's difference is above, so the
    // minimum comes out exact. Differences 4, 1, 3 start at 4 and end at 1. No candidates give 0.
    int32_t fewest = GetMaxFileDiff(application);
    for (const xml::Node &candidate : ChildElements(application, "v"))
        fewest = std::min(fewest, MissingFiles(candidate, "GetBestFileDiff"));
    return fewest;
}

int32_t GetBestFileCount(const xml::Node &application)
{
    int32_t most = 0;
    for (const xml::Node &candidate : ChildElements(application, "v"))
        most = std::max(most, ReadMeasure(candidate, "f_max", "GetBestFileCount"));
    return most;
}

int16_t RemoveLowestVersionWeights(xml::Node application)
{
    // Checked before the bound is computed, so one or no candidate reads no weights.
    if (CountCandidates(application, "RemoveLowestVersionWeights") < 2)
        return -1;
    // The tolerance keeps weights that differ from the best only by rounding. With a best of 7.5
    // the bound is 7.49999, so 7.499995 stays and 7.4 goes.
    const double bound = GetBestWeight(application) - 0.00001;
    return RemoveWhere(application, "RemoveLowestVersionWeights", [&](const xml::Node &candidate) {
        return bound > ReadWeight(candidate, "RemoveLowestVersionWeights");
    });
}

int16_t RemoveHighestMissingFiles(xml::Node application)
{
    if (CountCandidates(application, "RemoveHighestMissingFiles") < 2)
        return -1;
    // Candidates missing more files than the fewest missing go: differences 0, 2, 0 remove the
    // middle one.
    const int32_t bound = GetBestFileDiff(application);
    return RemoveWhere(application, "RemoveHighestMissingFiles", [&](const xml::Node &candidate) {
        return MissingFiles(candidate, "RemoveHighestMissingFiles") > bound;
    });
}

int16_t RemoveLowestFileCount(xml::Node application)
{
    if (CountCandidates(application, "RemoveLowestFileCount") < 2)
        return -1;
    // Only candidates with the highest f_max stay: f_max 10, 8, 10 removes the 8.
    const int32_t bound = GetBestFileCount(application);
    return RemoveWhere(application, "RemoveLowestFileCount", [&](const xml::Node &candidate) {
        return ReadMeasure(candidate, "f_max", "RemoveLowestFileCount") < bound;
    });
}

int16_t RemoveDuplicateMatches(xml::Node application)
{
    constexpr std::string_view procedure = "RemoveDuplicateMatches";
    const int16_t count = CountCandidates(application, procedure);
    if (count < 2)
        return -1;
    Procedure proc(Module, procedure);
    xml::Node first = ChildElements(application, "v").front();
    // Read first to choose the label: v_act equal to v_max gives "Multiple Matches".
    const bool full = FullyMatched(first, procedure);
    // The former v_id goes into v_guess before Relabel overwrites v_id with "-1".
    proc.Run([&] { first.SetAttribute("v_guess", AttributeText(first, "v_id")); },
             [&] { Relabel(first, full ? "Multiple Matches" : "Unknown Version"); });
    // Every candidate whose v_id is not "-1" goes. After the relabel that is every candidate but
    // the first, unless another already carried "-1".
    for (const xml::Node &candidate : ChildElements(application, "v"))
        if (AttributeText(candidate, "v_id") != "-1")
            proc.Run([&] { application.RemoveChild(candidate); });
    return static_cast<int16_t>(count - static_cast<int16_t>(ChildElements(application, "v").size()));
}

int16_t FlagAsUnknown(xml::Node application)
{
    constexpr std::string_view procedure = "FlagAsUnknown";
    const int16_t count = CountCandidates(application, procedure);
    Procedure proc(Module, procedure);
    for (xml::Node candidate : ChildElements(application, "v")) {
        if (FullyMatched(candidate, procedure))
            continue;
        proc.Run([&] {
            const std::string id = AttributeText(candidate, "v_id");
            // A candidate that is already relabelled keeps its earlier v_guess instead of getting
            // "-1". This is the case for the candidate RemoveDuplicateMatches kept.
            if (id != "-1")
                candidate.SetAttribute("v_guess", id);
            Relabel(candidate, "Unknown Version");
        });
    }
    return count;
}

int16_t FlagAsUnmanaged(xml::Node application)
{
    constexpr std::string_view procedure = "FlagAsUnmanaged";
    const int16_t count = CountCandidates(application, procedure);
    for (const xml::Node &candidate : ChildElements(application, "v"))
        if (ReadMeasure(candidate, "f_max", procedure) != ReadMeasure(candidate, "f_act", procedure))
            Procedure(Module, procedure).Run([&] { application.SetAttribute("a_manage", "0"); });
    return count;
}

std::string FilterVersions(xml::Node application, int16_t options)
{
    Procedure proc(Module, "FilterVersions");
    // Set before the rules run, so a_manage ends "1" unless FlagAsUnmanaged lowers it.
    proc.Run([&] { application.SetAttribute("a_manage", "1"); });
    // The rules run in this order. Each one sees the candidates the previous rules left, and their
    // results are not used.
    if (options & brcFilterOptions::LowWeights)
        RemoveLowestVersionWeights(application);
    if (options & brcFilterOptions::MissingFiles)
        RemoveHighestMissingFiles(application);
    if (options & brcFilterOptions::LowFileCount)
        RemoveLowestFileCount(application);
    if (options & brcFilterOptions::DuplicateMatches)
        RemoveDuplicateMatches(application);
    if (options & brcFilterOptions::FlagUnknowns)
        FlagAsUnknown(application);
    if (options & brcFilterOptions::FlagUnmanaged)
        FlagAsUnmanaged(application);

    const std::vector<xml::Node> candidates = ChildElements(application, "v");
    proc.Run([&] {
        if (candidates.empty()) {
            application.SetAttribute("v_id", "0");
            application.SetAttribute("v_name", "N/A");
            application.SetAttribute("v_seq", "0");
            application.SetAttribute("v_cid", "0");
        } else if (candidates.size() == 1) {
            for (const char *name : {"v_id", "v_name", "v_seq", "v_cid"})
                application.SetAttribute(name, AttributeText(candidates.front(), name));
        } else {
            application.SetAttribute("v_id", "-1");
            application.SetAttribute("v_name", "Unknown Version");
            application.SetAttribute("v_seq", "-1");
            application.SetAttribute("v_cid", "0");
        }
    });
    return AttributeText(application, "v_id");
}

} // namespace brcLocator
