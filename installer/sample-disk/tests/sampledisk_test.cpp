/*
 * Tests the sample disk that WriteSampleDisk writes. The suite writes one disk into a temporary
 * folder, and every test first asserts that the write succeeded. The tests check the pictures'
 * formats and sizes, each language's strings.txt and licence, the installer's notices, the manuals
 * as well-formed PDFs that also sit in the core package, and the stages RenderStage composes onto
 * a 1024 × 768 screen with the logos.
 */
#include "sampledisk/sampledisk.h"
#include "sampledisk/stage.h"

#include "installer/image.h"
#include "installer/stringtable.h"
#include "setup/notices.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sampledisk {
namespace {

// One disk for the whole program: drawing it takes a moment.
class SampleDiskTest : public testing::Test {
protected:
    // Keeps the write's error text instead of checking it here; SetUp checks it for each test, so
    // a failed write fails every test with its message.
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir("installer-disk");
        // An empty error text means the disk was written; SetUp compares against "".
        s_written = WriteSampleDisk(s_dir->Path()).Error();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_written, ""); }
    // Resolves a disk-relative path such as "MediaEngl/strings.txt" inside the suite's temporary
    // folder.
    static std::string Path(const std::string &relative) { return *s_dir / relative; }

    static testsupport::TempDir *s_dir;
    static std::string s_written;
};
testsupport::TempDir *SampleDiskTest::s_dir = nullptr;
std::string SampleDiskTest::s_written;

TEST_F(SampleDiskTest, HoldsEveryPictureTheScreensLoad)
{
    struct Picture {
        std::string file;
        int width, height;
    };
    std::vector<Picture> pictures = {
        {"MainMedia/logoL.tga", 160, 48}, {"MainMedia/logoM.tga", 204, 56}, {"MainMedia/logoR.tga", 160, 48},
        {"MainMedia/back_language.tga", 550, 440}, {"MainMedia/text_language_exit.tga", 146, 21},
    };
    for (const char *language : {"english", "french", "german", "italian", "spanish"})
        pictures.push_back({std::string("MainMedia/text_language_") + language + ".tga", 126, 21});
    // Frame names are zero-padded to two digits: frame 9 gives "installfr_09.tga", frame 10 gives
    // "installfr_10.tga".
    for (int frame = 1; frame <= 10; ++frame)
        pictures.push_back({"MainMedia/installfr_" + std::string(frame < 10 ? "0" : "") + std::to_string(frame) + ".tga",
                            542, 161});
    // Each language folder adds 30 pictures: 6 backgrounds, 5 install-menu texts, 5 play-menu
    // texts and 14 of its own.
    for (const auto &language : Languages()) {
        const std::string m = std::string(language.folder) + "/";
        for (const char *back : {"install", "license", "options", "play", "progress", "quality"})
            pictures.push_back({m + "back_" + back + ".tga", 550, 440});
        for (const char *item : {"install", "registration", "readme", "manual", "exit"})
            pictures.push_back({m + "text_install_" + item + ".tga", 215, 21});
        for (const char *item : {"play", "registration", "manual", "uninstall", "exit"})
            pictures.push_back({m + "text_play_" + item + ".tga", 215, 21});
        const std::vector<Picture> own = {
            {m + "text_license_accept.tga", 125, 20}, {m + "text_license_cancel.tga", 125, 20},
            {m + "text_options_install.tga", 125, 20}, {m + "text_options_browse.tga", 125, 20},
            {m + "text_options_cancel.tga", 125, 20}, {m + "text_progress_cancel.tga", 128, 20},
            {m + "text_quality_continue.tga", 128, 20}, {m + "progress_bar.tga", 441, 20},
            {m + "text_icon_on.tga", 20, 20}, {m + "edit_cursor.tga", 2, 16}, {m + "scroller.tga", 22, 8},
            {m + "scroll_arrow_top.tga", 22, 21}, {m + "scroll_arrow_bottom.tga", 22, 21}, {m + "logoR.tga", 64, 24},
        };
        pictures.insert(pictures.end(), own.begin(), own.end());
    }
    // SCOPED_TRACE puts the file name on any failure. ASSERT stops at the first picture that will
    // not load, while format and size mismatches are all reported.
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.file);
        installer::Image image;
        ASSERT_TRUE(image.LoadTga(Path(p.file)));
        EXPECT_EQ(image.Format(), installer::kFormatBGR24);
        EXPECT_EQ(image.Width(), p.width);
        EXPECT_EQ(image.Height(), p.height);
    }
}

TEST_F(SampleDiskTest, StringsAndLicenceInEveryLanguage)
{
    struct Case {
        const char *folder;
        const char *title;
        const char *uninstall;
    };
    const Case cases[] = {
        {"MediaEngl", "Tesselund Setup", "Uninstall Tesselund"},
        {"MediaFran", "Installation de Tesselund", "D\xC3\xA9sinstaller Tesselund"},
        {"MediaGerm", "Tesselund-Installation", "Tesselund deinstallieren"},
        {"MediaItal", "Installazione di Tesselund", "Disinstalla Tesselund"},
        {"MediaSpan", "Instalaci\xC3\xB3n de Tesselund", "Desinstalar Tesselund"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        installer::StringTable table;
        const auto status = table.Load(Path(std::string(c.folder) + "/strings.txt"));
        ASSERT_TRUE(status) << status.Error();
        EXPECT_EQ(table.Get("STR_APP_TITLE"), c.title);
        EXPECT_EQ(table.Get("TXT_UNINSTALL_ICON_DESCR"), c.uninstall);
        EXPECT_EQ(table.Get("LNG_CHARSET"), "ANSI_CHARSET");
        EXPECT_EQ(installer::DecimalValue(table.Get("INT_PROGRESS_PERCENT_X")), 308);
        // file_size throws when the licence is missing, which fails the test with an exception
        // rather than a comparison.
        EXPECT_TRUE(std::filesystem::file_size(Path(std::string(c.folder) + "/license.txt")) > 200);
    }
}

// The installer's own notices are the disk's too: a translation in every language, and in English
// the text the installer falls back on.
TEST_F(SampleDiskTest, EveryNoticeInEveryLanguage)
{
    for (const auto &language : Languages()) {
        SCOPED_TRACE(language.folder);
        installer::StringTable table;
        ASSERT_TRUE(table.Load(Path(std::string(language.folder) + "/strings.txt")));
        // English must match each notice's fallback text exactly. Every other language must differ
        // from it, so an untranslated English copy fails.
        const bool english = std::string(language.code) == "EN";
        for (const installer::Notice &notice : installer::notices::kAll) {
            SCOPED_TRACE(notice.key);
            const std::string text = table.Get(notice.key);
            EXPECT_FALSE(text.empty());
            if (english)
                EXPECT_EQ(text, notice.english);
            else
                EXPECT_NE(text, notice.english);
        }
    }
}

// Every offset the file's table gives is where its object begins, and the table is where the end
// says: what a reader needs to open the file at all.
void ExpectReadablePdf(const std::string &pdf)
{
    ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n"));
    ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
    // rfind takes the last "startxref"; the 10 characters of "startxref\n" are skipped and stoul
    // reads the decimal offset that follows.
    const size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    const size_t xref = std::stoul(pdf.substr(start + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::istringstream table(pdf.substr(xref + 5));
    size_t first = 0, count = 0;
    // The cross-reference section starts with the first object number and the count of entries.
    table >> first >> count;
    // Seven entries: the free object 0 plus objects 1 to 6.
    ASSERT_EQ(count, 7u);
    std::string offset, generation, kind;
    // The first row is object 0's free entry; it is read only to skip it.
    table >> offset >> generation >> kind;
    for (size_t n = 1; n < count; ++n) {
        table >> offset >> generation >> kind;
        EXPECT_EQ(kind, "n");
        // Entry n must point at "n 0 obj\n", whose length is n's digits plus 7: for n = 3 that is
        // the 8 characters "3 0 obj\n".
        EXPECT_EQ(pdf.compare(std::stoul(offset), std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0) << n;
    }
    // The first "stream\n" is the stream keyword, since "endstream" comes after it. The 8
    // characters of "/Length " are skipped before the number is read.
    const size_t stream = pdf.find("stream\n");
    const size_t length = std::stoul(pdf.substr(pdf.find("/Length ") + 8));
    // The data starts 7 bytes after the keyword, so with the keyword at 500 and a length of 100,
    // "endstream" must begin at 607.
    EXPECT_EQ(pdf.compare(stream + 7 + length, 9, "endstream"), 0) << "the stream's length";
}

// The manual buttons and the manual's menu entry open a manual in the language: on the disk, and
// in the core package beside the game's picture that the menu entries show.
TEST_F(SampleDiskTest, ManualAndGamePictureForTheMenus)
{
    const Package &core = Packages().at(0);
    // Returns the first core entry whose name matches exactly, or nullptr when there is none.
    const auto packaged = [&core](const std::string &name) -> const rar4::Entry * {
        for (const rar4::Entry &entry : core.entries) {
            if (entry.name == name)
                return &entry;
        }
        return nullptr;
    };
    const std::pair<const char *, const char *> words[] = {
        {"MediaEngl", "(Manual)"}, {"MediaFran", "(Manuel)"}, {"MediaGerm", "(Handbuch)"},
        {"MediaItal", "(Manuale)"}, {"MediaSpan", "(Manual)"}};
    for (const auto &[folder, word] : words) {
        SCOPED_TRACE(folder);
        installer::StringTable table;
        ASSERT_TRUE(table.Load(Path(std::string(folder) + "/strings.txt")));
        std::string manual = table.Get("PATH_MANUAL");
        // PATH_MANUAL is written with backslashes. Converting them to '/' lets the path resolve
        // under the disk folder and match the package entry's name.
        std::replace(manual.begin(), manual.end(), '\\', '/');
        // A missing manual yields an empty string, which fails the "%PDF-1.4" prefix assertion.
        std::ifstream in(Path(manual), std::ios::binary);
        const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ExpectReadablePdf(pdf);
        EXPECT_NE(pdf.find(word), std::string::npos);
        const rar4::Entry *installed = packaged(manual);
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->data, pdf);
        // Every language points its menu entries at the same packaged picture.
        EXPECT_EQ(table.Get("PATH_GAME_ICON"), "tesselund.png");
    }
    const rar4::Entry *icon = packaged("tesselund.png");
    ASSERT_NE(icon, nullptr);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read from memory, which is enough for the size check; png_image_free
    // releases what the read allocated.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, icon->data.data(), icon->data.size()));
    EXPECT_EQ(image.width, 128u);
    EXPECT_EQ(image.height, 128u);
    png_image_free(&image);
}

// Tightly packed RGB rows, 3 bytes per pixel. At(10, 2) on a 1024-wide image reads index (2 × 1024
// + 10) × 3 = 6174.
struct Png {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// On any failure this returns a Png with width 0, which the size assertions then reject.
Png ReadPng(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return png;
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows, matching At's indexing.
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr))
        return {};
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    return png;
}

// TGA rows are stored bottom-up, so the row is flipped: in a 48-high logo, yTopDown 47 is row 0.
// Bytes come as BGR and are returned as RGB; {-1, -1, -1} on a failed load never equals a PNG
// pixel.
std::array<int, 3> TgaPixel(const std::string &path, int x, int yTopDown)
{
    installer::Image image;
    if (!image.LoadTga(path))
        return {-1, -1, -1};
    const uint8_t *p = image.PixelAddress(x, image.Height() - 1 - yTopDown);
    return {p[2], p[1], p[0]};
}

TEST_F(SampleDiskTest, ComposedStagesShowTheScreenAndTheLogos)
{
    // The dummy video driver stays set only while this scope lasts.
    const testsupport::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    // The rendered PNGs go to the snapshot folder, which is created when missing, and are left
    // there after the test.
    std::filesystem::create_directories(KESTRUNE_SNAPSHOT_DIR);
    const std::pair<StageScreen, const char *> screens[] = {{StageScreen::InstallMenu, "install"},
                                                            {StageScreen::Progress, "progress"},
                                                            {StageScreen::Licence, "licence"},
                                                            {StageScreen::Language, "language"}};
    for (const auto &[screen, name] : screens) {
        SCOPED_TRACE(name);
        const std::string png = std::string(KESTRUNE_SNAPSHOT_DIR) + "/installer-stage-" + name + ".png";
        StageShot shot;
        shot.disk = s_dir->Path();
        shot.screen = screen;
        const auto status = RenderStage(shot, png);
        ASSERT_TRUE(status) << status.Error();
        const Png shown = ReadPng(png);
        ASSERT_EQ(shown.width, 1024);
        ASSERT_EQ(shown.height, 768);
        // The stage is centred; the screen around it is black; the logos sit on the bottom edge.
        EXPECT_EQ(shown.At(236, 164), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(shown.At(10, 10), (std::array<int, 3>{0, 0, 0}));
        // logoL is 48 high, so its bottom row 47 lands on screen row 767 at the left edge.
        EXPECT_EQ(shown.At(0, 767), TgaPixel(Path("MainMedia/logoL.tga"), 0, 47));
        // logoM is 204 wide, centred at x = 410, and 56 high at rows 712 to 767; screen row 747 is
        // its row 35.
        EXPECT_EQ(shown.At(410 + 100, 767 - 20), TgaPixel(Path("MainMedia/logoM.tga"), 100, 35));
        // logoR is 160 wide and 48 high in the bottom-right corner, spanning x 864 to 1023 and y
        // 720 to 767; (1023, 720) is its pixel (159, 0).
        EXPECT_EQ(shown.At(1023, 720), TgaPixel(Path("MainMedia/logoR.tga"), 159, 0));
        // The background's footer, unchanged by the screen's drawing.
        EXPECT_EQ(shown.At(237 + 5, 164 + 435), TgaPixel(Path("MediaEngl/back_install.tga"), 5, 435));
    }
}

} // namespace
} // namespace sampledisk
