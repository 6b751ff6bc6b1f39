/*
 * Builds each application of the catalogue from its own random stream, seeded by the seed and its
 * index, together with the Taken sets that keep titles and program names unique across the
 * catalogue. MakeApplication gives the application a title or makes it the demo of an earlier full
 * game, adds a program, libraries, archives, perhaps a notes file, files with shared names and a
 * late patch archive, then AddVersions lays out versions that name those files by revision and
 * AddUpdates derives the patch entries from the plain versions. ContentOf derives a revision's
 * size, file version and byte seed from a stream keyed by the revision alone, and PropertiesOf
 * turns that into the properties the data lists. Because MakeApplication reads the earlier
 * applications and Taken, applications must be made in index order.
 */
#include "catalogue_p.h"

#include "names_p.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace collection::detail {

namespace {

// The application id is 1000 plus its index; version ids are the id times 10 plus the position, so
// application 1042's first version is 10421.
constexpr int kFirstId = 1000;
// The cid given to localised versions and to their updates.
constexpr int kCountry = 49; // the localised versions'
// How installers spell the folders that hold a game's data and its libraries.
constexpr std::array<std::string_view, 4> kDataFolders = {"Data", "DATA", "data", "Data"};
// One spelling is drawn per application, for the folder that holds its libraries.
constexpr std::array<std::string_view, 5> kBinFolders = {"Bin", "BIN", "bin", "System", "system"};
// The map folder is drawn as a child of the data folder, "Data\Levels" for instance.
constexpr std::array<std::string_view, 4> kMapFolders = {"Maps", "MAPS", "maps", "Levels"};

// Upper-case hex without leading zeros, so 0x00ABCDEF gives "ABCDEF"; nine characters hold eight
// digits and the terminator.
std::string Hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The kind follows the extension with case ignored; anything not ending in exe, dll, txt, ini or
// inf counts as an archive, so "Readme.TXT" is text and "music.ogg" an archive.
Kind KindOf(std::string_view name)
{
    const std::string lower = Lower(name);
    if (lower.ends_with(".exe"))
        return Kind::Program;
    if (lower.ends_with(".dll"))
        return Kind::Library;
    if (lower.ends_with(".txt") || lower.ends_with(".ini") || lower.ends_with(".inf"))
        return Kind::Text;
    return Kind::Archive;
}

// The title run together as installers name a program: "HarbourSiege", at most 12 letters.
std::string ProgramStem(std::string_view title, Rng &rng)
{
    // A letter after any run of non-alphanumerics is raised to upper case and later letters keep
    // theirs; scanning goes on past 12 letters, only adding stops.
    std::string stem;
    bool upper = true;
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (stem.size() < 12)
                stem += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    // One stem in three is lowered entirely, "harboursiege".
    return rng.Chance(1, 3) ? Lower(stem) : stem;
}

std::string UniqueTitle(Rng &rng, int index, Taken &taken)
{
    // After 40 drawn titles that are all taken, the index is appended, as in "Harbour Siege 812",
    // and recorded.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::string title = GameTitle(rng);
        if (taken.titles.insert(Lower(title)).second)
            return title;
    }
    std::string title = GameTitle(rng) + " " + std::to_string(index);
    taken.titles.insert(Lower(title));
    return title;
}

std::string UniqueProgram(std::string stem, Taken &taken)
{
    std::string name = stem + ".exe";
    // Numbering starts at 2: "HarbourSiege.exe", then "HarbourSiege2.exe", "HarbourSiege3.exe",
    // compared in lower case across the whole catalogue.
    for (int n = 2; !taken.programs.insert(Lower(name)).second; ++n)
        name = stem + std::to_string(n) + ".exe";
    return name;
}

// Adds a file unless the application already has one of that name in that folder.
int AddFile(Application &app, std::string name, std::string folder, int weight)
{
    // Name and folder are compared case-insensitively; on a match the existing index is returned
    // and nothing is added, so a caller can tell by comparing files.size() before and after.
    for (size_t i = 0; i < app.files.size(); ++i) {
        if (Lower(app.files[i].name) == Lower(name) && Lower(app.files[i].folder) == Lower(folder))
            return static_cast<int>(i);
    }
    AppFile file;
    // File ids are the application id times 100 plus the position from 1, so application 1042's
    // third file is 104203.
    file.id = app.id * 100 + static_cast<int>(app.files.size()) + 1;
    file.kind = KindOf(name);
    file.name = std::move(name);
    file.folder = std::move(folder);
    file.weight = weight;
    app.files.push_back(std::move(file));
    return static_cast<int>(app.files.size()) - 1;
}

int VersionCount(Rng &rng)
{
    // Of draws 1 to 100, up to 25 give one version, up to 55 two, up to 80 three, up to 92 four,
    // up to 97 five and the rest six.
    const int draw = static_cast<int>(rng.Range(1, 100));
    if (draw <= 25) return 1;
    if (draw <= 55) return 2;
    if (draw <= 80) return 3;
    if (draw <= 92) return 4;
    if (draw <= 97) return 5;
    return 6;
}

void AddVersions(Application &app, Rng &rng, int programFile, const std::vector<int> &base,
                 const std::vector<int> &shared, int lateFile)
{
    // A demo has one version. lateFrom is the first version to name the late file, between 1 and
    // count−1, so it is absent from the first version and present in the last; with one version it
    // equals count and the file never appears.
    const int count = app.entryType == 2 ? 1 : VersionCount(rng);
    const int lateFrom = count > 1 ? static_cast<int>(rng.Range(1, count - 1)) : count;
    // Revisions are indexed by file and start at 0; in each later version the program always gets
    // a new revision and every other base file does with chance 2 in 5.
    std::vector<int> revision(app.files.size(), 0);
    // Names run major.minor: major starts at 1 or 2, one later version in five raises it and
    // resets minor, the others raise minor, giving 1.0, 1.1, 2.0 for instance.
    int major = static_cast<int>(rng.Range(1, 2)), minor = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            for (int file : base) {
                if (file == programFile || rng.Chance(2, 5))
                    ++revision[file];
            }
            if (rng.Chance(1, 5)) {
                ++major;
                minor = 0;
            } else {
                ++minor;
            }
        }
        Version version;
        version.id = app.id * 10 + k + 1;
        version.seq = k + 1;
        version.name = std::to_string(major) + "." + std::to_string(minor);
        for (int file : base)
            version.files.push_back({file, revision[file]});
        if (lateFile >= 0 && k >= lateFrom)
            version.files.push_back({lateFile, 0});
        // About a third of the versions name one to three files that many games have.
        if (!shared.empty() && rng.Chance(3, 10)) {
            // Between one and all of the shared files (three at most) are named, the first n of
            // them, at revision k, so their bytes differ from version to version.
            const int n = static_cast<int>(rng.Range(1, static_cast<int64_t>(shared.size())));
            for (int i = 0; i < n; ++i)
                version.files.push_back({shared[i], k});
        }
        app.versions.push_back(std::move(version));
    }
    // A version for one country: its program differs from the version it translates.
    if (app.entryType == 1 && rng.Chance(1, 10)) {
        // A copy of a plain version, keeping its seq and files, with the id after the plain ones;
        // its program revision 1000+seq cannot meet a plain revision, which never exceeds 5.
        Version localised = app.versions[static_cast<size_t>(rng.Range(0, count - 1))];
        localised.id = app.id * 10 + count + 1;
        localised.name += " DE";
        localised.cid = kCountry;
        for (VersionFile &file : localised.files) {
            if (file.file == programFile)
                file.revision = 1000 + localised.seq;
        }
        app.versions.push_back(std::move(localised));
    }
}

void AddUpdates(Application &app, Rng &rng, const std::string &stem)
{
    // Only the localised copy has a cid, and it was appended last, so versions[0] to
    // versions[plain−1] are the plain ones in seq order.
    int plain = 0;
    for (const Version &v : app.versions)
        plain += v.cid == 0 ? 1 : 0;
    const auto update = [&](int start, int end, int cid, std::string file) {
        Update u;
        u.id = app.id * 100 + static_cast<int>(app.updates.size()) + 1;
        u.startSeq = start;
        u.endSeq = end;
        u.cid = cid;
        // The size is drawn by LogRange between 200,000 and 300,000,000.
        u.size = rng.LogRange(200'000, 300'000'000);
        u.fileName = std::move(file);
        app.updates.push_back(std::move(u));
    };
    // One update for each pair of neighbouring plain versions: with 1.0, 1.1 and 2.0 and stem S,
    // "S_1.0_to_1.1.exe" runs seq 1 to 2 and "S_1.1_to_2.0.exe" seq 2 to 3.
    for (int seq = 1; seq < plain; ++seq)
        update(seq, seq + 1, 0, stem + "_" + app.versions[seq - 1].name + "_to_" + app.versions[seq].name + ".exe");
    // With three or more plain versions, half the time a further update runs from seq 0 to the
    // last.
    if (plain >= 3 && rng.Chance(1, 2))
        update(0, plain, 0, stem + "_to_" + app.versions[plain - 1].name + ".exe");
    for (const Version &v : app.versions) {
        // A localised version gets an update to the next seq unless it copies the last plain
        // version.
        if (v.cid != 0 && v.seq < plain)
            update(v.seq, v.seq + 1, v.cid, stem + "_" + std::to_string(v.seq) + "_de.exe");
    }
    // Two or more plain versions always bring a notes link; otherwise one application in three
    // gets one.
    app.notes = plain >= 2 || rng.Chance(1, 3);
}

} // namespace

Application MakeApplication(uint64_t seed, int index, const std::vector<Application> &before, Taken &taken,
                            int sharedNames)
{
    // The stream depends on the seed and the index alone, so adding applications after this one
    // does not change it.
    Rng rng(Mix(seed, {1, static_cast<uint64_t>(index)}));
    Application app;
    app.index = index;
    app.id = kFirstId + index;
    app.category = static_cast<int>(rng.Range(1, 9));
    // About one application in twelve is the demo of a game before it.
    if (index > 0 && rng.Chance(1, 12)) {
        const int full = static_cast<int>(rng.Range(0, index - 1));
        if (before[full].entryType == 1 && taken.demos.emplace(full, index).second) {
            app.entryType = 2;
            app.parent = before[full].id;
            app.name = before[full].name + " Demo";
            taken.titles.insert(Lower(app.name));
        }
    }
    if (app.name.empty())
        app.name = UniqueTitle(rng, index, taken);

    // This short stem prefixes the libraries, archives, notes and patch files.
    const std::string stem = Stem(app.name, 4);
    const std::string dataFolder(rng.Pick(kDataFolders));
    const std::string binFolder(rng.Pick(kBinFolders));
    const std::string mapFolder = dataFolder + "\\" + std::string(rng.Pick(kMapFolders));

    // One draw a statement, as in names.cpp: a seed gives the same catalogue with every compiler.
    const std::string programName = UniqueProgram(ProgramStem(app.name, rng), taken);
    // One program in six lies in the bin folder, the rest at the installation's top.
    const int program = AddFile(app, programName, rng.Chance(1, 6) ? binFolder : "", 10);
    std::vector<int> base{program};
    static constexpr std::array<std::string_view, 6> kLibraries = {"eng.dll", "gfx.dll", "snd.dll", "net.dll", "phys.dll", "ai.dll"};
    static constexpr std::array<std::string_view, 8> kArchives = {"_data.pak", "_maps.pak", "_sound.pak", "_art.dat",
                                                                  "_music.dat", "_text.dat", "0.pak", "1.pak"};
    // Zero to two libraries; the table position rotates with the index, so neighbouring
    // applications draw different names.
    for (int i = 0, n = static_cast<int>(rng.Range(0, 2)); i < n; ++i) {
        const std::string name = MixCase(stem + std::string(kLibraries[(i * 2 + index) % kLibraries.size()]), rng);
        const std::string folder = rng.Chance(1, 2) ? "" : binFolder;
        base.push_back(AddFile(app, name, folder, static_cast<int>(rng.Range(3, 8))));
    }
    for (int i = 0, n = static_cast<int>(rng.Range(1, 2)); i < n; ++i) {
        const std::string folder = rng.Chance(1, 5) ? "" : rng.Chance(1, 2) ? dataFolder : mapFolder;
        const std::string name = MixCase(stem + std::string(kArchives[(i * 3 + index) % kArchives.size()]), rng);
        base.push_back(AddFile(app, name, folder, static_cast<int>(rng.Range(1, 7))));
    }
    if (rng.Chance(1, 3))
        base.push_back(AddFile(app, stem + "_notes.txt", "", static_cast<int>(rng.Range(0, 2))));
    std::vector<int> shared;
    for (int i = 0; i < 3; ++i) {
        const std::string name(SharedName(rng, sharedNames));
        const std::string spelled = MixCase(name, rng);
        const std::string folder = name.ends_with(".dll") && rng.Chance(1, 3) ? binFolder : "";
        // A shared name drawn twice is not added again, and the file count shows that, so `shared`
        // lists each file once.
        const size_t known = app.files.size();
        const int file = AddFile(app, spelled, folder, static_cast<int>(rng.Range(0, 4)));
        if (app.files.size() > known)
            shared.push_back(file);
    }
    // One application in four gets a patch archive that only later versions name.
    const int late = rng.Chance(1, 4) ? AddFile(app, stem + "_patch.pak", dataFolder, static_cast<int>(rng.Range(1, 5))) : -1;

    AddVersions(app, rng, program, base, shared, late);
    AddUpdates(app, rng, Stem(app.name, 10));
    return app;
}

FileContent ContentOf(uint64_t seed, const Application &app, int file, int revision)
{
    // The stream is keyed by application index, file and revision, so one revision has the same
    // bytes in every version and every installation that holds it.
    Rng rng(Mix(seed, {2, static_cast<uint64_t>(app.index), static_cast<uint64_t>(file),
                       static_cast<uint64_t>(revision)}));
    FileContent content;
    switch (app.files[static_cast<size_t>(file)].kind) {
    case Kind::Program:
        content.size = rng.LogRange(40'000, 1'000'000);
        content.versioned = true;
        break;
    case Kind::Library:
        content.size = rng.LogRange(8'000, 512'000);
        content.versioned = true;
        break;
    case Kind::Archive: content.size = rng.LogRange(1'000, 256'000); break;
    case Kind::Text: content.size = rng.LogRange(100, 16'000); break;
    }
    // A file version is drawn for every kind, but Bytes uses it only for versioned files.
    content.version = {static_cast<uint16_t>(rng.Range(1, 9)), static_cast<uint16_t>(rng.Range(0, 20)),
                       static_cast<uint16_t>(rng.Range(0, 9999)), static_cast<uint16_t>(rng.Range(0, 65535))};
    content.seed = rng.Next();
    return content;
}

std::vector<Property> PropertiesOf(const AppFile &file, const FileContent &content, uint32_t crc)
{
    const std::string size = std::to_string(content.size);
    switch (file.kind) {
    // Programs list size, checksum and file version; libraries version and size; archives size and
    // checksum; text files fall through to size alone.
    case Kind::Program: return {{2, 5, size}, {1, 8, Hex(crc)}, {3, 6, VersionText(content.version)}};
    case Kind::Library: return {{3, 6, VersionText(content.version)}, {2, 4, size}};
    case Kind::Archive: return {{2, 5, size}, {1, 7, Hex(crc)}};
    case Kind::Text: break;
    }
    return {{2, 3, size}};
}

} // namespace collection::detail
