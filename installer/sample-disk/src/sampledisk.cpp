/*
 * Writes a sample installer disk into a folder: TGA screens and controls drawn with Picture,
 * per-language text files, PDF manuals, rar4 packages, settings packs, empty disk markers and two
 * small shell scripts. Everything but the archives and file permissions is written through one
 * DiskWriter. It keeps the first failure and skips the writes after it, and WriteSampleDisk
 * returns that status. A highlight picture is made by drawing an item highlighted on a copy of its
 * finished background and cutting out the item's rectangle, so it lines up with the background
 * exactly.
 */
#include "sampledisk/sampledisk.h"

#include "com/text.h"
#include "installer/codepage.h"
#include "manual.h"
#include "sampledisk/paint.h"
#include "texts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace sampledisk {

using installer::Rect;
using installer::Status;

namespace {

// The size of every screen background; Cut relies on this height to flip rows, so each highlight
// is cut from a picture of this size.
constexpr int32_t kStageWidth = 550;
constexpr int32_t kStageHeight = 440;

constexpr Rgb kNightTop{11, 20, 38};
constexpr Rgb kNightMiddle{27, 43, 70};
constexpr Rgb kNightBottom{7, 11, 21};
constexpr Rgb kGold{217, 180, 90};
constexpr Rgb kPaleGold{244, 222, 160};
constexpr Rgb kParchment{211, 203, 192};
constexpr Rgb kMuted{120, 128, 146};
constexpr Rgb kInk{24, 22, 30};
constexpr Rgb kTeal{63, 167, 160};

// A fixed pseudo-random value in [0, 1) for a pair of numbers, so every run draws the same picture.
float Hash(int32_t a, int32_t b)
{
    // The two inputs are multiplied by different constants and mixed with two xor-shifts. Only the
    // low 16 bits are kept, so dividing by 65536 gives a value below 1.
    uint32_t h = static_cast<uint32_t>(a) * 374761393u + static_cast<uint32_t>(b) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

std::vector<std::string> Wrap(Picture &picture, const std::string &text, int32_t points, int32_t width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word;
    std::string line;
    while (words >> word) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        // Widths are measured in the regular weight; a single word wider than the limit stays
        // whole on its own line.
        if (!line.empty() && picture.TextWidth(candidate, points, false) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void Triangle(Picture &p, int32_t cx, int32_t cy, int32_t half, bool up, Rgb colour)
{
    for (int32_t row = 0; row <= half; ++row) {
        // The triangle is half + 1 rows tall, one pixel wide at the tip and 2 * half + 1 wide at
        // the base; when it points up, the tip is its top row. With half 5 and cy 10 pointing up,
        // it covers rows 8 to 13.
        const int32_t y = up ? cy - half / 2 + row : cy + half / 2 - row;
        p.Fill({cx - row, y, 2 * row + 1, 1}, colour);
    }
}

// The island at night, its tiles lit from left to right up to `lit` (0 to 1).
void PaintScene(Picture &p, const Rect &r, float lit)
{
    // Sky fills the top two thirds and sea the rest; the sea's height is whatever the sky leaves,
    // so integer division loses no row.
    p.VerticalGradient({r.x, r.y, r.width, r.height * 2 / 3}, {8, 14, 34}, {38, 74, 104});
    p.VerticalGradient({r.x, r.y + r.height * 2 / 3, r.width, r.height - r.height * 2 / 3}, {22, 52, 80}, {6, 16, 32});
    // Ninety stars are placed by Hash in the upper 55% of the scene, so every run places them the
    // same.
    for (int i = 0; i < 90; ++i) {
        const int32_t x = r.x + static_cast<int32_t>(Hash(i, 1) * r.width);
        const int32_t y = r.y + static_cast<int32_t>(Hash(i, 2) * r.height * 0.55f);
        p.Blend(x, y, {255, 250, 230}, 0.35f + 0.6f * Hash(i, 3));
    }
    const float moonX = r.x + r.width * 0.82f;
    const float moonY = r.y + r.height * 0.26f;
    // Two faint wide discs make the glow and a small bright one the moon; a dark disc offset over
    // the moon leaves a crescent.
    p.Disc(moonX, moonY, 26, {255, 240, 200}, 0.08f);
    p.Disc(moonX, moonY, 17, {255, 240, 200}, 0.15f);
    p.Disc(moonX, moonY, 11, {250, 238, 205});
    p.Disc(moonX + 4, moonY - 3, 10, {38, 60, 92}, 0.35f);
    // Moonlight on the sea.
    for (int32_t y = r.y + r.height * 2 / 3 + 2; y < r.y + r.height; y += 3) {
        const float spread = 6 + (y - r.y - r.height * 2 / 3) * 0.6f;
        p.Fill({static_cast<int32_t>(moonX - spread * Hash(y, 7)), y, static_cast<int32_t>(spread * 1.4f), 1},
               {240, 225, 170}, 0.25f);
    }
    // The island: a hill of diamond tiles.
    const float tile = 9;
    // The screen y of the hill's top at x. A baseline at 70% of the height is raised by two bell
    // curves centred at 36% and 66% of the width, peaking at 34% and 16% of the height.
    const auto hill = [&](float x) {
        const float t = (x - r.x) / r.width;
        return r.y + r.height * 0.70f - r.height * (0.34f * std::exp(-std::pow((t - 0.36f) / 0.2f, 2.0f)) +
                                                   0.16f * std::exp(-std::pow((t - 0.66f) / 0.12f, 2.0f)));
    };
    // Columns cover the middle 90% of the width: for the 542-pixel scene that is 487.8 / 9, so 54
    // columns.
    const int columns = static_cast<int>(r.width * 0.9f / tile);
    for (int c = 0; c < columns; ++c) {
        const float x = r.x + r.width * 0.05f + c * tile + tile / 2;
        const float top = hill(x);
        // Column c is lit while c / columns is below lit: with 54 columns and lit 0.55, columns 0
        // to 29 are lit and 30 onwards are dark.
        const bool isLit = static_cast<float>(c) / columns < lit;
        int row = 0;
        // Tiles stack upward from the baseline one tile apart until they pass the hill's top; odd
        // rows shift half a tile so the diamonds interlock.
        for (float y = r.y + r.height * 0.70f; y > top; y -= tile, ++row) {
            const float shade = Hash(c, row);
            // Lit tiles grow 4% paler toward the pale gold for each row up the hill.
            const Rgb colour = isLit ? Mix(Mix(kTeal, kGold, shade), kPaleGold, row * 0.04f)
                                     : Mix({30, 48, 70}, {52, 74, 98}, shade);
            // A radius a little over half a tile makes neighbours overlap, so no gaps show between
            // the tiles.
            p.Diamond(x + (row % 2) * tile / 2, y, tile / 2 + 0.2f, colour, isLit ? 0.95f : 0.8f);
        }
    }
    p.Frame(r, kGold, 0.7f);
    p.Frame({r.x - 2, r.y - 2, r.width + 4, r.height + 4}, kGold, 0.25f);
}

void PaintHeader(Picture &p, const std::string &title, const std::string &subtitle, bool big)
{
    // A faint field of 7 rows by 40 diamonds, 15 pixels apart, sits behind the header, with
    // alternate rows shifted half a step.
    for (int row = 0; row < 7; ++row)
        for (int c = 0; c < 40; ++c)
            p.Diamond(c * 15 + (row % 2) * 7.5f, row * 15 + 2, 7.2f, Mix(kNightMiddle, kTeal, Hash(c, row)),
                      0.06f + 0.08f * Hash(row, c));
    const int32_t size = big ? 26 : 18;
    // The name is drawn first in dark brown one pixel right and one lower, then in gold on top,
    // which gives it a shadow.
    p.Text(276, big ? 15 : 14, "TESSELUND", size, {40, 28, 10}, true, Align::Centre);
    p.Text(275, big ? 14 : 13, "TESSELUND", size, kGold, true, Align::Centre);
    // In the big layout the title is small, regular and parchment-coloured under a 26-point name.
    // In the small layout it is 11-point bold pale gold under an 18-point name.
    p.Text(275, big ? 62 : 52, title, big ? 8 : 11, big ? kParchment : kPaleGold, !big, Align::Centre);
    if (!subtitle.empty())
        p.Text(275, 76, subtitle, 8, kMuted, false, Align::Centre);
    p.Fill({30, 100, 490, 1}, kGold, 0.55f);
    p.Fill({80, 102, 390, 1}, kGold, 0.25f);
}

Picture Background(const std::string &title, const std::string &subtitle, bool big)
{
    Picture p(kStageWidth, kStageHeight);
    // Both gradients meet row 300 in the same middle colour, so no seam shows.
    p.VerticalGradient({0, 0, kStageWidth, 300}, kNightTop, kNightMiddle);
    p.VerticalGradient({0, 300, kStageWidth, 140}, kNightMiddle, kNightBottom);
    PaintHeader(p, title, subtitle, big);
    p.Text(275, 424, "\xC2\xA9 2003 Orrindale. All rights reserved.", 7, kMuted, false, Align::Centre);
    return p;
}

void MenuBand(Picture &p, int32_t top, int32_t height)
{
    // A darkened full-width band, with gold lines fading to the right along its top and bottom
    // rows.
    p.Fill({0, top, kStageWidth, height}, {0, 0, 0}, 0.35f);
    p.HorizontalGradient({0, top, kStageWidth, 1}, kGold, kNightBottom, 0.8f);
    p.HorizontalGradient({0, top + height - 1, kStageWidth, 1}, kGold, kNightBottom, 0.8f);
}

// A menu item as the background shows it, or as its highlight picture.
void MenuItem(Picture &p, int32_t x, int32_t y, int32_t width, const std::string &label, bool highlighted)
{
    // A highlighted item is 21 rows tall from y, with its right half darkening again; its marker
    // grows and turns ink-coloured, and its label turns bold ink.
    if (highlighted) {
        p.HorizontalGradient({x, y, width, 21}, kPaleGold, kGold);
        p.HorizontalGradient({x + width / 2, y, width - width / 2, 21}, kGold, {90, 70, 40}, 0.9f);
        p.Fill({x, y, width, 1}, {255, 245, 210}, 0.7f);
        p.Diamond(x + 14, y + 10.5f, 4.5f, kInk);
        p.Text(x + 28, y + 3, label, 9, kInk, true);
    } else {
        p.Diamond(x + 14, y + 10.5f, 3.5f, kGold, 0.8f);
        p.Text(x + 28, y + 3, label, 9, kParchment, false);
    }
}

void Button(Picture &p, const Rect &r, const std::string &label, bool highlighted)
{
    if (highlighted) {
        p.VerticalGradient(r, kPaleGold, kGold);
        p.Frame(r, {255, 245, 210});
        p.Text(r.x + r.width / 2, r.y + 3, label, 8, kInk, true, Align::Centre);
    } else {
        p.VerticalGradient(r, {40, 58, 88}, {16, 26, 44});
        p.Frame(r, kGold, 0.8f);
        p.Text(r.x + r.width / 2, r.y + 3, label, 8, kParchment, true, Align::Centre);
    }
}

void CheckBoxFrame(Picture &p, int32_t x, int32_t y, const std::string &label)
{
    p.Fill({x, y, 20, 20}, {4, 8, 16}, 0.8f);
    p.Frame({x, y, 20, 20}, kGold, 0.9f);
    p.Text(x + 28, y + 3, label, 9, {230, 215, 189}, false);
}

// The picture of one part of a picture: what a highlight shows over its item.
Picture Cut(Picture &from, const Rect &r)
{
    Picture part(r.width, r.height);
    // The canvas addresses rows from the bottom, so the top-down y becomes kStageHeight - y -
    // height. For example, the item at {0, 308, 126, 21} is read from row 111.
    part.Canvas().DrawImageRect(from.Pixels(), 0, 0, {r.x, kStageHeight - r.y - r.height, r.width, r.height}, 1.0f);
    return part;
}

class DiskWriter {
public:
    explicit DiskWriter(std::filesystem::path root) : m_root(std::move(root)) {}

    // A failure is kept, and every later write is skipped: the first failure is the one reported.
    void Save(Picture &picture, const std::string &relative)
    {
        if (!m_status)
            return;
        const auto path = m_root / relative;
        std::error_code error;
        // A folder that cannot be made is not reported here; the write into it that follows fails
        // and reports it.
        std::filesystem::create_directories(path.parent_path(), error);
        m_status = WriteTga(picture.Pixels(), path.string());
    }
    void SaveText(const std::string &bytes, const std::string &relative)
    {
        if (!m_status)
            return;
        const auto path = m_root / relative;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out)
            m_status = Status::Failure("cannot write \"" + path.string() + "\"");
    }
    void Fail(const std::string &why)
    {
        if (m_status)
            m_status = Status::Failure(why);
    }
    // The highlight of a rectangle: the same place drawn highlighted, cut out.
    void SaveHighlight(const Picture &background, const Rect &r, const std::function<void(Picture &)> &draw,
                       const std::string &relative)
    {
        // The background is copied, so it stays unhighlighted for the next item drawn over it.
        Picture lit = background;
        draw(lit);
        Picture part = Cut(lit, r);
        Save(part, relative);
    }
    const Status &Result() const { return m_status; }

private:
    std::filesystem::path m_root;
    Status m_status = Status::Ok();
};

std::string Encode(const std::string &utf8, bool utf16)
{
    // If the conversion fails, the text becomes empty, and so does a CP1252 result for characters
    // outside that code page.
    const auto wide = installer::Utf8ToUtf16(utf8).value_or(std::u16string());
    if (!utf16)
        return installer::EncodeCodePage(wide, "CP1252").value_or(std::string());
    // UTF-16 output starts with the little-endian byte order mark FF FE, and each unit is written
    // low byte first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : wide) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string WindowsLines(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A file's worth of bytes that a person can still recognise, different for every seed.
std::string Filler(size_t size, uint32_t seed)
{
    std::string out(size, ' ');
    uint32_t state = seed * 2654435761u + 1;
    for (char &c : out) {
        // Each step advances the state and takes a lowercase letter, a to z, from its bits above
        // the lowest 16.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    return out;
}

// The game's picture for the desktop's menus: tiles of the island in the night.
std::string GameIconPng()
{
    Picture icon(128, 128);
    icon.VerticalGradient({0, 0, 128, 128}, kNightMiddle, kNightBottom);
    // Nine diamonds form an isometric 3 by 3 grid: column minus row moves right and column plus
    // row moves down, so column 1, row 1 lands at (64, 64), under the pale centre diamond.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            icon.Diamond(64.0f + (column - row) * 22.0f, 20.0f + (column + row) * 22.0f, 15.5f,
                         Mix(kTeal, kGold, Hash(column, row)));
    }
    icon.Diamond(64, 64, 9, kPaleGold);
    icon.Frame({0, 0, 128, 128}, kGold, 0.8f);
    // Gives an empty string if the PNG cannot be encoded.
    return EncodePng(icon.Pixels()).value_or(std::string());
}

// The manual in the language's words.
std::string ManualOf(const Language &language)
{
    const Words &w = WordsFor(language.code);
    // The tagline, the body and the play hint become the manual's three paragraphs, under the
    // language's word for the manual.
    return ManualPdf("TESSELUND", w.manual, {w.tagline, w.manualBody, w.playHint});
}

} // namespace

std::string ManualPath(const Language &language)
{
    return "Manual/manual_" + com::Lower(language.code) + ".pdf";
}

const std::vector<Package> &Packages()
{
    // Built once, on first use, and shared by every later call.
    static const std::vector<Package> kPackages = [] {
        std::vector<Package> packages;
        // Besides data files, readme, registration page and icon, the core package gets one manual
        // per language; the two fillers are 3 MiB and 1 MiB.
        std::vector<rar4::Entry> core = {{"Data", "", rar4::Entry::Directory},
                                         {"Data/tiles.dat", Filler(3u << 20, 1)},
                                         {"Data/kingdom.dat", Filler(1u << 20, 2)},
                                         {"readme.txt", "Tesselund\n\nPiece the old kingdom together, tile by tile.\n"},
                                         {"register.html", "<html><body><h1>Register Tesselund</h1></body></html>\n"},
                                         {"tesselund.png", GameIconPng()},
                                         {"Manual", "", rar4::Entry::Directory}};
        for (const Language &language : Languages())
            core.push_back({ManualPath(language), ManualOf(language)});
        packages.push_back({"Disk1", "Packages/core.rar", std::move(core)});
        packages.push_back({"Disk1", "Packages/maps.rar",
                            {{"Maps\\island.map", Filler(1u << 20, 3)}, {"Maps\\coast.map", Filler(512u << 10, 4)}}});
        packages.push_back({"Disk2", "Packages/music.rar", {{"Music\\theme.dat", Filler(2u << 20, 5)}}});
        return packages;
    }();
    return kPackages;
}

uint64_t UnpackedSize(const Package &package)
{
    uint64_t size = 0;
    // Directories add nothing and only file entries count; the maps package, for one, holds 1 MiB
    // plus 512 KiB, 1572864 bytes.
    for (const rar4::Entry &entry : package.entries)
        size += entry.kind == rar4::Entry::File ? entry.data.size() : 0;
    return size;
}

namespace {

std::string PackageLines()
{
    std::string lines;
    for (size_t n = 0; n < Packages().size(); ++n) {
        const Package &p = Packages()[n];
        std::string path = p.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        // n follows the order of Packages. The maps package gives PATH_SOURCE1, a tab, then
        // Disk1:Packages\maps.rar 1572864.
        lines += "PATH_SOURCE" + std::to_string(n) + "\t" + p.marker + ":" + path + " " + std::to_string(UnpackedSize(p)) + "\n";
    }
    return lines;
}

std::string StringsFile(const Language &language)
{
    const Words &w = WordsFor(language.code);
    std::string manual = ManualPath(language);
    std::replace(manual.begin(), manual.end(), '/', '\\');
    // Lines are a key and a value separated by a tab: the character set first, then the language's
    // own strings, then the fixed paths, sizes and settings.
    std::string text = "LNG_CHARSET\tANSI_CHARSET\n";
    text += w.strings;
    text += "STR_VERSION_STRING\t1.0.0\n"
            + PackageLines() +
            "PATH_MAIN_EXECUTABLE\tTesselund\n"
            "PATH_GAME_DIR\tTesselund\n"
            "PATH_GAME_EXE\tTesselund\n"
            "PATH_GAME_REGISTER\tregister.html\n"
            "PATH_MANUAL\t" + manual + "\n"
            "PATH_GAME_ICON\ttesselund.png\n"
            "PATH_README\treadme.txt\n"
            "PATH_READER_INSTALL\tReader\\setup.exe\n"
            "PATH_ADD_INSTALL_0\tEditor\\setup\n"
            "INT_SPACE_NEED\t16\n"
            "INT_FORCEREBOOT\t0\n"
            "INT_PROGRESS_PERCENT_X\t308\n"
            "URL_HOMEPAGE\thttps://tesselund.example.org/\n"
            "URL_SPONSOR_HOMEPAGE\thttps://orrindale.example.org/\n";
    // The whole file gets Windows line ends before it is encoded.
    return WindowsLines(text);
}

Picture Logo(int32_t width, int32_t height, const std::function<void(Picture &)> &draw)
{
    Picture p(width, height);
    // Every logo starts from the same dark gradient before its own drawing runs on top.
    p.VerticalGradient({0, 0, width, height}, {16, 24, 40}, {4, 6, 12});
    draw(p);
    return p;
}

void WriteMainMedia(DiskWriter &disk)
{
    // Logo widths are multiples of 4 pixels: 24-bit rows without padding.
    Picture left = Logo(160, 48, [](Picture &p) {
        p.Diamond(24, 24, 15, kGold);
        p.Diamond(24, 24, 9, {16, 24, 40});
        p.Diamond(24, 24, 4, kGold);
        p.Text(46, 10, "ORRINDALE", 12, kPaleGold, true);
        p.Text(47, 29, "interactive", 7, kMuted, false);
    });
    disk.Save(left, "MainMedia/logoL.tga");
    Picture middle = Logo(204, 56, [](Picture &p) {
        for (int c = 0; c < 25; ++c)
            p.Diamond(6 + c * 8, 48, 3.6f, Mix(kTeal, kGold, Hash(c, 9)), 0.9f);
        p.Text(102, 7, "TESSELUND", 20, kGold, true, Align::Centre);
    });
    disk.Save(middle, "MainMedia/logoM.tga");
    Picture right = Logo(160, 48, [](Picture &p) {
        p.Frame({112, 6, 36, 36}, kParchment);
        p.Text(130, 13, "12+", 11, kParchment, true, Align::Centre);
        p.Text(100, 10, "Strategy", 8, kParchment, false, Align::Right);
        p.Text(100, 25, "for 1-4 players", 7, kMuted, false, Align::Right);
    });
    disk.Save(right, "MainMedia/logoR.tga");

    // The language screen uses the big layout with one band holding all five languages and an exit
    // item, over a scene lit to 55%.
    Picture language = Background("Choose your language  \xC2\xB7  Choisissez votre langue  \xC2\xB7  Sprache w\xC3\xA4hlen",
                                  "", true);
    PaintScene(language, {4, 110, 542, 161}, 0.55f);
    MenuBand(language, 300, 112);
    // names and files run in the same order, so the i-th label's highlight is saved under the i-th
    // file name.
    const char *names[] = {"English", "Fran\xC3\xA7" "ais", "Deutsch", "Italiano", "Espa\xC3\xB1ol"};
    const char *files[] = {"english", "french", "german", "italian", "spanish"};
    for (int i = 0; i < 5; ++i)
        MenuItem(language, 0, 308 + 20 * i, 126, names[i], false);
    MenuItem(language, 404, 388, 146, "Exit / Quitter", false);
    disk.Save(language, "MainMedia/back_language.tga");
    // Items are 20 rows apart but 21 tall, so each highlight also covers the next item's first
    // row.
    for (int i = 0; i < 5; ++i)
        disk.SaveHighlight(language, {0, 308 + 20 * i, 126, 21},
                           [&](Picture &p) { MenuItem(p, 0, 308 + 20 * i, 126, names[i], true); },
                           std::string("MainMedia/text_language_") + files[i] + ".tga");
    disk.SaveHighlight(language, {404, 388, 146, 21},
                       [](Picture &p) { MenuItem(p, 404, 388, 146, "Exit / Quitter", true); },
                       "MainMedia/text_language_exit.tga");

    // The progress animation: the island's tiles light up tenth by tenth.
    for (int frame = 1; frame <= 10; ++frame) {
        // Frame n lights n tenths of the columns and is saved as installfr_01.tga to
        // installfr_10.tga.
        Picture art(542, 161);
        PaintScene(art, {0, 0, 542, 161}, frame / 10.0f);
        char name[32];
        std::snprintf(name, sizeof name, "MainMedia/installfr_%02d.tga", frame);
        disk.Save(art, name);
    }
}

void MenuScreen(DiskWriter &disk, const std::string &folder, const std::string &file, const std::string &prefix,
                const Words &w, const std::vector<std::pair<std::string, std::string>> &items, const char *hint)
{
    Picture back = Background(w.tagline, "", true);
    PaintScene(back, {4, 110, 542, 161}, 1.0f);
    MenuBand(back, 300, 112);
    // Each item is a file-name part paired with its label; only the label is drawn, and the file
    // part names its highlight.
    for (size_t i = 0; i < items.size(); ++i)
        MenuItem(back, 0, 308 + 20 * static_cast<int32_t>(i), 215, items[i].second, false);
    back.Fill({236, 312, 1, 88}, kGold, 0.4f);
    int32_t y = 318;
    // The hint is wrapped to 280 pixels and set right of the divider at x 236, one line every 15
    // rows.
    for (const auto &line : Wrap(back, hint, 8, 280)) {
        back.Text(252, y, line, 8, kParchment, false);
        y += 15;
    }
    disk.Save(back, folder + "/" + file);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto top = 308 + 20 * static_cast<int32_t>(i);
        // The lambda runs inside SaveHighlight before this iteration ends, so i and top still hold
        // this item's values when it draws.
        disk.SaveHighlight(back, {0, top, 215, 21},
                           [&](Picture &p) { MenuItem(p, 0, top, 215, items[i].second, true); },
                           folder + "/" + prefix + items[i].first + ".tga");
    }
}

void ButtonHighlights(DiskWriter &disk, const Picture &back, const std::string &folder,
                      const std::vector<std::tuple<std::string, Rect, std::string>> &buttons)
{
    for (const auto &[file, rect, label] : buttons) {
        // Some compilers (clang 14) refuse a lambda that captures a structured binding: name them first.
        const Rect &at = rect;
        const std::string &text = label;
        disk.SaveHighlight(back, at, [&](Picture &p) { Button(p, at, text, true); }, folder + "/" + file);
    }
}

void WriteLanguage(DiskWriter &disk, const Language &language)
{
    const Words &w = WordsFor(language.code);
    const std::string folder = language.folder;

    // The strings file is UTF-16 for languages that ask for it and CP1252 for the others; the
    // licence is always CP1252.
    disk.SaveText(Encode(StringsFile(language), language.utf16), folder + "/strings.txt");
    disk.SaveText(Encode(WindowsLines(w.licence), false), folder + "/license.txt");

    // A small version badge showing the language code is saved as this folder's logoR.tga.
    Picture badge(64, 24);
    badge.VerticalGradient({0, 0, 64, 24}, kGold, {150, 112, 40});
    badge.Text(32, 5, std::string("v1.0 ") + language.code, 8, kInk, true, Align::Centre);
    disk.Save(badge, folder + "/logoR.tga");

    MenuScreen(disk, folder, "back_install.tga", "text_install_", w,
               {{"install", w.install}, {"registration", w.registration}, {"readme", w.readme},
                {"manual", w.manual}, {"exit", w.exit}},
               w.menuHint);
    MenuScreen(disk, folder, "back_play.tga", "text_play_", w,
               {{"play", w.play}, {"registration", w.registration}, {"manual", w.manual},
                {"uninstall", w.uninstall}, {"exit", w.exit}},
               w.playHint);

    Picture licence = Background(w.licenceTitle, "", false);
    // The licence screen has a dark text panel framed two pixels outside its edge, a strip down
    // its right side, and two buttons below.
    licence.Fill({20, 115, 505, 201}, {2, 6, 14}, 0.6f);
    licence.Frame({18, 113, 511, 205}, kGold, 0.7f);
    licence.Fill({506, 115, 18, 201}, {40, 58, 88}, 0.5f);
    const Rect accept{146, 336, 125, 20};
    const Rect cancel{281, 336, 125, 20};
    Button(licence, accept, w.accept, false);
    Button(licence, cancel, w.cancel, false);
    disk.Save(licence, folder + "/back_license.tga");
    ButtonHighlights(disk, licence, folder,
                     {{"text_license_accept.tga", accept, w.accept}, {"text_license_cancel.tga", cancel, w.cancel}});

    Picture options = Background(w.optionsTitle, "", false);
    // The options and quality screens use a shorter scene, 140 rows, which leaves room for their
    // check boxes, field and buttons.
    PaintScene(options, {4, 110, 542, 140}, 1.0f);
    CheckBoxFrame(options, 150, 270, w.desktopIcon);
    options.Text(75, 295, w.installFolder, 8, kMuted, false);
    options.Fill({75, 311, 405, 20}, {2, 6, 14}, 0.85f);
    options.Frame({75, 311, 405, 20}, kGold, 0.6f);
    const Rect install{79, 339, 125, 20};
    const Rect browse{213, 339, 125, 20};
    const Rect optionsCancel{346, 339, 125, 20};
    Button(options, install, w.install, false);
    Button(options, browse, w.browse, false);
    Button(options, optionsCancel, w.cancel, false);
    disk.Save(options, folder + "/back_options.tga");
    ButtonHighlights(disk, options, folder,
                     {{"text_options_install.tga", install, w.install},
                      {"text_options_browse.tga", browse, w.browse},
                      {"text_options_cancel.tga", optionsCancel, w.cancel}});

    Picture progress = Background(w.progressTitle, "", false);
    // The progress background shows the scene with no tile lit; the installfr frames show it
    // lighting up.
    PaintScene(progress, {4, 110, 542, 161}, 0.0f);
    progress.Text(55, 284, w.progressTitle, 8, kParchment, false);
    progress.Fill({55, 307, 441, 20}, {2, 6, 14}, 0.85f);
    progress.Frame({53, 305, 445, 24}, kGold, 0.6f);
    const Rect progressCancel{211, 336, 128, 20};
    Button(progress, progressCancel, w.cancel, false);
    disk.Save(progress, folder + "/back_progress.tga");
    ButtonHighlights(disk, progress, folder, {{"text_progress_cancel.tga", progressCancel, w.cancel}});

    Picture quality = Background(w.qualityTitle, "", false);
    PaintScene(quality, {4, 110, 542, 140}, 1.0f);
    CheckBoxFrame(quality, 150, 270, w.low);
    CheckBoxFrame(quality, 320, 270, w.high);
    const Rect next{212, 339, 128, 20};
    Button(quality, next, w.continueWord, false);
    disk.Save(quality, folder + "/back_quality.tga");
    ButtonHighlights(disk, quality, folder, {{"text_quality_continue.tga", next, w.continueWord}});

    // The controls' own pictures.
    Picture bar(441, 20);
    // The bar is as wide as the progress screen's inner field at (55, 307), 441 by 20.
    bar.VerticalGradient({0, 0, 441, 20}, kPaleGold, {170, 120, 40});
    for (int c = 0; c < 56; ++c)
        bar.Diamond(4 + c * 8, 10, 3.0f, {255, 248, 220}, 0.35f);
    disk.Save(bar, folder + "/progress_bar.tga");
    Picture tick(20, 20);
    tick.Fill({0, 0, 20, 20}, {4, 8, 16});
    tick.Frame({0, 0, 20, 20}, kGold);
    tick.Diamond(10, 10, 6.5f, kPaleGold);
    disk.Save(tick, folder + "/text_icon_on.tga");
    Picture caret(2, 16);
    // The edit caret is a solid pale-gold strip, 2 by 16.
    caret.Fill({0, 0, 2, 16}, kPaleGold);
    disk.Save(caret, folder + "/edit_cursor.tga");
    Picture scroller(22, 8);
    scroller.HorizontalGradient({3, 0, 16, 8}, kGold, kPaleGold);
    scroller.Fill({3, 7, 16, 1}, {120, 90, 40});
    disk.Save(scroller, folder + "/scroller.tga");
    for (const bool up : {true, false}) {
        // There is one arrow picture for each end of the scroll bar; they differ only in the
        // triangle's direction.
        Picture arrow(22, 21);
        arrow.VerticalGradient({0, 0, 22, 21}, {40, 58, 88}, {16, 26, 44});
        arrow.Frame({0, 0, 22, 21}, kGold, 0.8f);
        Triangle(arrow, 11, 10, 5, up, kPaleGold);
        disk.Save(arrow, folder + (up ? "/scroll_arrow_top.tga" : "/scroll_arrow_bottom.tga"));
    }
}

} // namespace

const std::vector<Language> &Languages()
{
    // Folder, code, and whether the strings file is UTF-16; this order is the order in which
    // folders and manuals are written.
    static const std::vector<Language> languages{{"MediaEngl", "EN", true},
                                                 {"MediaFran", "FR", false},
                                                 {"MediaGerm", "DE", false},
                                                 {"MediaItal", "IT", true},
                                                 {"MediaSpan", "ES", false}};
    return languages;
}

namespace {

// The packages, the settings packages, the disk markers, the game's program and the map editor's
// setup: small programs of the shell that say what they are.
void WriteGameFiles(DiskWriter &disk, const std::string &folder)
{
    const std::filesystem::path root = folder;
    // Empty marker files at the disk's root.
    for (const char *marker : {"cd1", "Disk1", "Disk2"})
        disk.SaveText("", marker);
    std::error_code error;
    // The Packages folder must exist before the archives are written into it; a failure here is
    // not reported.
    std::filesystem::create_directories(root / "Packages", error);
    for (const Package &package : Packages()) {
        // Archive writes bypass DiskWriter, so they run even after an earlier failure; a failed
        // one is recorded through Fail.
        if (!rar4::WriteArchive((root / package.path).string(), package.entries))
            disk.Fail("cannot write \"" + (root / package.path).string() + "\"");
    }
    for (const char *detail : {"low", "high"}) {
        // The name is settingsLow.pak or settingsHigh.pak, chosen by the detail's first letter;
        // each pack holds one settings file naming its detail.
        const std::string name = std::string("settings") + (detail[0] == 'l' ? "Low" : "High") + ".pak";
        std::vector<rar4::Entry> entries(1);
        entries[0].name = "Data/settings.ini";
        entries[0].data = std::string("[video]\ndetail=") + detail + "\n";
        if (!rar4::WriteArchive((root / name).string(), entries))
            disk.Fail("cannot write \"" + (root / name).string() + "\"");
    }
    disk.SaveText("#!/bin/sh\necho \"Tesselund starts in $(pwd)\"\n", "Tesselund");
    // The menus' manual buttons open the manual on the disk before the game is installed.
    for (const Language &language : Languages())
        disk.SaveText(ManualOf(language), ManualPath(language));
    disk.SaveText("#!/bin/sh\necho \"The map editor is installed.\"\n", "Editor/setup");
    // Execute bits are added for owner, group and others on both scripts; a failure here is not
    // reported.
    for (const char *program : {"Tesselund", "Editor/setup"})
        std::filesystem::permissions(root / program, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add, error);
}

} // namespace

Status WriteSampleDisk(const std::string &folder)
{
    // The pictures' words are CP1252, whatever character set the program last used.
    const int charset = installer::FontCharset();
    installer::SetFontCharset(installer::kAnsiCharset);
    DiskWriter disk(folder);
    WriteMainMedia(disk);
    for (const auto &language : Languages())
        WriteLanguage(disk, language);
    WriteGameFiles(disk, folder);
    // The earlier character set is put back before the result is returned, whether or not any
    // write failed.
    installer::SetFontCharset(charset);
    return disk.Result();
}

} // namespace sampledisk
