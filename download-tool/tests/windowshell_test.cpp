/*
 * Checks the window's pure rules without any widget: the 20-point outline tables, which zone of
 * the title-bar control a release falls in, which skin a skin code names, and which picture the
 * pause and cancel buttons take. The DownloadWindow tests observe the same rules through a loaded
 * window.
 */
#include "ksdownload/windowshell.h"

#include <gtest/gtest.h>

namespace ksdownload {
namespace {

TEST(DownloadWindowShell, OutlineIsTwentyPointsAndZeroOutside)
{
    EXPECT_EQ(GP0X(0), 7);
    EXPECT_EQ(GP0Y(0), 2);
    EXPECT_EQ(GP0X(6), 396);
    EXPECT_EQ(GP0Y(10), 277);
    EXPECT_EQ(GP0X(19), 5);
    // Any index below 0 or past 19 gives 0 for both coordinates.
    for (const int16_t outside : {-1, 20, 300}) {
        EXPECT_EQ(GP0X(outside), 0);
        EXPECT_EQ(GP0Y(outside), 0);
    }
}

TEST(DownloadWindowShell, TitleBarControlZones)
{
    const struct {
        int button, x, y;
        // Coordinates are in twips: x from 15 to 270 minimises and x from 271 to 540 closes, while
        // x 14, x 541 and y 5 do nothing. A button value other than LeftButton does nothing
        // anywhere.
        TitleBarAction action;
    } cases[] = {
        {LeftButton, 270, 100, TitleBarAction::Minimise}, {LeftButton, 271, 100, TitleBarAction::Close},
        {LeftButton, 15, 10, TitleBarAction::Minimise},   {LeftButton, 540, 540, TitleBarAction::Close},
        {LeftButton, 14, 100, TitleBarAction::None},      {LeftButton, 541, 100, TitleBarAction::None},
        {LeftButton, 100, 5, TitleBarAction::None},       {2, 100, 100, TitleBarAction::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(TitleBarControlAction(c.button, c.x, c.y), c.action);
    }
}

TEST(DownloadWindowShell, SkinsAndPictures)
{
    // Codes match without regard to case but in full, so "KVX0011" is not taken as Kovex.
    EXPECT_EQ(SkinOf("kvx001"), Skin::Kovex);
    EXPECT_EQ(SkinOf("OPLA001"), Skin::Opla);
    EXPECT_EQ(SkinOf("0"), Skin::Own);
    EXPECT_EQ(SkinOf("KVX0011"), Skin::Own);
    // The first argument is the hover state and the second the paused state, as the expected
    // pictures show.
    EXPECT_EQ(PausePicture(false, true), Picture::ResumeDefault);
    EXPECT_EQ(PausePicture(true, true), Picture::ResumeOver);
    EXPECT_EQ(PausePicture(true, false), Picture::PauseOver);
    EXPECT_EQ(CancelPicture(false), Picture::CancelDefault);
}

} // namespace
} // namespace ksdownload
