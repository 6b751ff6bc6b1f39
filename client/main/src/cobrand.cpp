/*
 * Maps a skin id, compared without regard to ASCII case, to the window's pictures and its partner
 * logo. Two skin ids have picture sets of their own, and every other id, the empty one included,
 * uses its own pictures. The same ids decide whether the partner panel and the partner link show.
 */
#include "main/cobrand.h"

#include <algorithm>

namespace Kestrune {

namespace {

// Each control, with the picture it takes from each of the two built-in sets; BackgroundTarget
// stands for the window's background.
constexpr SkinTarget SkinTargets[] = {
    {BackgroundTarget, "sknOplaBackground", "sknKovexBackground"},
    {"butAbout", "sknOplaAbout", "sknKovexAbout"},
    {"swpTabGames", "sknOplaTabGames", "sknKovexTabGames"},
    {"swpTabDrivers", "sknOplaTabDrivers", "sknKovexTabDrivers"},
    {"swpTabDownloads", "sknOplaTabDownloads", "sknKovexTabDownloads"},
    {"swpTabNews", "sknOplaTabNews", "sknKovexTabNews"},
    {"swpTabBlank", "sknOplaTabBlank", "sknKovexTabBlank"},
    {"banDownloads", "sknOplaBanDownloads", "sknKovexBanDownloads"},
    {"banDrivers", "sknOplaBanDrivers", "sknKovexBanDrivers"},
    {"banGames", "sknOplaBanGames", "sknKovexBanGames"},
    {"banNews", "sknOplaBanNews", "sknKovexBanNews"},
    {"butKovexLink", "sknOplaKovexLink", "sknKovexKovexLink"},
    {"picControlBox", "sknOplaControlBox", "sknKovexControlBox"},
    {"picIntroduction", "sknOplaIntroduction", "sknKovexIntroduction"},
};

// Looked up by the upper-cased skin id against code; each entry gives the control, its placement
// and its link.
constexpr PartnerLogo Logos[] = {
    {"QM-001", "swpLogoTarnwick", {390, 5970, 2535, 2325}, "https://www.tarnwick.example/"},
    {"ZLB001", "swpLogoVelloran", {350, 5700, 2535, 2610}, "https://www.velloran.example/"},
    {"MIRO001", "swpLogo001", {570, 5970, 2175, 2250}, "https://www.miro-one.example/"},
    {"MIRO002", "swpLogo002", {900, 6000, 1280, 1280}, "https://www.miro-two.example/"},
};

} // namespace

std::string UpperSkin(std::string_view skinId)
{
    // Only a to z are changed, so "ab1" becomes "AB1" and bytes outside that range pass through
    // unchanged.
    std::string upper(skinId);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); });
    return upper;
}

PictureSet PictureSetOf(std::string_view skinId)
{
    const std::string skin = UpperSkin(skinId);
    if (skin == "OPLA001")
        return PictureSet::Opla;
    if (skin == "KVX001")
        return PictureSet::Kovex;
    return PictureSet::Own;
}

std::span<const SkinTarget> SkinPictureTable()
{
    return SkinTargets;
}

std::optional<PartnerLogo> PartnerLogoOf(std::string_view skinId)
{
    const std::string skin = UpperSkin(skinId);
    for (const PartnerLogo &logo : Logos)
        if (logo.code == skin)
            return logo;
    return std::nullopt;
}

// Shown only while online, and only for one skin.
bool ShowsPartnerPanel(std::string_view skinId, bool online)
{
    return online && UpperSkin(skinId) == "KVX001";
}

bool ShowsPartnerLink(std::string_view skinId)
{
    // Hidden for one skin only; every other id, the empty one included, shows it.
    return UpperSkin(skinId) != "OPLA001";
}

} // namespace Kestrune
