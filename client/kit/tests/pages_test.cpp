#include "kit/skin.h"

#include <gtest/gtest.h>

namespace {

const std::string kHead = "<head><title>Kestrune ";
const std::string kMiddle =
    "</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
    "<style type=\"text/css\"><!--body { overflow:hidden; }--></style></head>"
    "<body bgcolor=\"#E4D3C5\" topmargin=\"0\" leftmargin=\"0\">"
    "<table width=\"100%\" height=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"
    "<tr><td><div align=\"center\"><img src=\"";
const std::string kTail = "</div></td></tr></table></body>";

struct PageCase {
    const char *dataPath;
    const char *source;
};

constexpr PageCase kPageCases[] = {
    {"", ""},
    {"C:\\Program Files\\Kestrune\\Data", "C:\\Program Files\\Kestrune\\Data"},
    {"/home/me/.local/share/kestrune", "/home/me/.local/share/kestrune"},
};

TEST(Pages, OfflineAndNotFoundExactly)
{
    for (const auto &c : kPageCases) {
        SCOPED_TRACE(c.dataPath);
        EXPECT_EQ(kit::BuildOfflineHTML("Kestrune", c.dataPath),
                  kHead + "Offline" + kMiddle + c.source + "/images/offline.gif\" width=\"316\" height=\"240\">" + kTail);
        EXPECT_EQ(kit::Build404HTML("Kestrune", c.dataPath),
                  kHead + "Error" + kMiddle + c.source + "/images/error404.gif\" width=\"450\" height=\"208\">" + kTail);
    }
}

} // namespace
