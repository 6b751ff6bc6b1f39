#include "kit/shared.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace {

struct PictureCase {
    const char *path;
    QSize size;
};

constexpr PictureCase kPictures[] = {
    {"KS.ico", {32, 32}},
    {"skin/hand.png", {32, 32}},
    {"skin/generic.png", {312, 200}},
    {"skin/error.png", {314, 152}},
    {"skin/versioninfo.png", {314, 300}},
    {"skin/ok.png", {25, 13}},
    {"skin/ok-over.png", {25, 13}},
    {"skin/yes.png", {53, 14}},
    {"skin/no-over.png", {53, 14}},
    {"skin/close.png", {53, 14}},
    {"skin/close-over.png", {53, 14}},
    {"skin/splashin.png", {444, 300}},
    {"skin/splashin-opla.png", {444, 355}},
    {"skin/splashin-kovex.png", {444, 355}},
    {"skin/splashout.png", {302, 63}},
    {"skin/splashout-kovex.png", {302, 63}},
    {"skin/download.png", {398, 278}},
    {"skin/download-opla.png", {398, 278}},
    {"skin/download-kovex.png", {398, 278}},
    {"skin/control.png", {36, 22}},
    {"skin/control-kovex.png", {36, 22}},
    {"skin/cancel.png", {49, 17}},
    {"skin/cancel-over.png", {49, 17}},
    {"skin/pause.png", {102, 17}},
    {"skin/resume-over.png", {102, 17}},
    {"images/offline.gif", {316, 240}},
    {"images/error404.gif", {450, 208}},
};

TEST(Artwork, EveryShippedPictureReadsBackAtItsSize)
{
    for (const auto &c : kPictures) {
        SCOPED_TRACE(c.path);
        const QImage image(kit::SharedFolder() + "/" + c.path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST(Artwork, ButtonsAreWhiteWordsOnTheirReds)
{
    for (const char *button : {"close", "cancel", "pause", "resume", "ok", "yes", "no"}) {
        SCOPED_TRACE(button);
        const QImage rest(kit::SharedFolder() + "/skin/" + button + ".png");
        const QImage over(kit::SharedFolder() + "/skin/" + button + "-over.png");
        EXPECT_EQ(rest.pixelColor(0, 0).alpha(), 0) << "rounded corners";
        const QColor face = rest.pixelColor(3, rest.height() / 2);
        const QColor lit = over.pixelColor(3, over.height() / 2);
        for (const QColor &c : {face, lit}) {
            EXPECT_TRUE(c.hsvHue() <= 12 || c.hsvHue() >= 348) << c.name().toStdString();
            // A pale face reads as a button that cannot be pressed (RESUME while paused).
            EXPECT_GT(c.hsvSaturationF(), 0.6) << c.name().toStdString();
        }
        EXPECT_GT(lit.valueF(), face.valueF()) << "under the cursor the button lights up";
        int white = 0;
        for (int y = 0; y < rest.height(); ++y)
            for (int x = 0; x < rest.width(); ++x) {
                const QColor c = rest.pixelColor(x, y);
                white += c.red() > 220 && c.green() > 220 && c.blue() > 220 ? 1 : 0;
            }
        EXPECT_GT(white, 4) << "the word, in white";
    }
}

TEST(Artwork, PagePicturesSitOnThePagesBeige)
{
    // The GIF palette is chosen per picture; the page's background colour must survive it.
    for (const char *path : {"images/offline.gif", "images/error404.gif"}) {
        SCOPED_TRACE(path);
        const QImage image(kit::SharedFolder() + "/" + path);
        EXPECT_EQ(image.pixelColor(1, 1), QColor(228, 211, 197));
    }
}

} // namespace
