/*
 * Holds the credits text and works out, frame by frame, where each of its lines sits and in what
 * colour while the text scrolls up. CreditsText joins the lines once with CRLF endings, and
 * SplitCredits cuts such text back into lines. CreditsScroll takes the line count; Lines gives one
 * frame's positions and colours, and Advance moves everything on by one step.
 */
#include "kit/credits.h"

#include "kit/gradient.h"

#include <cmath>

namespace kit {

namespace {

// Each line fits the credits area (283 pixels) in the credits font.
constexpr const char *Credits[] = {
    "KESTRUNE",
    "for Linux",
    "",
    "Finds the games and graphics drivers",
    "on this computer, names their exact",
    "versions and fetches the patches,",
    "links and ratings that fit them.",
    "",
    "",
    "BUILT ON",
    "",
    "Qt 6 Widgets, SVG and WebEngine",
    "The Qt Company",
    "GNU LGPL 3",
    "",
    "libxml2 and libxslt",
    "Daniel Veillard and contributors",
    "MIT licence",
    "",
    "libcurl",
    "Daniel Stenberg and contributors",
    "curl licence",
    "",
    "OpenSSL",
    "The OpenSSL Project",
    "Apache License 2.0",
    "",
    "zlib",
    "Jean-loup Gailly and Mark Adler",
    "zlib licence",
    "",
    "libdeflate",
    "Eric Biggers",
    "MIT licence",
    "",
    "libarchive",
    "Tim Kientzle and contributors",
    "BSD 2-clause licence",
    "",
    "SDL 2",
    "Sam Lantinga and contributors",
    "zlib licence",
    "",
    "libogg and libvorbis",
    "Xiph.Org Foundation",
    "BSD 3-clause licence",
    "",
    "FreeType",
    "The FreeType Project",
    "FreeType License",
    "",
    "Fontconfig",
    "Keith Packard and contributors",
    "MIT licence",
    "",
    "libpci",
    "Martin Mares and contributors",
    "GNU GPL 2 or later",
    "",
    "libsecret",
    "The GNOME Project",
    "GNU LGPL 2.1 or later",
    "",
    "DejaVu fonts",
    "The DejaVu fonts team",
    "Bitstream Vera licence",
    "",
    "",
    "TESTED WITH",
    "",
    "GoogleTest",
    "Google",
    "BSD 3-clause licence",
    "",
    "cpp-httplib",
    "Yuji Hirose",
    "MIT licence",
    "",
    "",
    "Thank you for using Kestrune.",
};

} // namespace

const std::string &CreditsText()
{
    // Built on the first call and kept, so every call returns the same string.
    static const std::string text = [] {
        std::string joined;
        for (const char *line : Credits)
            joined.append(line).append("\r\n");
        return joined;
    }();
    return text;
}

std::vector<std::string> SplitCredits(std::string_view text)
{
    std::vector<std::string> lines;
    // Text after the last CRLF is not taken as a line, and at most MaxCreditLines lines are kept;
    // an empty line between two CRLFs gives an empty string.
    for (size_t end = text.find("\r\n"); end != std::string_view::npos && lines.size() < MaxCreditLines;
         end = text.find("\r\n")) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

// The offset starts at the work height, rounded, so the first line begins below the visible area
// and rises into it.
CreditsScroll::CreditsScroll(size_t lineCount, double workHeight, int visibleHeight, int fontPoints)
    : m_lineCount(lineCount), m_visibleHeight(visibleHeight), m_fontPoints(fontPoints),
      m_offset(static_cast<int32_t>(std::nearbyint(workHeight)))
{
}

CreditsScroll::Frame CreditsScroll::Lines()
{
    const int n = m_visibleHeight;
    BlendColors(CreditsWhite, CreditsBackground, n, m_fade);
    Frame frame;
    for (size_t i = 1; i <= m_lineCount; ++i) {
        const int32_t top = m_fontPoints * int32_t(i) + 6 * int32_t(i) + m_offset;
        ColourValue colour = CreditsWhite;
        if (top < n) {
            if (top > 1) {
                // Inside the area a line takes the fade entry n − top: with n at 112 and top at
                // 100 that is entry 12. An index past the table's end falls back to the
                // background.
                const auto entry = static_cast<size_t>(std::nearbyint(double(n) - top));
                colour = entry < m_fade.size() ? m_fade[entry] : CreditsBackground;
            } else {
                colour = CreditsBackground;
                // The frame ends once the last line has risen more than 30 above the top; the
                // lines gathered so far come back, and ended tells the caller to stop.
                if (top < -30 && i == m_lineCount) {
                    frame.ended = true;
                    return frame;
                }
            }
        }
        frame.lines.push_back({i, top, colour});
    }
    return frame;
}

void CreditsScroll::Advance()
{
    m_offset -= 1;
    // Each step moves every line up by one and turns the angle back by one, wrapping from -1 to
    // 365.
    m_angle = static_cast<int16_t>(m_angle - 1);
    if (m_angle < 0)
        m_angle = 365;
}

} // namespace kit
