/*
 * Tests for the skinned windows. WindowCases gives each window's design size in twips, its outline
 * points and its caption suffix. The first test loads every window at factors 1 and 0.8 against a
 * share folder whose KS.ico holds three sizes. The others check control placement, drawing,
 * dragging, frmGeneric's modal Show answers and window flags, frmError, IsFormVisible and
 * SetApplicationIcon. Modal shows are driven by WhenShown, which queues an action that runs once
 * Show has started its event loop.
 */
#include "fakehost.h"
#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"
#include "kit/frmversioninfo.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"

#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// One window kind: how to make it, its design size in twips, its outline points and what follows
// the program name in its caption.
struct WindowCase {
    const char *name;
    std::function<std::unique_ptr<kit::SkinnedWindow>(FakeHost &)> make;
    double widthTwips, heightTwips;
    std::vector<QPoint> points;
    std::string captionSuffix;
};

const std::vector<WindowCase> &WindowCases()
{
    // Static, so the table is built on first use and shared by every later call.
    static const std::vector<WindowCase> cases{
        {"frmGeneric", [](FakeHost &h) { return std::make_unique<kit::frmGeneric>(h, nullptr, "", false); }, 4668, 2940,
         kit::frmGeneric::Points(), ""},
        {"frmError", [](FakeHost &h) { return std::make_unique<kit::frmError>(h, nullptr, "", ""); }, 4680, 2232,
         kit::frmError::Points(), " Error"},
        {"frmSplashIn", [](FakeHost &h) { return std::make_unique<kit::frmSplashIn>(h); }, 6660, 4500,
         kit::frmSplashIn::Points(false), ""},
        {"frmSplashOut", [](FakeHost &h) { return std::make_unique<kit::frmSplashOut>(h); }, 4530, 945,
         kit::frmSplashOut::Points(), ""},
        {"frmVersionInfo",
         [](FakeHost &h) {
             return std::make_unique<kit::frmVersionInfo>(h, nullptr, kit::VersionRows(),
                                                          [](const std::string &) { return std::string("1.0"); });
         },
         4680, 4404, kit::frmVersionInfo::Points(), " Version Info."},
    };
    return cases;
}

// At 15 twips a pixel, rounded to nearest: 4680 twips give 312 pixels, and at 0.8, 3744 twips give
// 249.6, which becomes 250.
int Pixels(double twips) { return int(std::lround(twips / 15.0)); }

// An icon file of a square picture in each size: Qt writes one picture a file, so the files are
// joined (the header, each picture's entry with its data's place moved, then the data).
QByteArray IconOfSizes(const std::vector<int> &sizes)
{
    // Writes value at offset at as four little-endian bytes; little32 below reads them back.
    const auto putLittle32 = [](QByteArray &bytes, int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    const auto little32 = [](const QByteArray &bytes, int at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | uint8_t(bytes[at + i]);
        return value;
    };
    QByteArray entries, data;
    // Picture data starts after the 6-byte header and one 16-byte entry per size. With three
    // sizes, the first picture's data is at 6 + 48 = 54.
    uint32_t place = 6 + 16 * uint32_t(sizes.size());
    for (const int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray single;
        QBuffer buffer(&single);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(QImageWriter(&buffer, "ico").write(image));
        // Qt's single-picture file has one entry after its own 6-byte header. Bytes 12 to 15 of
        // the entry hold the data's offset, which is read to cut the picture out and then
        // rewritten with its place in the joined file.
        QByteArray entry = single.mid(6, 16);
        const QByteArray picture = single.mid(int(little32(entry, 12)));
        putLittle32(entry, 12, place);
        entries += entry;
        data += picture;
        place += uint32_t(picture.size());
    }
    QByteArray header(6, '\0');
    header[2] = 1; // an icon
    header[4] = char(sizes.size());
    return header + entries + data;
}

// The shipped files as they are, but for a KS.ico of three sizes.
class ShareWithIconSizes {
public:
    // Must match the three sizes written below.
    static constexpr int kSizes = 3;
    ShareWithIconSizes()
    {
        // Every shipped file except KS.ico is linked into the temporary folder, so the windows
        // find their other pictures unchanged.
        const std::filesystem::path shipped = kit::SharedFolder().toStdString();
        for (const auto &entry : std::filesystem::directory_iterator(shipped))
            if (entry.path().filename() != "KS.ico")
                std::filesystem::create_symlink(entry.path(), m_dir / entry.path().filename().string());
        const QByteArray icon = IconOfSizes({16, 32, 48});
        std::ofstream(m_dir / "KS.ico", std::ios::binary).write(icon.data(), icon.size());
    }

private:
    testsupport::TempDir m_dir;
    // Declared after m_dir, so the folder exists when the variable is set and, with members
    // destroyed in reverse order, the variable is restored before the folder goes.
    testsupport::ScopedEnv m_share{"KESTRUNE_SHARE", m_dir.Path().c_str()};
};

// Each window also takes every size of the icon file for its icon.
TEST(Windows, MaskSizeAndCaptionAtBothFactors)
{
    ASSERT_DOUBLE_EQ(kit::ScreenTwipsPerPixel().x, 15.0) << "the tests expect a 96 dpi screen";
    const ShareWithIconSizes share;
    for (const auto &c : WindowCases()) {
        for (double factor : {1.0, 0.8}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(factor));
            FakeHost host;
            host.factor = factor;
            auto window = c.make(host);
            window->Load();
            EXPECT_EQ(window->objectName().toStdString(), c.name);
            // Built from the same points at scale 1 and offset 0, with this factor and 15 twips a
            // pixel. The window's outline and its mask must both equal it.
            const QRegion expected =
                kit::CreateFormRegion(c.points, int16_t(c.points.size()), 1.0f, 1.0f, 0, 0, factor, {15, 15});
            EXPECT_EQ(window->Outline(), expected);
            EXPECT_EQ(window->mask(), expected);
            EXPECT_EQ(window->width(), Pixels(c.widthTwips * factor));
            EXPECT_EQ(window->height(), Pixels(c.heightTwips * factor));
            EXPECT_EQ(window->windowTitle().toStdString(), kit::ProgramName() + c.captionSuffix);
            EXPECT_EQ(window->windowIcon().availableSizes().size(), ShareWithIconSizes::kSizes);
            EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        }
    }
}

TEST(Windows, CaptionsNameTheProgramTheWindowsBelongTo)
{
    const struct {
        const char *file;
        const char *name;
    } cases[] = {
        {"kestrune", "Kestrune"},          {"ksdownload", "KSDownload"},
        {"kestrune-screens", "Kestrune"},  {"ksdownload-grab", "KSDownload"},
        {"kit_tests", "kit_tests"},        {"kestrunex", "kestrunex"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kit::ProgramNameOf(c.file), c.name) << c.file;
}

TEST(Windows, ControlsKeepTheirDesignPlaceAtFactorOne)
{
    FakeHost host;
    kit::frmError window(host, nullptr, "", "");
    window.Load();
    // These are the design positions in pixels, kept at factor 1.
    EXPECT_EQ(window.Control("butClose")->geometry(), QRect(133, 116, 54, 14));
    EXPECT_EQ(window.Control("lblMessage")->geometry(), QRect(33, 41, 253, 70));
    EXPECT_DOUBLE_EQ(window.Control("lblTitle")->font().pointSizeF(), 8.25);
    EXPECT_TRUE(window.Control("lblTitle")->font().bold());
}

TEST(Windows, GrabShowsTheBeigePanel)
{
    FakeHost host;
    kit::frmGeneric window(host, nullptr, "Hello", false);
    window.Load();
    const QImage image = window.grab().toImage();
    // A point well inside shows the beige panel. The OK button sample is accepted by hue within 12
    // degrees of red and saturation above 0.4, which allows for shading.
    EXPECT_EQ(image.pixelColor(300, 100), QColor(239, 228, 217));
    const QColor ok = image.pixelColor(149, 162);
    EXPECT_TRUE(ok.hsvHue() <= 12 || ok.hsvHue() >= 348) << "the OK button's red: " << ok.name().toStdString();
    EXPECT_GT(ok.hsvSaturationF(), 0.4);
}

TEST(Windows, DragsOnlyByTheBareBackground)
{
    FakeHost host;
    kit::frmGeneric window(host, nullptr, "", false);
    window.Load();
    // frmGeneric starts a drag from bare background but not from the centre of its label or its OK
    // button; frmSplashIn refuses a drag even at its corner.
    EXPECT_TRUE(window.BeginDrag({15, 180}));
    EXPECT_FALSE(window.BeginDrag(window.Control("lblMessage")->geometry().center()));
    EXPECT_FALSE(window.BeginDrag(window.Control("butOK")->geometry().center()));
    kit::frmSplashIn splash(host);
    splash.Load();
    EXPECT_FALSE(splash.BeginDrag({5, 5}));
}

// Runs action on the named window once its modal show has started.
void WhenShown(const char *name, std::function<void(QWidget *)> action)
{
    // A zero-delay timer runs once an event loop runs, which here is inside the modal Show, so the
    // window is already visible. If no visible window has the name, the test fails.
    QTimer::singleShot(0, [name, action] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible()) {
                action(window);
                return;
            }
        ADD_FAILURE() << name << " is not shown";
    });
}

struct AnswerCase {
    bool question;
    const char *button;
    int32_t answer;
};

TEST(frmGeneric, ButtonsAnswerAndShowTheirKind)
{
    // OK answers 1, Yes 6 and No 7. OK is shown only for a plain message, and Yes and No only for
    // a question.
    constexpr AnswerCase cases[] = {{false, "butOK", 1}, {true, "butYes", 6}, {true, "butNo", 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        FakeHost host;
        bool okShown = false, yesShown = false;
        WhenShown("frmGeneric", [&](QWidget *window) {
            auto *generic = static_cast<kit::frmGeneric *>(window);
            okShown = generic->Control("butOK")->isVisible();
            yesShown = generic->Control("butYes")->isVisible() && generic->Control("butNo")->isVisible();
            static_cast<kit::PictureButton *>(generic->Control(c.button))->Click();
        });
        EXPECT_EQ(kit::frmGeneric::Show(host, nullptr, "Go on?", c.question), c.answer);
        EXPECT_EQ(okShown, !c.question);
        EXPECT_EQ(yesShown, c.question);
    }
}

TEST(frmGeneric, SecondShowClosedWithoutAButtonAnswersNothingStale)
{
    FakeHost host;
    WhenShown("frmGeneric", [](QWidget *window) { static_cast<kit::frmGeneric *>(window)->butYes_Click(); });
    // The first show is answered Yes, so the second one can check that the earlier answer is not
    // returned again.
    ASSERT_EQ(kit::frmGeneric::Show(host, nullptr, "Go on?", true), kit::AnswerYes);

    WhenShown("frmGeneric", [](QWidget *window) { window->close(); }); // the system's close keystroke
    EXPECT_EQ(kit::frmGeneric::Show(host, nullptr, "Go on?", true), kit::AnswerNone);
}

TEST(frmGeneric, ShowsTheTextExactlyAsWritten)
{
    // Ampersands, markup, empty text and a blank line must all come back from the label exactly as
    // given.
    for (const char *text : {"Tom & Jerry", "A && B", "<b>not bold</b>", "", "Line one\r\n\r\nLine two"}) {
        SCOPED_TRACE(text);
        FakeHost host;
        kit::frmGeneric window(host, nullptr, text, false);
        window.Load();
        EXPECT_EQ(static_cast<QLabel *>(window.Control("lblMessage"))->text().toStdString(), text);
    }
}

TEST(frmGeneric, TaskbarButtonOnlyWhileTheMainWindowIsHidden)
{
    FakeHost host;
    {
        kit::frmGeneric alone(host, nullptr, "", false);
        alone.Load();
        // With no main window the message is a Qt::Window; over a shown window named frmMain it
        // becomes a Qt::Tool.
        EXPECT_EQ(alone.windowType(), Qt::Window);
    }
    QWidget main;
    main.setObjectName("frmMain");
    main.show();
    kit::frmGeneric over(host, &main, "", false);
    over.Load();
    EXPECT_EQ(over.windowType(), Qt::Tool);
}

TEST(frmGeneric, DownloadToolValues)
{
    FakeHost host;
    WhenShown("frmGeneric", [](QWidget *window) {
        auto *generic = static_cast<kit::frmGeneric *>(window);
        EXPECT_EQ(generic->windowTitle(), "Message form");
        EXPECT_EQ(generic->windowType(), Qt::Tool);
        EXPECT_EQ(generic->width(), 311); // 4665 twips
        generic->butOK_Click();
    });
    // With these values the caption, window type and width change, and closing through OK gives
    // AnswerNone rather than 1.
    EXPECT_EQ(kit::frmGeneric::Show(host, nullptr, "Done", false, kit::GenericWindowValues::DownloadTool()),
              kit::AnswerNone);
}

TEST(frmError, ShowsTitleAndTextAsGiven)
{
    FakeHost host;
    WhenShown("frmError", [](QWidget *window) {
        EXPECT_EQ(static_cast<QLabel *>(window->findChild<QLabel *>("lblTitle"))->text(), "Error");
        EXPECT_EQ(static_cast<QLabel *>(window->findChild<QLabel *>("lblMessage"))->text(), "There was a problem & more");
        static_cast<kit::frmError *>(window)->butClose_Click();
    });
    kit::frmError::Show(host, nullptr, "Error", "There was a problem & more");
}

TEST(IsFormVisible, IgnoresCaseAndNeverLoadsAWindow)
{
    const auto before = QApplication::topLevelWidgets().size();
    // Matching by object name ignores case, and only a shown window counts. Asking creates no
    // top-level window.
    EXPECT_FALSE(kit::IsFormVisible("frmMain"));
    EXPECT_FALSE(kit::IsFormVisible("FRMMAIN"));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    QWidget main;
    main.setObjectName("frmMain");
    EXPECT_FALSE(kit::IsFormVisible("frmmain"));
    main.show();
    EXPECT_TRUE(kit::IsFormVisible("frmMain"));
    EXPECT_TRUE(kit::IsFormVisible("FRMMAIN"));
}

TEST(SetApplicationIcon, GivesTheProgramTheWindowsIconOrTheGenericOne)
{
    QWidget plain;
    // A window without an icon still leaves the application a non-null icon. A window with an icon
    // passes on that same icon (same cacheKey). A child widget is refused with false.
    EXPECT_TRUE(kit::SetApplicationIcon(&plain));
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    QWidget withIcon;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    withIcon.setWindowIcon(QIcon(picture));
    EXPECT_TRUE(kit::SetApplicationIcon(&withIcon));
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), withIcon.windowIcon().cacheKey());

    QWidget child(&plain);
    EXPECT_FALSE(kit::SetApplicationIcon(&child));
}

} // namespace
