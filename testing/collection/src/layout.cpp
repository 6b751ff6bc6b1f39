/*
 * Plans the folder trees the generator writes, as lists of folders holding named files with a size
 * and a content seed. TreeBuilder treats names as a drive that ignores letter case does: a
 * lower-case path index and a lower-case name set per folder sit beside the folder list, and the
 * first spelling of a folder is the one kept. PlanInstallation places the files a version names
 * first, then adds content folders and files from a stream that depends only on the seed and the
 * application's index. PlanOtherFiles fills an area's branch through the recursive Fill, which
 * splits a file count between a folder and its new sub-folders. Take hands the folders over and
 * resets the builder.
 */
#include "layout_p.h"

#include "names_p.h"

#include <algorithm>

namespace collection::detail {

namespace {

// Data folders may use backslashes ("Data\Maps"); TreeBuilder splits paths only on "/", so they
// are turned to "Data/Maps" first.
std::string Slashed(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

// The empty folder is the tree's base, so joining "" and "Maps" gives "Maps" rather than "/Maps".
std::string Join(const std::string &folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// Two draws in this order, size then seed; the size is spread over orders of magnitude from 0 to
// `most`.
FileContent SmallFile(Rng &rng, int64_t most)
{
    FileContent content;
    content.size = rng.LogRange(0, most);
    content.seed = rng.Next();
    return content;
}

// Fills `folder` with `files` files, some here and the rest in sub-folders: mostly a few dozen a
// folder, now and then a wide folder of thousands or a chain of folders many levels deep.
void Fill(TreeBuilder &tree, Rng &rng, const std::string &folder, int64_t files, int depth, int chain,
          int sharedNames)
{
    // Files placed directly here: 1 to 4 inside a chain, else 500 to 3000 once in 60, else 0 to
    // 48. Fewer than 40 left for sub-folders, or a depth past 60, keeps them all here: with 80
    // files and 45 drawn, 35 would remain, so all 80 stay.
    int64_t here = 0;
    if (chain > 0)
        here = rng.Range(1, 4);
    else if (rng.Chance(1, 60))
        here = rng.Range(500, 3000);
    else
        here = rng.Range(0, 48);
    // A few files left over stay here rather than scatter over folders of their own.
    if (depth > 60 || files - here < 40)
        here = files;
    here = std::min(here, files);
    // Counts only files AddFile accepted, so a name that clashes in any case is replaced by
    // another draw rather than lowering the count.
    int64_t placed = 0;
    // One draw a statement, so that a seed gives the same tree with every compiler.
    if (here > 0 && rng.Chance(1, 12)) {
        // One in twelve folders with files also gets a shared name, in mixed case, toward its
        // count.
        const std::string name = MixCase(SharedName(rng, sharedNames), rng);
        placed += tree.AddFile(folder, name, SmallFile(rng, 16'000)) ? 1 : 0;
    }
    // The number goes up on each attempt, so names run 0001, 0002 ... and the loop ends only when
    // `here` files were accepted.
    for (int number = 1; placed < here; ++number) {
        const std::string name = OtherFile(rng, number);
        placed += tree.AddFile(folder, name, SmallFile(rng, 16'000)) ? 1 : 0;
    }
    // What is not placed here goes into new sub-folders, passed down whole.
    const int64_t rest = files - here;
    if (rest <= 0)
        return;
    // Draws a folder name, half the time with " 1" to " 99" after it, and adds "_2", "_3" ...
    // until no folder of that path exists in any case: with "Logs" present, the next becomes
    // "Logs_2". Returns the folder's path as created.
    const auto child = [&] {
        std::string stem(OtherFolder(rng));
        if (rng.Chance(1, 2))
            stem += " " + std::to_string(rng.Range(1, 99));
        std::string name = stem;
        for (int n = 2; tree.HasFolder(Join(folder, name)); ++n)
            name = stem + "_" + std::to_string(n);
        return tree.Folder(Join(folder, name));
    };
    // Inside a chain, all the rest goes into one child with the chain one shorter, so each level
    // keeps only 1 to 4 files until the chain ends.
    if (chain > 0) {
        Fill(tree, rng, child(), rest, depth + 1, chain - 1, sharedNames);
        return;
    }
    // With at least 100 files left, one in 50 folders starts a chain 15 to 40 levels long.
    if (rest >= 100 && rng.Chance(1, 50)) {
        const int length = static_cast<int>(rng.Range(15, 40));
        Fill(tree, rng, child(), rest, depth + 1, length, sharedNames);
        return;
    }
    // At most one child per 40 files (but at least one) and at most a draw of 1 to 8: rest 100
    // with a draw of 5 gives 2 children.
    const int64_t children = std::min<int64_t>(std::max<int64_t>(1, rest / 40), rng.Range(1, 8));
    std::vector<int64_t> weights(static_cast<size_t>(children));
    int64_t total = 0;
    for (int64_t &w : weights)
        total += (w = rng.Range(1, 100));
    int64_t left = rest;
    for (size_t i = 0; i < weights.size(); ++i) {
        // Each child but the last gets its share rounded down; the last takes what is left so the
        // parts add up to `rest`. Weights 1 and 2 with rest 100: 33 and 67.
        const int64_t part = i + 1 == weights.size() ? left : rest * weights[i] / total;
        left -= part;
        // All weights are drawn before any child's name, and each child is named just before it is
        // filled.
        Fill(tree, rng, child(), part, depth + 1, 0, sharedNames);
    }
}

} // namespace

// Folder 0 is the base with path "", with its own name set and index entry, so Folder("") and
// AddFile("") find it without making anything.
TreeBuilder::TreeBuilder()
{
    m_folders.push_back({"", {}});
    m_names.emplace_back();
    m_index[""] = 0;
}

// Parts are walked from the top; empty parts from leading, trailing or doubled slashes are
// skipped. A folder that exists in any case continues from its stored spelling: after "Data",
// asking for "data/maps" gives "Data/maps". Parents are always added before their children.
std::string TreeBuilder::Folder(const std::string &path)
{
    std::string spelled;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty())
            continue;
        const std::string next = Join(spelled, part);
        const auto found = m_index.find(Lower(next));
        if (found != m_index.end()) {
            spelled = m_folders[found->second].path;
            continue;
        }
        // The new folder's index is the list size before the push; m_folders and m_names grow
        // together so one index serves both.
        m_index[Lower(next)] = m_folders.size();
        m_folders.push_back({next, {}});
        m_names.emplace_back();
        spelled = next;
    }
    return spelled;
}

bool TreeBuilder::AddFile(const std::string &folder, std::string name, const FileContent &content)
{
    // Folder makes the folder first when it is missing, so the index lookup finds it.
    const size_t at = m_index.at(Lower(Folder(folder)));
    // A name already in the folder in any case is refused and nothing is added; an accepted name
    // keeps the caller's spelling.
    if (!m_names[at].insert(Lower(name)).second)
        return false;
    m_folders[at].files.push_back({std::move(name), content});
    return true;
}

bool TreeBuilder::HasFolder(const std::string &path) const { return m_index.contains(Lower(path)); }

Tree TreeBuilder::Take(std::string base)
{
    // The folders move into the tree and the builder starts over with only the base folder, so it
    // can plan another tree.
    Tree tree{std::move(base), std::move(m_folders)};
    *this = TreeBuilder();
    return tree;
}

Tree PlanInstallation(uint64_t seed, const InstallationPlan &plan)
{
    const Application &app = *plan.app;
    TreeBuilder tree;
    // The version's files go in first, so they set the spelling of their folders and keep their
    // names when content files clash with them.
    for (const VersionFile &file : plan.version->files) {
        const AppFile &named = app.files[static_cast<size_t>(file.file)];
        tree.AddFile(Slashed(named.folder), named.name, ContentOf(seed, app, file.file, file.revision));
    }

    // The content, the same for every copy of the game: in the folders the data names and in more
    // of their own, now and then a chain of folders deep down or one wide folder of many files.
    Rng rng(Mix(seed, {4, static_cast<uint64_t>(app.index)}));
    // Places start with the base and each data folder as the tree spells it; a folder named by
    // several files is listed, and so picked, more than once.
    std::vector<std::string> places{""};
    for (const AppFile &file : app.files) {
        if (!file.folder.empty())
            places.push_back(tree.Folder(Slashed(file.folder)));
    }
    // Two to ten more content folders, each below a place picked from all those so far.
    for (int i = 0, n = static_cast<int>(rng.Range(2, 10)); i < n; ++i) {
        const std::string parent = rng.Pick(places);
        places.push_back(tree.Folder(Join(parent, ContentFolder(rng))));
    }
    // One in eight copies get a chain 6 to 12 levels deep, each level's name carrying its level
    // number ("Maps0", "Sounds1" ...), and every level becomes a place.
    if (rng.Chance(1, 8)) {
        std::string deep = rng.Pick(places);
        for (int level = 0, depth = static_cast<int>(rng.Range(6, 12)); level < depth; ++level)
            places.push_back(deep = tree.Folder(Join(deep, std::string(ContentFolder(rng)) + std::to_string(level))));
    }
    // The wide place is picked even when `wide` is false, so the draws that follow do not depend
    // on it.
    const bool wide = rng.Chance(1, 8);
    const std::string widePlace = rng.Pick(places);

    // The content budget; each of the three root names has an even chance and counts only if no
    // file of that name is there already.
    int left = plan.contentFiles;
    for (const char *name : {"readme.txt", "unins000.exe", "unins000.dat"}) {
        if (left > 0 && rng.Chance(1, 2)) {
            const std::string spelled = MixCase(name, rng);
            left -= tree.AddFile("", spelled, SmallFile(rng, 32'000)) ? 1 : 0;
        }
    }
    for (int number = 1; left > 0; ++number) {
        // In a copy with a wide folder, about 2 in 5 content files go to it; `rng.Chance` is drawn
        // only when `wide` holds.
        const std::string &place = wide && rng.Chance(2, 5) ? widePlace : rng.Pick(places);
        const std::string name = ContentFile(rng, number);
        left -= tree.AddFile(place, name, SmallFile(rng, 32'000)) ? 1 : 0;
    }
    return tree.Take(plan.base);
}

std::string BranchBase(uint64_t seed, int area, int branch)
{
    // A stream of its own for the seed, area and branch: branch 2 of area 4 gives a folder such as
    // "Archive/Logs 3".
    Rng rng(Mix(seed, {5, static_cast<uint64_t>(area), static_cast<uint64_t>(branch)}));
    return std::string(kAreas[area].root) + "/" + std::string(OtherFolder(rng)) + " " + std::to_string(branch + 1);
}

Tree PlanOtherFiles(uint64_t seed, int area, int branch, std::string base, int64_t files, int sharedNames)
{
    // A different first part from BranchBase's, so this stream's draws are not the ones that named
    // the branch.
    Rng rng(Mix(seed, {6, static_cast<uint64_t>(area), static_cast<uint64_t>(branch)}));
    TreeBuilder tree;
    Fill(tree, rng, "", files, 0, 0, sharedNames);
    return tree.Take(std::move(base));
}

} // namespace collection::detail
