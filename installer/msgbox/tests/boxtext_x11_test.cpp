// The box's text as a user sees it, on a virtual X display of 1024 by 768 pixels, measured on the
// box's pixels: each script of the installer's string tables drawn (beside SDL's box, which these
// boxes were before), shaped and in its direction; and a box of any length on the screen, its
// buttons with it.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "installer/testsupport/x11box.h"
#include "testsupport/program.h"
#include "testsupport/tempdir.h"

#include <fontconfig/fontconfig.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char **environ;

namespace {

using namespace installer::test;

// The edge of the box's focused button, which it draws after its message: the box is drawn once
// it shows, and the buttons stand from its top down.
constexpr std::uint32_t kFocusEdge = 0x3465A4;
// A character that no font has (the test checks it): what stands for it in a box tells nothing of
// the character it replaces.
constexpr char32_t kInNoFont = 0x10FFFD;

std::vector<char32_t> BeyondAscii(std::string_view text)
{
    std::vector<char32_t> characters;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i)
            c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        if (c >= 0x80)
            characters.push_back(c);
        at += length;
    }
    return characters;
}

// The text with each character beyond ASCII replaced by the one no font has.
std::string Replaced(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            out += "\U0010FFFD";
    }
    return out;
}

// The text with a zero-width non-joiner between each two letters beyond ASCII: drawn as the text
// is, where its letters are not joined, and each letter in the form it has alone where they are.
std::string Unjoined(std::string_view text)
{
    std::string out;
    bool afterLetter = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xC0 && afterLetter)
            out += "\u200C";
        if (byte < 0x80 || byte >= 0xC0)
            afterLetter = byte >= 0xC0;
        out += c;
    }
    return out;
}

// The files of the installed fonts that have every one of `characters` (`every`), or any of them.
std::set<std::string> FontFiles(const std::vector<char32_t> &characters, bool every)
{
    FcInit();
    std::set<std::string> files;
    const auto add = [&files](const std::vector<char32_t> &wanted) {
        FcCharSet *set = FcCharSetCreate();
        for (const char32_t c : wanted)
            FcCharSetAddChar(set, c);
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
        FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files.insert(reinterpret_cast<const char *>(file));
        }
        if (fonts != nullptr)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcCharSetDestroy(set);
    };
    if (every) {
        add(characters);
    } else {
        for (const char32_t c : characters)
            add({c});
    }
    return files;
}

// A fontconfig file (for FONTCONFIG_FILE) of the machine's own configuration without `hidden`;
// empty when the machine's own cannot be found.
std::string ConfigWithout(const testsupport::TempDir &folder, const std::set<std::string> &hidden)
{
    FcChar8 *system = FcConfigGetFilename(nullptr, nullptr);
    if (system == nullptr)
        return {};
    const std::string path = folder.Path() + "/fonts.conf";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <include ignore_missing=\"yes\">" << reinterpret_cast<const char *>(system) << "</include>\n"
        << "  <selectfont><rejectfont>\n";
    for (const std::string &file : hidden)
        out << "    <glob>" << file << "</glob>\n";
    out << "  </rejectfont></selectfont>\n</fontconfig>\n";
    FcStrFree(system);
    return path;
}

struct BoxText {
    std::string message, first, second; // no second: one button
};

BoxText Replaced(const BoxText &box) { return {Replaced(box.message), Replaced(box.first), Replaced(box.second)}; }

enum class Drawer { Ours, Sdl };

struct Shown {
    Picture picture; // empty: it did not show wholly on the screen, or not all of it
    Placement placement;
};

// The box shown by MsgBox (or SDL's box) with `more` in its environment, looked at once it is
// drawn, then ended with its program.
Shown Show(Drawer drawer, const BoxText &box, const std::vector<std::string> &more = {})
{
    static int boxes = 0;
    const std::string title = "Kestrune text box " + std::to_string(++boxes);
    std::vector<std::string> arguments{drawer == Drawer::Ours ? KESTRUNE_MSGBOX : KESTRUNE_SDLBOX,
                                       box.second.empty() ? "1" : "2", title, "(0,0,0,0)", box.message, "(0,0,0,0)",
                                       box.first, "(0,0,0,0)", box.second, "(0,0,0,0)"};
    std::vector<std::string> environment;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string_view name = std::string_view(*variable).substr(0, std::strcspn(*variable, "="));
        const auto same = [name](const std::string &m) { return m.starts_with(std::string(name) + "="); };
        if (std::none_of(more.begin(), more.end(), same))
            environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), more.begin(), more.end());
    const auto pointers = [](std::vector<std::string> &strings) {
        std::vector<char *> out;
        for (std::string &s : strings)
            out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char *> argv = pointers(arguments), envp = pointers(environment);
    // In a process group of its own: the process that draws the box (SDL's or ours) ends with it.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ADD_FAILURE() << argv[0] << " cannot be started: " << std::strerror(spawned);
        return {};
    }
    const DisplayHandle display = OpenDisplay();
    Shown shown;
    const Window window = display ? WaitForWindow(display.get(), title) : 0;
    if (window != 0)
        shown.placement = PlacementOf(display.get(), window);
    // Only a window wholly on the screen is looked at: the screen holds no pixels of the rest.
    const Placement &at = shown.placement;
    const int screen = display ? DefaultScreen(display.get()) : 0;
    if (window != 0 && at.x >= 0 && at.y >= 0 && at.x + at.width <= DisplayWidth(display.get(), screen) &&
        at.y + at.height <= DisplayHeight(display.get(), screen)) {
        shown.picture = DrawnPicture(display.get(), window, [drawer](const Picture &picture) {
            if (drawer == Drawer::Ours)
                return std::find(picture.pixels.begin(), picture.pixels.end(), kFocusEdge) != picture.pixels.end();
            return std::any_of(picture.pixels.begin(), picture.pixels.end(),
                               [&picture](std::uint32_t pixel) { return pixel != picture.pixels[0]; });
        });
    }
    ::kill(-child, SIGKILL);
    (void)testsupport::WaitForExit(child);
    // The next box is not looked at through this one.
    if (window != 0) {
        EXPECT_TRUE(WaitUntilGone(display.get(), window));
    }
    return shown;
}

// The first row with the focused button's edge: the buttons stand from there down.
int ButtonsTop(const Picture &picture)
{
    const auto found = std::find(picture.pixels.begin(), picture.pixels.end(), kFocusEdge);
    return static_cast<int>((found - picture.pixels.begin()) / std::max(1, picture.width));
}

// Rows [top, bottom) of the picture.
std::vector<std::uint32_t> Rows(const Picture &picture, int top, int bottom)
{
    const auto width = static_cast<std::ptrdiff_t>(picture.width);
    return {picture.pixels.begin() + top * width, picture.pixels.begin() + bottom * width};
}

// The box's message: the rows above its buttons.
std::vector<std::uint32_t> Message(const Picture &picture) { return Rows(picture, 0, ButtonsTop(picture)); }
std::vector<std::uint32_t> Buttons(const Picture &picture) { return Rows(picture, ButtonsTop(picture), picture.height); }

// The first and last columns with ink (what is not the colour of the top left corner) in rows
// [0, bottom); {width, -1} for none.
std::pair<int, int> InkColumns(const Picture &picture, int bottom)
{
    int left = picture.width, right = -1;
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) != picture.pixels[0]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// The most rows without ink between two rows with ink, in rows [0, bottom): a line missing from
// lines that follow one another leaves a blank as high as a line.
int WidestBlank(const Picture &picture, int bottom)
{
    int widest = 0, blank = 0;
    bool inked = false;
    for (int y = 0; y < bottom; ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width && !ink; ++x)
            ink = picture.At(x, y) != picture.pixels[0];
        if (ink) {
            if (inked)
                widest = std::max(widest, blank);
            inked = true;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return widest;
}

struct Script {
    const char *name;
    BoxText box;
    bool rightToLeft;
    bool joined = false; // the script joins its letters
};

// Each a question with its buttons, as the installer asks it from a string table of the script.
const Script kScripts[] = {
    {"Latin", {"Insérez le CD 2 « Tesselund ».", "Réessayer", "Arrêter"}, false},
    {"Greek", {"Εισαγάγετε το CD 2.", "Επανάληψη", "Άκυρο"}, false},
    {"Cyrillic", {"Вставьте диск CD 2.", "Повтор", "Отмена"}, false},
    {"Japanese", {"CD 2 を入れてください。", "再試行", "キャンセル"}, false},
    {"Chinese", {"请插入 CD 2。請插入光碟。", "重试", "取消"}, false},
    {"Korean", {"CD 2를 넣으십시오.", "다시 시도", "취소"}, false},
    {"Arabic", {"أدخل القرص CD 2.", "إعادة", "إلغاء"}, true, true},
    {"Hebrew", {"הכנס את התקליטור CD 2.", "נסה שוב", "ביטול"}, true},
};

// Each script's box beside the same box with its characters beyond ASCII replaced by one that no
// font has: SDL's box drew some scripts, ours must draw them all, its message and its buttons.
// Pango draws a character that no installed font has as a box with its number, which differs
// from the replacement's too; so each is also held against the box drawn with every font that has
// one of its characters hidden from it (where the rest of the box is drawn as before without
// them: the fonts that only a fallback finds). Right to left scripts stand at the right of the
// box, the others at its left, and Arabic letters join: the word differs from its letters kept
// apart by zero-width non-joiners, which a box that does not join them draws as the word.
TEST(MsgBoxText, EachScriptIsDrawnWhereSdlsBoxDrewIt)
{
    ASSERT_TRUE(FontFiles({kInNoFont}, true).empty()) << "a font has U+10FFFD";
    std::vector<std::string> missing;
    std::string table = "script     SDL's box  ours\n";
    for (const Script &script : kScripts) {
        SCOPED_TRACE(script.name);
        const std::string all = script.box.message + script.box.first + script.box.second;
        const std::vector<char32_t> beyond = BeyondAscii(all);
        if (FontFiles(beyond, true).empty()) {
            missing.push_back(script.name);
            continue;
        }
        const BoxText replaced = Replaced(script.box);
        const Shown sdl = Show(Drawer::Sdl, script.box), sdlReplaced = Show(Drawer::Sdl, replaced);
        const bool sdlDrew = !sdl.picture.pixels.empty() && sdl.picture != sdlReplaced.picture;

        const Shown ours = Show(Drawer::Ours, script.box), oursReplaced = Show(Drawer::Ours, replaced);
        ASSERT_FALSE(ours.picture.pixels.empty() || oursReplaced.picture.pixels.empty()) << "the box did not show";
        const Picture &picture = ours.picture;
        const bool drawn = Message(picture) != Message(oursReplaced.picture);
        const bool labelsDrawn = Buttons(picture) != Buttons(oursReplaced.picture);
        EXPECT_TRUE(drawn) << "the message is drawn as characters that no font has";
        EXPECT_TRUE(labelsDrawn) << "the buttons are labelled with characters that no font has";
        EXPECT_TRUE(!sdlDrew || (drawn && labelsDrawn)) << "SDL's box drew it";
        table += std::string(script.name) + std::string(11 - std::strlen(script.name), ' ') +
                 (sdlDrew ? "drawn      " : "not drawn  ") + (drawn && labelsDrawn ? "drawn" : "not drawn") + "\n";

        std::set<std::string> having = FontFiles(beyond, false), others = FontFiles({'A'}, true);
        std::erase_if(others, [&having](const std::string &file) { return having.contains(file); });
        if (!others.empty()) {
            const testsupport::TempDir folder("msgbox-fonts");
            const std::string config = ConfigWithout(folder, having);
            ASSERT_FALSE(config.empty()) << "fontconfig's own configuration is not found";
            const std::string hide = "FONTCONFIG_FILE=" + config;
            if (Show(Drawer::Ours, replaced, {hide}).picture == oursReplaced.picture) {
                const Picture hidden = Show(Drawer::Ours, script.box, {hide}).picture;
                EXPECT_TRUE(Message(hidden) != Message(picture))
                    << "the message is drawn as when no font has its characters";
                EXPECT_TRUE(Buttons(hidden) != Buttons(picture))
                    << "the labels are drawn as when no font has their characters";
            }
        }

        const auto [left, right] = InkColumns(picture, ButtonsTop(picture));
        const double middle = (left + right) / 2.0;
        if (script.rightToLeft) {
            EXPECT_GT(middle, picture.width / 2.0 + 8) << "not at the right";
        } else {
            EXPECT_LT(middle, picture.width / 2.0 - 8) << "not at the left";
        }
        if (script.joined) {
            EXPECT_TRUE(Show(Drawer::Ours, {Unjoined(script.box.message), script.box.first, script.box.second}).picture !=
                        picture)
                << "its letters are not joined";
        }
    }
    std::printf("%s", table.c_str());
    if (!missing.empty()) {
        std::string names;
        for (const std::string &name : missing)
            names += " " + name;
        GTEST_SKIP() << "no installed font has every character of:" << names
                     << " (fonts-dejavu-core, fonts-wqy-microhei have them)";
    }
}

// A box of any length stands on the screen of 1024 by 768 pixels with room for a window manager's
// frame about it, its buttons drawn with it: the text is broken into lines that fit the screen's
// width, and a text longer than the screen is high is cut, each line it keeps shown inside the
// box; the end of a cut text, where a question asks what the buttons answer, still shows.
TEST(MsgBoxText, ABoxOfAnyLengthFitsTheScreen)
{
    constexpr int kTitleBar = 32, kBorder = 4;
    // Where the text's ink never is: at the box's edges. Less than a line's height of its font.
    constexpr int kMargin = 8, kLeastLine = 13;
    const DisplayHandle display = OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    const int screenWidth = DisplayWidth(display.get(), DefaultScreen(display.get()));
    const int screenHeight = DisplayHeight(display.get(), DefaultScreen(display.get()));
    ASSERT_EQ(std::make_pair(screenWidth, screenHeight), std::make_pair(1024, 768));

    std::string path = "/home/user";
    for (int i = 0; path.size() < 4000; ++i)
        path += "/folder" + std::to_string(i);
    path.resize(4000);
    std::string lines, rightToLeft, sentence;
    for (int i = 0; i < 300; ++i) {
        lines += "line " + std::to_string(i) + "\n";
        rightToLeft += "שורה " + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 300; ++i)
        sentence += "word" + std::to_string(i) + " ";
    std::string label;
    for (int i = 0; i < 60; ++i)
        label += "Yes ";
    const struct {
        const char *what;
        BoxText box;
    } cases[] = {
        {"a path of 4,000 bytes", {"The folder " + path + " cannot be written.", "OK", ""}},
        {"300 short lines", {lines, "OK", ""}},
        {"300 short lines right to left", {rightToLeft, "OK", ""}},
        {"a sentence wider than the screen", {sentence, "Yes", "No"}},
        {"a button's label wider than the screen", {"Go on?", label, "No"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown = Show(Drawer::Ours, c.box);
        const Placement &at = shown.placement;
        EXPECT_FALSE(shown.picture.pixels.empty()) << "the box with its buttons is not on the screen";
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + at.width, screenWidth);
        EXPECT_LE(at.y + at.height, screenHeight);
        EXPECT_LE(at.width + 2 * kBorder, screenWidth);
        EXPECT_LE(at.height + kTitleBar + 2 * kBorder, screenHeight);
        if (!shown.picture.pixels.empty()) {
            const auto [left, right] = InkColumns(shown.picture, ButtonsTop(shown.picture));
            EXPECT_GE(left, kMargin) << "the text reaches into the box's left margin";
            EXPECT_LT(right, shown.picture.width - kMargin) << "the text reaches into the box's right margin";
            EXPECT_LT(WidestBlank(shown.picture, ButtonsTop(shown.picture)), kLeastLine) << "a line is missing";
        }
    }
    EXPECT_TRUE(Show(Drawer::Ours, {"The folder " + path + " cannot be written. Remove it?", "Yes", "No"}).picture !=
                Show(Drawer::Ours, {"The folder " + path + " cannot be written. Keep it?", "Yes", "No"}).picture)
        << "the end of a cut text does not show";
}

} // namespace
