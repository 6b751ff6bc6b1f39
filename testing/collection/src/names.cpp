/*
 * Turns draws from an Rng into names: game titles, publishers, installers' folder spellings, and
 * the names of shared, content and other folders and files, all built from fixed word tables. Each
 * function's result depends only on the Rng's state and its arguments, so a stream seeded from the
 * same parts gives the same names. FolderSpelling and Stem derive a folder name and a file stem
 * from a title, and MixCase changes a name's letter case the way installers leave it.
 */
#include "names_p.h"
#include "com/text.h"

#include <array>
#include <cctype>

namespace collection::detail {

namespace {

// Word tables; each pick from one costs exactly one draw, whatever the table's size.
constexpr std::array<std::string_view, 64> kFirst = {
    "Harbour", "Pale", "Iron", "Silent", "Crimson", "Hollow", "Amber", "Frozen", "Broken", "Golden", "Shadow",
    "Northern", "Savage", "Copper", "Wild", "Ancient", "Burning", "Lost", "Storm", "Velvet", "Distant", "Obsidian",
    "Emerald", "Grim", "Lunar", "Solar", "Rusted", "Sunken", "Whispering", "Black", "Scarlet", "Silver", "Thunder",
    "Misty", "Endless", "Hidden", "Bitter", "Brave", "Cobalt", "Dusk", "Ember", "Feral", "Gilded", "Hallowed",
    "Ivory", "Jade", "Kingly", "Last", "Marble", "Neon", "Outer", "Primal", "Quiet", "Radiant", "Stone", "Tidal",
    "Umber", "Vast", "Winter", "Xenon", "Yonder", "Zealous", "Arctic", "Bleak"};
constexpr std::array<std::string_view, 64> kSecond = {
    "Siege", "Orchard", "Frontier", "Legion", "Harvest", "Citadel", "Odyssey", "Dominion", "Crusade", "Rally",
    "Tactics", "Empire", "Gambit", "Racer", "Quest", "Chronicles", "Outpost", "Voyage", "Kingdom", "Tycoon",
    "Assault", "Pinball", "Golf", "Derby", "Arena", "Raiders", "Colony", "Fleet", "Squadron", "Tournament",
    "Heist", "Detective", "Mystery", "Dungeon", "Keep", "Labyrinth", "Safari", "Circuit", "Express", "Horizon",
    "Station", "Sentinel", "Mariner", "Pilot", "Garrison", "Uprising", "Exodus", "Covenant", "Harbinger", "Paladin",
    "Rampart", "Bastion", "Caravan", "Armada", "Conquest", "Skirmish", "Wardens", "Nomads", "Pioneers", "Drifters",
    "Rangers", "Reckoning", "Requiem", "Eclipse"};
constexpr std::array<std::string_view, 16> kSubtitle = {
    "Gold Edition", "Director's Cut", "Rising Tide", "The Lost Isles", "Return of the King", "Red Dawn",
    "Year Two", "Deluxe", "Anniversary", "The Dark Age", "Reloaded", "Battle Pack", "Arena Cup", "Winter War",
    "Complete", "Origins"};
constexpr std::array<std::string_view, 8> kSequel = {" II", " III", " IV", " 2", " 3", " 2004", " 2005", " Online"};
constexpr std::array<std::string_view, 24> kPublishers = {
    "Brightmoor Studios", "Tallow Interactive", "Orrindale Games", "NorthGate", "Quillfeather Software",
    "Redhill Entertainment", "Saltmarsh", "Vexel Works", "Ironbark Digital", "Lanternfly", "Meridian Soft",
    "Pinecrest", "Hollowpoint Games", "Sable Arts", "Cinderwick", "Driftwood Interactive", "Kestrel Labs",
    "Moorland Media", "Ashgrove", "Blackthorn", "Coldharbour", "Foxglove", "Greyfield", "Wyvern Software"};
// Many games carry files of these names; a third of the versions name one to three of them.
constexpr std::array<std::string_view, kSharedNames> kShared = {
    "readme.txt", "unins000.exe", "unins000.dat", "binkw32.dll", "msvcr71.dll", "d3dx9_30.dll", "mss32.dll",
    "license.txt", "manual.pdf", "eula.txt", "ogg.dll", "vorbis.dll", "zlib1.dll", "fmod.dll", "config.ini",
    "uninstall.exe", "autorun.inf", "game.ico", "setup.exe", "msvcp71.dll"};
constexpr std::array<std::string_view, 20> kContentFolders = {
    "Textures", "Sounds", "Music", "Movies", "Maps", "Models", "Scripts", "Save", "Docs", "Shaders",
    "Fonts", "UI", "Levels", "Voices", "Effects", "Characters", "Skins", "Config", "Localization", "Terrain"};
constexpr std::array<std::string_view, 28> kOtherFolders = {
    "System32", "Fonts", "Logs", "Temp", "Cache", "Drivers", "Help", "Resources", "Common Files", "Documents",
    "Pictures", "Music", "Downloads", "Mail", "Projects", "src", "include", "lib", "Backup", "Archive",
    "Reports", "Invoices", "Photos 2003", "Holiday", "Setup", "Updates", "Plugins", "Data"};
constexpr std::array<std::string_view, 16> kContentStems = {
    "tex", "snd", "mus", "mdl", "map", "lvl", "anim", "voice", "fx", "shader", "font", "ui", "terrain", "skin",
    "script", "intro"};
constexpr std::array<std::string_view, 16> kContentExtensions = {
    "dds", "wav", "ogg", "mdl", "bsp", "lvl", "anm", "mp3", "fx", "fxo", "ttf", "tga", "ter", "bmp", "lua", "bik"};
constexpr std::array<std::string_view, 16> kOtherStems = {
    "report", "IMG_", "invoice", "letter", "msg", "log", "kb", "setup", "photo", "song", "notes", "data", "backup",
    "module", "resource", "track"};
constexpr std::array<std::string_view, 16> kOtherExtensions = {
    "doc", "jpg", "pdf", "txt", "eml", "log", "dll", "exe", "JPG", "mp3", "ini", "dat", "bak", "sys", "cab", "xml"};

// One Range draw over the whole table, so each entry can be picked.
template <size_t N>
std::string_view From(Rng &rng, const std::array<std::string_view, N> &items)
{
    return rng.Pick(items);
}

// Pads with zeros to `width` and never cuts: Number(7, 4) is "0007", Number(12345, 4) stays
// "12345".
std::string Number(int n, int width)
{
    std::string digits = std::to_string(n);
    return std::string(digits.size() < static_cast<size_t>(width) ? width - digits.size() : 0, '0') + digits;
}

} // namespace

// Each word is drawn in a statement of its own: the order in which the operands of one
// expression are evaluated is the compiler's, and the seed must give the same names everywhere.
std::string GameTitle(Rng &rng)
{
    // Patterns 0, 1 and 2 each come one time in ten and the plain "first second" form seven in
    // ten. All four words are drawn whatever the pattern, so the number of draws does not depend
    // on it: pattern 0 with "Siege" and "Keep" gives "Siege of the Keep".
    const int pattern = static_cast<int>(rng.Range(0, 9));
    const std::string_view first = From(rng, kFirst);
    const std::string_view second = From(rng, kSecond);
    const std::string_view third = From(rng, kSecond);
    const std::string_view subtitle = From(rng, kSubtitle);
    std::string title;
    switch (pattern) {
    case 0: title = std::string(second) + " of the " + std::string(third); break;
    case 1: title = std::string(first) + " " + std::string(second) + ": " + std::string(subtitle); break;
    // Names with an apostrophe ("Raiders's Keep") reach the data and the folders too.
    case 2: title = std::string(second) + "'s " + std::string(third); break;
    default: title = std::string(first) + " " + std::string(second); break;
    }
    // One title in four gets a sequel suffix, which takes one more draw only then.
    if (rng.Chance(1, 4))
        title += From(rng, kSequel);
    return title;
}

std::string Publisher(Rng &rng) { return std::string(From(rng, kPublishers)); }

// Colons are dropped first, as Windows folder names cannot hold them: "Iron Siege: Red Dawn"
// becomes "Iron Siege Red Dawn", then one in ten each "IronSiegeRedDawn", "IRON SIEGE RED DAWN" or
// "iron_siege_red_dawn", else unchanged.
std::string FolderSpelling(std::string_view title, Rng &rng)
{
    std::string folder;
    for (char c : title) {
        if (c != ':')
            folder += c;
    }
    switch (rng.Range(0, 9)) {
    case 0: {
        std::string joined;
        for (char c : folder) {
            if (c != ' ')
                joined += c;
        }
        return joined;
    }
    case 1: {
        std::string upper;
        for (char c : folder)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    case 2: {
        std::string lower = Lower(folder);
        for (char &c : lower) {
            if (c == ' ')
                c = '_';
        }
        return lower;
    }
    default: return folder;
    }
}

// Skips everything but letters and digits and stops adding once `most` are kept: "Harbour Siege"
// with most 6 gives "harbou".
std::string Stem(std::string_view title, size_t most)
{
    std::string stem;
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < most)
            stem += Lower(c);
    }
    return stem;
}

// Only the first `among` entries can come: with among 3, just readme.txt, unins000.exe and
// unins000.dat.
std::string_view SharedName(Rng &rng, int among)
{
    // One draw whatever `among` is, so that the rest of the collection stays as it was.
    return kShared[static_cast<size_t>(rng.Range(0, among - 1))];
}

std::string_view ContentFolder(Rng &rng) { return From(rng, kContentFolders); }

std::string_view OtherFolder(Rng &rng) { return From(rng, kOtherFolders); }

// Stem and extension are drawn apart, so they need not match: "tex0042.dds" as well as
// "snd0042.lua".
std::string ContentFile(Rng &rng, int number)
{
    const std::string_view stem = From(rng, kContentStems);
    return std::string(stem) + Number(number, 4) + "." + std::string(From(rng, kContentExtensions));
}

// Built like ContentFile from the other tables, giving names such as "IMG_0001.JPG" or
// "report0002.doc".
std::string OtherFile(Rng &rng, int number)
{
    const std::string_view stem = From(rng, kOtherStems);
    return std::string(stem) + Number(number, 4) + "." + std::string(From(rng, kOtherExtensions));
}

// Always one draw: one time in six all capitals ("README.TXT"), one in six a capital first letter
// ("Readme.txt"), otherwise unchanged.
std::string MixCase(std::string_view name, Rng &rng)
{
    std::string mixed(name);
    switch (rng.Range(0, 5)) {
    case 0:
        for (char &c : mixed)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    case 1:
        if (!mixed.empty())
            mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
        break;
    default: break;
    }
    return mixed;
}

} // namespace collection::detail
