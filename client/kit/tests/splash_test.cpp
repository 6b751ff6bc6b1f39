/*
 * Tests for the two splash windows. frmSplashIn's Connect logs in through the host only when the
 * host asks for a login at startup: either directly with the saved password while the status label
 * shows the message, or by opening the login window owned by the splash. The host's skin chooses
 * each splash's background picture, and for frmSplashIn also its height and status label place.
 */
#include "fakehost.h"
#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"
#include "kit/shared.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(frmSplashIn, ConnectDoesNothingWithoutStartupLogin)
{
    FakeHost host;
    host.savePassword = true;
    kit::frmSplashIn splash(host);
    splash.Load();
    // startupLogin is left unset, so even with a saved password Connect neither logs in nor opens
    // the login window, and the status label stays hidden.
    splash.Connect(host, "Connecting to database...");
    EXPECT_TRUE(host.logins.empty());
    EXPECT_TRUE(host.loginWindowOwners.empty());
    EXPECT_TRUE(splash.Control("lblStatus")->isHidden());
}

TEST(frmSplashIn, SavedPasswordLogsInWhileTheStatusShows)
{
    FakeHost host;
    host.startupLogin = true;
    host.savePassword = true;
    kit::frmSplashIn splash(host);
    splash.Load();
    auto *status = static_cast<QLabel *>(splash.Control("lblStatus"));
    bool shownDuringLogin = false;
    QString textDuringLogin;
    // The hook runs while the login is in progress and captures whether the status label is
    // visible and what it says at that moment. After Connect returns, the label is hidden again.
    host.duringLogin = [&] {
        shownDuringLogin = !status->isHidden();
        textDuringLogin = status->text();
    };
    splash.Connect(host, "Connecting to database...");
    ASSERT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(host.logins[0], std::make_pair(std::string("alice"), std::string("s3cret")));
    EXPECT_TRUE(shownDuringLogin);
    EXPECT_EQ(textDuringLogin, "Connecting to database...");
    EXPECT_TRUE(status->isHidden());
    EXPECT_TRUE(host.loginWindowOwners.empty());
}

TEST(frmSplashIn, WithoutSavedPasswordTheLoginWindowOpensOverTheSplash)
{
    FakeHost host;
    host.startupLogin = true;
    kit::frmSplashIn splash(host);
    splash.Load();
    // With no saved password, no login is recorded and the login window opens once, owned by the
    // splash.
    splash.Connect(host, "Connecting to database...");
    EXPECT_TRUE(host.logins.empty());
    ASSERT_EQ(host.loginWindowOwners.size(), 1u);
    EXPECT_EQ(host.loginWindowOwners[0], &splash);
}

// One skin's expected splash: its height in pixels at factor 1, its background file and the status
// label's top-left corner.
struct SkinCase {
    const char *skin;
    int height; // pixels at factor 1
    const char *picture;
    QPoint status;
};

TEST(frmSplashIn, SkinChoosesPictureHeightAndStatusPlace)
{
    // An unmatched skin gets the same values as the empty one, and the known skins are written in
    // different letter cases.
    const SkinCase cases[] = {
        {"", 300, "skin/splashin.png", {150, 216}},
        {"QM-001", 300, "skin/splashin.png", {150, 216}},
        {"kvx001", 355, "skin/splashin-kovex.png", {135, 227}},
        {"OPLA001", 355, "skin/splashin-opla.png", {135, 305}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.skin);
        FakeHost host;
        host.skin = c.skin;
        host.version = "v1.8";
        kit::frmSplashIn splash(host);
        splash.Load();
        EXPECT_EQ(splash.height(), c.height);
        EXPECT_EQ(splash.width(), 444);
        // The outline is the whole rectangle, so no part of the splash is cut away.
        EXPECT_EQ(splash.Outline(), QRegion(0, 0, 444, c.height));
        EXPECT_EQ(splash.Background().toImage(), kit::SharedPicture(c.picture).toImage());
        EXPECT_EQ(splash.Control("lblStatus")->pos(), c.status);
        EXPECT_EQ(static_cast<QLabel *>(splash.Control("lblVersion"))->text(), "v1.8");
        EXPECT_EQ(splash.windowType(), Qt::Window) << "a taskbar button whatever else is on screen";
    }
}

TEST(frmSplashOut, SameSizeForEverySkinOnlyThePictureChanges)
{
    // Unlike frmSplashIn, the skin changes only the background here; the window is 302 by 63 in
    // each case.
    const std::pair<const char *, const char *> cases[] = {
        {"", "skin/splashout.png"}, {"opla001", "skin/splashout-opla.png"}, {"KVX001", "skin/splashout-kovex.png"}};
    for (const auto &[skin, picture] : cases) {
        SCOPED_TRACE(skin);
        FakeHost host;
        host.skin = skin;
        kit::frmSplashOut splash(host);
        splash.Load();
        EXPECT_EQ(splash.size(), QSize(302, 63));
        EXPECT_EQ(splash.Background().toImage(), kit::SharedPicture(picture).toImage());
    }
}

} // namespace
