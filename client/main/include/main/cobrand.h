// The co-brand editions: what each skin identifier brings to the main window. The identifier is
// compared upper-cased and otherwise exactly as stored ("kvx001" is the second partner's, "KVX001 "
// is nobody's).
#pragma once

#include "kit/skinnedwindow.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Kestrune {

// The skin identifier as the windows compare it.
std::string UpperSkin(std::string_view skinId);

enum class PictureSet { Own, Opla, Kovex };
PictureSet PictureSetOf(std::string_view skinId);

// One target of the picture sets and its picture in each co-brand set, in the order the load
// copies them. The first target is the window's background.
struct SkinTarget {
    std::string_view target;
    std::string_view opla;
    std::string_view kovex;
};
inline constexpr std::string_view BackgroundTarget = "Background";
std::span<const SkinTarget> SkinPictureTable();

// A partner logo: the picture holder, its rectangle in twips before the display factor, and the
// partner's address that a click opens.
struct PartnerLogo {
    std::string_view code;
    std::string_view picture;
    kit::TwipRect rect;
    std::string_view url;
};
std::optional<PartnerLogo> PartnerLogoOf(std::string_view skinId);

// The second partner's web panel: shown only for its skin and while the connection is up.
bool ShowsPartnerPanel(std::string_view skinId, bool online);
// The partner-link button on the drivers view: every skin but the first partner's.
bool ShowsPartnerLink(std::string_view skinId);

// The second partner's addresses: its site (the partner-link button) and the panel's pages, one
// per tab (games, drivers, downloads, news).
inline constexpr std::string_view KovexSiteURL = "https://www.kovex.example/";
inline constexpr std::string_view KovexPanelPages[] = {
    "https://panel.kovex.example/kestrune/start.html",
    "https://panel.kovex.example/kestrune/drivers.html",
    "https://panel.kovex.example/kestrune/downloads.html",
    "https://panel.kovex.example/kestrune/news.html",
};

} // namespace Kestrune
