/*
 * Merges rating groups into installed-application data. AddRatings works on a copy of the
 * installed element: it drops earlier groups, appends the groups holding each application's
 * scores, and marks every score with status, percent and highest flag. Only after the count does
 * matches take the copy's root, so a failure leaves it as it was.
 */
#include "kstData/ratings.h"

#include "convert_p.h"
#include "errors_p.h"
#include "merge_p.h"

#include <algorithm>
#include <set>

namespace kstData {

namespace {

constexpr std::string_view Module = "Ratings";
using com::Currency;

// The score value that stands for no score; it gives "N/A" and 0 %.
constexpr Currency NoScore = Currency::FromInteger(-1);

// Reads only what the row needs: nothing of the score while the installed version is unknown.
std::string_view RatingStatus(int32_t vId, int16_t vSeq, const xml::Node &score)
{
    if (vId == -1)
        return "x";
    if (ReadCurrency(score, "rs_score") == NoScore)
        return "N/A";
    const int16_t seq = ReadInteger(score, "v_seq");
    if (seq == 0)
        return "x";
    // For installed v_seq 4, a score of sequence 3 is old, 4 is cur and 5 is new.
    return seq < vSeq ? "old" : seq == vSeq ? "cur" : "new";
}

// The greatest score of the group, never below 0.
Currency GetRatingMaxScore(const xml::Node &group)
{
    return Guarded(Module, "GetRatingMaxScore", [&] {
        Currency highest;
        for (const xml::Node &score : group.SelectNodes(".//rs"))
            highest = std::max(highest, ReadCurrency(score, "rs_score"));
        return highest;
    });
}

void GetPatchData(xml::Node &application, const xml::Document &ratings)
{
    Guarded(Module, "GetPatchData", [&] {
        // A failure reading these is not caught and ends the whole AddRatings.
        const int32_t aId = ReadLong(application, "a_id");
        const int32_t vId = ReadLong(application, "v_id");
        const int16_t vSeq = ReadInteger(application, "v_seq");

        for (const xml::Node &score : ratings.DocumentElement().SelectNodes("//rs")) {
            if (ReadLong(score, "a_id") != aId)
                continue;
            // The whole group is cloned, including the scores of other applications, and it is
            // cloned even when it is then not appended.
            const xml::Node group = score.ParentNode().CloneNode(true);
            const int32_t rId = ReadLong(group, "r_id");
            // "//" searches the whole installed document: a group goes under the first
            // application that has a score in it, once.
            if (!application.SelectSingleNode("//r[@r_id='" + std::to_string(rId) + "']"))
                application.AppendChild(group);
        }

        // Every score under the application gets a status from this application's version,
        // including the scores of other a_id values that came with a group.
        for (xml::Node score : application.SelectNodes(".//rs"))
            score.SetAttribute("rs_status", RatingStatus(vId, vSeq, score));

        for (const xml::Node &group : application.SelectNodes(".//r")) {
            const Currency maxScore = ReadCurrency(group, "r_max_score");
            const Currency highest = GetRatingMaxScore(group);
            // A group maximum above zero is the divisor, otherwise the group's highest score. For
            // scores 3 and 6 with no maximum, the percents are 50 and 100; with a maximum of 10
            // they are 30 and 60. Both Raw values share one scale, so their quotient equals that
            // of the amounts.
            const Currency divisor = maxScore > Currency() ? maxScore : highest;
            for (xml::Node score : group.SelectNodes(".//rs")) {
                const Currency value = ReadCurrency(score, "rs_score");
                // A group without a maximum whose scores are all 0 has nothing to divide by: its
                // scores are 0 % rather than the end of the whole merge.
                const double percent = value == NoScore || divisor == Currency()
                                           ? 0.0
                                           : static_cast<double>(value.Raw()) / static_cast<double>(divisor.Raw()) * 100.0;
                score.SetAttribute("rs_percent", FormatFourDecimals(percent));
                // Each score equal to the highest gets "1", so tied scores all do.
                score.SetAttribute("rs_highest", value == highest ? "1" : "0");
            }
        }
    });
}

} // namespace

int32_t Ratings::AddRatings(xml::Node &matches, std::string_view ratingsXml)
{
    return Guarded(Module, "AddRatings", [&] {
        xml::Document ratings;
        // The ratings text is checked before matches, so when both are wrong the load error is
        // raised.
        if (!ratings.LoadXml(ratingsXml))
            throw com::Error(DataError, {}, "Unable to load data for available ratings");
        if (!matches)
            throw com::Error(ObjectNotSetError, {}, "Object required: no installed data element was given");
        xml::Document copy = LoadOrFail(matches.Xml());
        RemoveRatings(copy);
        ForEachInstalledApplication(copy, [&](xml::Node &application) { GetPatchData(application, ratings); });
        const int32_t count = CountRatings(copy.DocumentElement().Xml());
        matches = copy.DocumentElement();
        return count;
    });
}

int32_t Ratings::RemoveRatings(xml::Document &document)
{
    return Guarded(Module, "RemoveRatings", [&] {
        const xml::NodeList groups = RootOf(document).SelectNodes("//r");
        for (const xml::Node &group : groups)
            group.ParentNode().RemoveChild(group);
        return static_cast<int32_t>(groups.size());
    });
}

int32_t Ratings::CountRatings(std::string_view ratingsXml)
{
    return Guarded(Module, "CountRatings", [&] {
        const xml::Document document = LoadOrFail(ratingsXml);
        std::set<std::string> ids;
        for (const xml::Node &group : document.DocumentElement().SelectNodes("//r")) {
            const std::optional<std::string> id = group.GetAttribute("r_id");
            // A group without r_id throws rather than being skipped; repeated identifiers count
            // once.
            if (!id)
                throw com::Error(TypeMismatchError, {}, "Invalid use of Null: a rating group has no r_id");
            ids.insert(*id);
        }
        return static_cast<int32_t>(ids.size());
    });
}

} // namespace kstData
