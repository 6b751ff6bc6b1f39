/*
 * Generate checks the shape, makes every application in index order and plans the installations,
 * refusing before anything is written when the games need more files than the drive has. It then
 * takes the checksum of each file revision that will lie on the drive, writes the two server
 * documents, splits the remaining files into branches across the areas and creates the parent
 * folders one after another. Branches and installations are then written by the pool of threads
 * into the drive folder, sharing one byte pool and the counters. Last come the truth file and the
 * summary.
 */
#include "collection/collection.h"

#include "appdata_p.h"
#include "catalogue_p.h"
#include "layout_p.h"
#include "names_p.h"
#include "truth_p.h"
#include "writer_p.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace collection {

namespace {

using namespace detail;

// A branch holds at most this many files; 12,001 files in an area make three branches of 4,001,
// 4,000 and 4,000.
constexpr int64_t kBranchFiles = 5000;

void WriteText(const std::filesystem::path &file, const std::string &text)
{
    // Binary, so line ends are written as they are in the text; the flush reports a failed write.
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out.flush())
        throw std::runtime_error("Cannot write " + file.string());
}

std::string DriveForm(const std::string &base)
{
    // "Games/Acme/Harbour Siege" becomes "C:\Games\Acme\Harbour Siege\".
    std::string folder = "C:\\" + base + "\\";
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
}

// The folder below the drive's root for a copy of `title`, unused so far (letter case ignored).
std::string FreeFolder(std::string folder, std::set<std::string> &taken)
{
    // Numbering starts at 2: "Games/Harbour Siege", then "Games/Harbour Siege (2)", with letter
    // case ignored.
    const std::string wanted = folder;
    for (int n = 2; !taken.insert(Lower(folder)).second; ++n)
        folder = wanted + " (" + std::to_string(n) + ")";
    return folder;
}

// What the writer needs and the truth line, kept together so both come out in the same order.
struct Planned {
    InstallationPlan plan;
    Installation truth;
};

std::vector<Planned> PlanInstallations(const Shape &shape, const std::vector<Application> &apps)
{
    std::vector<Planned> planned;
    std::set<std::string> taken;
    // Each game's file count is drawn between max(1, filesPerGame/2) and one and a half times
    // filesPerGame: 150 to 450 for 300.
    const int low = std::max(1, shape.filesPerGame / 2);
    const auto add = [&](const Application &app, const Version &version, std::string base, int content) {
        Planned p;
        // The plan holds pointers into `apps` and its versions, so they must not change until the
        // drive is written.
        p.plan = {&app, &version, base, content};
        p.truth = {DriveForm(base), app.id, version.id, version.name, app.name};
        planned.push_back(std::move(p));
    };
    std::vector<int> contentFiles;
    for (int i = 0; i < shape.games; ++i) {
        // The installed games are the first `games` applications, which is why more applications
        // leave them unchanged.
        const Application &app = apps[static_cast<size_t>(i)];
        Rng rng(Mix(shape.seed, {7, static_cast<uint64_t>(i)}));
        const Version &version = rng.Pick(app.versions);
        const std::string folder = FolderSpelling(app.name, rng);
        const std::string base = rng.Chance(1, 4) ? "Games/" + Publisher(rng) + "/" + folder : "Games/" + folder;
        const int files = static_cast<int>(rng.Range(low, shape.filesPerGame + shape.filesPerGame / 2));
        // The content files are those beyond the ones the version names, never fewer than zero.
        contentFiles.push_back(std::max(0, files - static_cast<int>(version.files.size())));
        add(app, version, FreeFolder(base, taken), contentFiles.back());
    }
    // About one game in a hundred is installed a second time, in a version of its own choosing.
    Rng rng(Mix(shape.seed, {8}));
    std::set<int> twice;
    // The target is games/100 rounded up, 5 for 500 and 6 for 501; repeated draws add nothing, and
    // with no games the loop never runs.
    while (static_cast<int>(twice.size()) < (shape.games + 99) / 100)
        twice.insert(static_cast<int>(rng.Range(0, shape.games - 1)));
    static constexpr std::string_view kElsewhere[] = {"Old Games", "Backup", "Copies"};
    for (int i : twice) {
        const Application &app = apps[static_cast<size_t>(i)];
        const Version &version = rng.Pick(app.versions);
        const std::string_view elsewhere = rng.Pick(kElsewhere);
        const std::string base = "Games/" + std::string(elsewhere) + "/" + FolderSpelling(app.name, rng);
        // The second copy reuses the first copy's count of content files but may be a different
        // version.
        add(app, version, FreeFolder(base, taken), contentFiles[static_cast<size_t>(i)]);
    }
    return planned;
}

void CheckShape(const Shape &shape)
{
    if (shape.games < 0 || shape.files < 0 || shape.applications < shape.games || shape.filesPerGame < 1 ||
        shape.threads < 1)
        throw std::runtime_error("A collection needs at least as many applications as games, a file a game and a "
                                 "writer");
    if (shape.sharedNames < 1 || shape.sharedNames > kSharedNames)
        throw std::runtime_error("A collection shares 1 to " + std::to_string(kSharedNames) + " names among games");
}

} // namespace

Summary Generate(const std::filesystem::path &folder, const Shape &shape)
{
    CheckShape(shape);
    std::error_code error;
    // An existing folder must be empty; a missing one is created below.
    if (std::filesystem::exists(folder) && !std::filesystem::is_empty(folder, error))
        throw std::runtime_error("The folder " + folder.string() + " is not empty: a collection is written only into "
                                 "an empty or new folder");

    Summary summary;
    std::vector<Application> apps;
    apps.reserve(static_cast<size_t>(shape.applications));
    Taken taken;
    for (int i = 0; i < shape.applications; ++i)
        apps.push_back(MakeApplication(shape.seed, i, apps, taken, shape.sharedNames));
    const std::vector<Planned> planned = PlanInstallations(shape, apps);
    // Refused before anything is written, so that no half collection is left to be taken for one.
    int64_t gameFiles = 0;
    for (const Planned &p : planned)
        gameFiles += p.plan.contentFiles + static_cast<int64_t>(p.plan.version->files.size());
    if (gameFiles > shape.files)
        throw std::runtime_error("The games need " + std::to_string(gameFiles) + " files, more than the " +
                                 std::to_string(shape.files) + " files of the drive");
    std::filesystem::create_directories(folder / "c");
    std::filesystem::create_directories(folder / "server");

    // The checksums of every file revision that lies on the disk are taken from its bytes; the
    // others need only differ from them.
    const Pool pool(shape.seed);
    // Sorted and without duplicates, so each revision's checksum is computed once and later found
    // by binary search.
    std::vector<std::tuple<int, int, int>> written;
    for (const Planned &p : planned) {
        for (const VersionFile &file : p.plan.version->files)
            written.emplace_back(p.plan.app->index, file.file, file.revision);
    }
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    std::vector<uint32_t> sums(written.size());
    // Each job writes only its own slot of `sums`.
    ParallelFor(written.size(), shape.threads, [&](size_t i) {
        const auto [app, file, revision] = written[i];
        sums[i] = Crc(ContentOf(shape.seed, apps[static_cast<size_t>(app)], file, revision), pool);
    });
    const ChecksumOf checksum = [&](const Application &app, int file, int revision) {
        const auto key = std::make_tuple(app.index, file, revision);
        const auto at = std::lower_bound(written.begin(), written.end(), key);
        if (at != written.end() && *at == key)
            return sums[static_cast<size_t>(at - written.begin())];
        // Revisions that never reach the drive get a number mixed from the seed and their key
        // instead of a checksum of bytes.
        return static_cast<uint32_t>(Mix(shape.seed, {3, static_cast<uint64_t>(app.index),
                                                      static_cast<uint64_t>(file), static_cast<uint64_t>(revision)}));
    };
    const std::string data = ApplicationDataXml(shape.seed, apps, checksum);
    WriteText(folder / "server" / "applicationdata.xml", data);
    WriteText(folder / "server" / "patchdata.xml", PatchDataXml(apps));

    // The drive: each game's folder, then the other files in branches of a few thousand.
    struct Branch {
        int area;
        int branch;
        int64_t files;
    };
    std::vector<Branch> branches;
    const int64_t others = shape.files - gameFiles;
    int64_t spread = 0;
    for (int area = 0; area < static_cast<int>(std::size(kAreas)); ++area) {
        // Each area takes its percentage of the other files and the last area what remains, so the
        // areas add up to exactly `others`.
        const int64_t files =
            area + 1 == static_cast<int>(std::size(kAreas)) ? others - spread : others * kAreas[area].share / 100;
        spread += files;
        const int64_t count = (files + kBranchFiles - 1) / kBranchFiles;
        for (int64_t b = 0; b < count; ++b)
            branches.push_back({area, static_cast<int>(b), files / count + (b < files % count ? 1 : 0)});
    }

    Counts counts;
    // The root is counted once here.
    counts.folders = 1; // the drive's root
    const FolderHandle drive(folder / "c");
    MakeFolders(drive, "Games", counts);
    for (const Planned &p : planned)
        MakeFolders(drive, p.plan.base.substr(0, p.plan.base.rfind('/')), counts);
    std::vector<std::string> bases;
    for (const Branch &b : branches) {
        bases.push_back(BranchBase(shape.seed, b.area, b.branch));
        MakeFolders(drive, kAreas[b.area].root, counts);
    }
    // Jobs below branches.size() are branches; the rest are installations in planning order.
    ParallelFor(branches.size() + planned.size(), shape.threads, [&](size_t job) {
        if (job < branches.size()) {
            const Branch &b = branches[job];
            WriteTree(drive, PlanOtherFiles(shape.seed, b.area, b.branch, bases[job], b.files, shape.sharedNames), pool, counts);
        } else {
            WriteTree(drive, PlanInstallation(shape.seed, planned[job - branches.size()].plan), pool, counts);
        }
    });

    std::vector<Installation> truth;
    for (const Planned &p : planned)
        truth.push_back(p.truth);
    // The truth keeps the planning order: the first installations by game, then the second copies
    // by ascending game index.
    WriteText(folder / "truth.tsv", TruthText(truth));

    summary.files = counts.files;
    summary.folders = counts.folders;
    summary.bytes = counts.bytes;
    summary.gameFiles = gameFiles;
    summary.installations = static_cast<int>(planned.size());
    summary.applications = static_cast<int>(apps.size());
    for (const Application &app : apps) {
        summary.versions += static_cast<int>(app.versions.size());
        summary.updates += static_cast<int>(app.updates.size());
    }
    // The size of the application data as written.
    summary.dataBytes = static_cast<int64_t>(data.size());
    return summary;
}

} // namespace collection
