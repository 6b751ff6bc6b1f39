// The generated collection: the same seed gives the same collection, every installed file has
// the properties its version gives in the data and each installation tells its version from the
// others, and more applications leave the machine as it was.
#include "collection/collection.h"
#include "com/text.h"

#include "files/version.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string Hex(uint32_t value)
{
    char text[9];
    // Upper-case hex without leading zeros, so 255 gives "FF"; nine chars hold eight digits and
    // the terminator.
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

uint32_t Crc(const std::string &bytes)
{
    // crc32(0, Z_NULL, 0) gives zlib's starting value, and then the whole string is folded in with
    // one call.
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Every file below `root` by its path, with its size and checksum.
std::map<std::string, std::string> Listing(const fs::path &root)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // The key is the path with the root's text cut off, so it starts with "/" and trees under
        // different roots can be compared key by key.
        const std::string relative = entry.path().string().substr(root.string().size());
        // Folders are marked "folder" and files "size CRC", so the same file at the same place
        // with the same bytes gives an equal entry.
        files[relative] = entry.is_directory()
                              ? "folder"
                              : std::to_string(entry.file_size()) + " " + Hex(Crc(TempDir::ReadFile(entry.path())));
    }
    return files;
}

// The file at a Windows path below the drive, its letter case ignored as the search ignores it.
std::optional<fs::path> Find(const fs::path &drive, const std::string &windowsPath)
{
    fs::path at = drive;
    // Skips the three-character drive prefix; empty parts, from doubled or trailing backslashes,
    // are passed over below.
    size_t start = 3; // after "C:\"
    while (start < windowsPath.size()) {
        const size_t end = std::min(windowsPath.find('\\', start), windowsPath.size());
        const std::string part = com::Lower(windowsPath.substr(start, end - start));
        start = end + 1;
        if (part.empty())
            continue;
        std::optional<fs::path> next;
        // Every entry is compared, so if two names differ only in case, the one listed last wins.
        for (const auto &entry : fs::directory_iterator(at)) {
            if (com::Lower(entry.path().filename().string()) == part)
                next = entry.path();
        }
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return at;
}

xml::Document Load(const fs::path &file)
{
    xml::Document document;
    // A parse failure is reported, but the empty document is still returned so the test carries
    // on.
    EXPECT_TRUE(document.LoadXml(TempDir::ReadFile(file))) << file;
    return document;
}

std::string Attr(const xml::Node &node, std::string_view name) { return node.GetAttribute(name).value_or(""); }

// The reading of a file that a property test of the data asks for.
std::string Reading(const fs::path &file, const std::string &type)
{
    if (type == "1")
        return Hex(Crc(TempDir::ReadFile(file)));
    if (type == "2")
        return std::to_string(fs::file_size(file));
    if (type == "3")
        return files::FileVersion(file.string());
    // An unknown type gives a message naming the type instead of throwing, so the property
    // comparison simply fails.
    return "(unknown property type " + type + ")";
}

// One small shape shared by the tests, which change single fields of copies of it.
constexpr collection::Shape kSmall{7, 6, 1500, 60, 40, 2};

TEST(Collection, TheSameSeedGivesTheSameCollectionAndAnotherSeedAnother)
{
    TempDir a("collection-a"), b("collection-b"), c("collection-c");
    // a and b get the same shape and must list the same; c differs only in its seed.
    const collection::Summary made = collection::Generate(a.Path() + "/out", kSmall);
    collection::Generate(b.Path() + "/out", kSmall);
    collection::Shape other = kSmall;
    other.seed = 8;
    collection::Generate(c.Path() + "/out", other);

    EXPECT_EQ(Listing(a.Path() + "/out"), Listing(b.Path() + "/out"));
    EXPECT_NE(TempDir::ReadFile(a.Path() + "/out/server/applicationdata.xml"),
              TempDir::ReadFile(c.Path() + "/out/server/applicationdata.xml"));

    // The shape asked for: every file counted, one game in a hundred (at least one) twice.
    int64_t files = 0, folders = 0;
    for (const auto &[path, what] : Listing(a.Path() + "/out/c"))
        ++(what == "folder" ? folders : files);
    EXPECT_EQ(files, kSmall.files);
    EXPECT_EQ(made.files, kSmall.files);
    EXPECT_EQ(made.folders, folders + 1);
    EXPECT_EQ(made.installations, kSmall.games + 1);
    EXPECT_EQ(collection::ReadTruth(a.Path() + "/out/truth.tsv").size(), static_cast<size_t>(kSmall.games + 1));
    const xml::Document data = Load(a.Path() + "/out/server/applicationdata.xml");
    EXPECT_EQ(data.SelectNodes("/kst_applicationdata/a").size(), static_cast<size_t>(kSmall.applications));
}

TEST(Collection, EveryInstallationHasTheFilesOfItsVersionAndNoOtherVersionFitsThem)
{
    TempDir temp("collection");
    const fs::path out = temp.Path() + "/out";
    collection::Generate(out, kSmall);
    const xml::Document data = Load(out / "server/applicationdata.xml");
    const std::vector<collection::Installation> truth = collection::ReadTruth(out / "truth.tsv");
    ASSERT_FALSE(truth.empty());

    for (const collection::Installation &installed : truth) {
        SCOPED_TRACE(installed.folder);
        EXPECT_TRUE(installed.folder.starts_with("C:\\Games\\"));
        // A value here means the folder exists below out/c with letter case ignored.
        EXPECT_TRUE(Find(out / "c", installed.folder));
        const xml::Node app = data.SelectSingleNode("//a[@a_id='" + std::to_string(installed.appId) + "']");
        ASSERT_TRUE(app);
        EXPECT_EQ(Attr(app, "a_name"), installed.appName);
        // A version fits the installation when every file of weight is there with every property.
        const auto fits = [&](const xml::Node &version) {
            for (const xml::Node &file : version.SelectNodes("f")) {
                const auto path =
                    Find(out / "c", installed.folder + Attr(file, "f_relpath") + Attr(file, "f_name"));
                // passed starts false for a missing file, and the && below then keeps Reading from
                // dereferencing the empty path.
                bool passed = path.has_value();
                int weights = 0;
                for (const xml::Node &property : file.SelectNodes("p")) {
                    weights += std::stoi(Attr(property, "p_weight"));
                    // Both sides are lowercased, so a hex checksum matches whatever letter case
                    // the data uses.
                    passed = passed && com::Lower(Reading(*path, Attr(property, "p_type"))) == com::Lower(Attr(property, "p_value"));
                }
                // A file of zero weight may be missing or differ without rejecting the version.
                if (std::stoi(Attr(file, "f_weight")) > 0) {
                    EXPECT_GT(weights, 0) << "a file of weight without a weighed test can never add to a match";
                    if (!passed)
                        return false;
                }
            }
            return true;
        };
        int fitting = 0;
        for (const xml::Node &version : app.SelectNodes("v")) {
            const bool own = Attr(version, "v_id") == std::to_string(installed.versionId);
            // Only the installation's own version may fit; a sibling version that also fits would
            // make the installation ambiguous.
            EXPECT_EQ(fits(version), own) << Attr(version, "v_id");
            fitting += own ? 1 : 0;
            if (own) {
                EXPECT_EQ(Attr(version, "v_name"), installed.versionName);
            }
        }
        // Exactly one version of the application must carry the truth file's version id.
        EXPECT_EQ(fitting, 1);
    }
}

TEST(Collection, MoreApplicationsOrFilesKeepTheInstalledGamesAsTheyWere)
{
    TempDir temp("collection");
    collection::Shape twiceTheApps = kSmall, twiceTheFiles = kSmall;
    // Each larger shape doubles one field only, so each comparison below isolates one change.
    twiceTheApps.applications *= 2;
    twiceTheFiles.files *= 2;
    collection::Generate(temp.Path() + "/base", kSmall);
    collection::Generate(temp.Path() + "/apps", twiceTheApps);
    collection::Generate(temp.Path() + "/files", twiceTheFiles);

    const std::string truth = TempDir::ReadFile(temp.Path() + "/base/truth.tsv");
    // Byte-for-byte equal truth files mean the installed games, their folders and their ids do not
    // depend on these two fields.
    EXPECT_EQ(TempDir::ReadFile(temp.Path() + "/apps/truth.tsv"), truth);
    EXPECT_EQ(TempDir::ReadFile(temp.Path() + "/files/truth.tsv"), truth);
    // With more applications the whole drive stays as it was; with more files only the Games
    // folder and the application data are compared.
    EXPECT_EQ(Listing(temp.Path() + "/apps/c"), Listing(temp.Path() + "/base/c"));
    EXPECT_EQ(TempDir::ReadFile(temp.Path() + "/files/server/applicationdata.xml"),
              TempDir::ReadFile(temp.Path() + "/base/server/applicationdata.xml"));
    auto games = Listing(temp.Path() + "/files/c/Games");
    EXPECT_EQ(games, Listing(temp.Path() + "/base/c/Games"));

    // Every application of the smaller data stands in the larger as it was.
    const xml::Document base = Load(temp.Path() + "/base/server/applicationdata.xml");
    const xml::Document more = Load(temp.Path() + "/apps/server/applicationdata.xml");
    for (const xml::Node &app : base.SelectNodes("/kst_applicationdata/a")) {
        const xml::Node same = more.SelectSingleNode("/kst_applicationdata/a[@a_id='" + Attr(app, "a_id") + "']");
        ASSERT_TRUE(same) << Attr(app, "a_id");
        // Compared as serialized XML, so every attribute and child must match as well.
        EXPECT_EQ(same.Xml(), app.Xml());
    }
}

// Fewer names shared among games make each one commoner: the data and the drive's other files use
// only the first ones, and more applications name them.
TEST(Collection, FewerSharedNamesAreEachNamedByMoreApplications)
{
    TempDir temp("collection");
    // Names that many games share, none of them among the first two (readme.txt, unins000.exe).
    const std::set<std::string> later = {"binkw32.dll", "msvcr71.dll", "mss32.dll", "license.txt",
                                         "eula.txt",    "config.ini",  "setup.exe", "fmod.dll"};
    // Each map is keyed by the sharedNames value of its run.
    std::map<int, int> readme, laterInData, laterOnDrive;
    for (const int among : {20, 2}) {
        collection::Shape shape = kSmall;
        shape.files = 8'000; // other files in folders enough to hold shared names
        shape.sharedNames = among;
        const fs::path out = temp.Path() + "/shared" + std::to_string(among);
        collection::Generate(out, shape);
        const xml::Document data = Load(out / "server/applicationdata.xml");
        for (const xml::Node &app : data.SelectNodes("/kst_applicationdata/a")) {
            // A set, so a name repeated within one application counts once for it.
            std::set<std::string> names;
            for (const xml::Node &file : app.SelectNodes(".//f"))
                names.insert(com::Lower(Attr(file, "f_name")));
            readme[among] += names.contains("readme.txt") ? 1 : 0;
            for (const std::string &name : names)
                laterInData[among] += later.contains(name) ? 1 : 0;
        }
        for (const auto &[path, what] : Listing(out / "c")) {
            const std::string name = com::Lower(fs::path(path).filename().string());
            // Files under /Games/ are left out, so only the drive's other files are checked for
            // the later names.
            laterOnDrive[among] += !path.starts_with("/Games/") && later.contains(name) ? 1 : 0;
        }
    }
    EXPECT_GT(laterInData[20], 0);
    EXPECT_GT(laterOnDrive[20], 0);
    // With only two shared names, none of the later ones may appear, in the data or on the drive.
    EXPECT_EQ(laterInData[2], 0);
    EXPECT_EQ(laterOnDrive[2], 0);
    // With fewer names to share, readme.txt must be named by more applications.
    EXPECT_GT(readme[2], readme[20]);
}

TEST(Collection, EveryApplicationWithPatchesHasThemUnderItsOwnIdentifier)
{
    TempDir temp("collection");
    collection::Generate(temp.Path() + "/out", kSmall);
    const xml::Document data = Load(temp.Path() + "/out/server/applicationdata.xml");
    const xml::Document patches = Load(temp.Path() + "/out/server/patchdata.xml");
    ASSERT_EQ(patches.DocumentElement().NodeName(), "update_data");
    ASSERT_FALSE(patches.SelectNodes("//u").empty());
    for (const xml::Node &entry : patches.SelectNodes("/update_data/a")) {
        const xml::Node app = data.SelectSingleNode("//a[@a_id='" + Attr(entry, "a_id") + "']");
        ASSERT_TRUE(app) << entry.Xml();
        int newest = 0;
        for (const xml::Node &version : app.SelectNodes("v"))
            newest = std::max(newest, std::stoi(Attr(version, "v_seq")));
        for (const xml::Node &update : entry.SelectNodes("u")) {
            // An update leads to a version the application has, from one before it (or from any).
            const int start = std::stoi(Attr(update, "u_start_seq")), end = std::stoi(Attr(update, "u_end_seq"));
            EXPECT_LE(end, newest) << update.Xml();
            EXPECT_LT(start, end) << update.Xml();
            // Every update must carry an l child.
            EXPECT_TRUE(update.SelectSingleNode("l")) << update.Xml();
        }
    }
}

TEST(Collection, RefusesAFolderThatHoldsSomethingAndAShapeItCannotMake)
{
    TempDir temp("collection");
    temp.Write("used/keep.txt", "mine");
    // Generate must refuse a folder that holds anything and leave it as it was; a listing of one
    // entry shows nothing was added.
    EXPECT_THROW(collection::Generate(temp.Path() + "/used", kSmall), std::runtime_error);
    EXPECT_EQ(TempDir::ReadFile(temp.Path() + "/used/keep.txt"), "mine");
    EXPECT_EQ(Listing(temp.Path() + "/used").size(), 1u);

    collection::Shape tooFewFiles = kSmall;
    tooFewFiles.files = 10;
    // A shape that cannot be made must fail before anything is created.
    EXPECT_THROW(collection::Generate(temp.Path() + "/small", tooFewFiles), std::runtime_error);
    // Nothing written that a benchmark could take for a collection.
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/small"));
    collection::Shape tooFewApps = kSmall;
    tooFewApps.applications = kSmall.games - 1;
    // Fewer applications than games is refused.
    EXPECT_THROW(collection::Generate(temp.Path() + "/apps", tooFewApps), std::runtime_error);
    // 0 and 21 are refused, while the earlier test runs 2 and 20.
    for (const int among : {0, 21}) {
        collection::Shape shared = kSmall;
        shared.sharedNames = among;
        EXPECT_THROW(collection::Generate(temp.Path() + "/shared", shared), std::runtime_error) << among;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/shared"));
}

TEST(Collection, ReadTruthRefusesALineThatIsNoInstallation)
{
    TempDir temp("collection");
    // The first line has four fields and the second a non-numeric application id; each must be
    // refused.
    for (const char *line : {"C:\\Games\\A\\\t1000\t10001\t1.0", "C:\\Games\\A\\\tx\t10001\t1.0\tA"}) {
        SCOPED_TRACE(line);
        temp.Write("truth.tsv", std::string("# heading\n") + line + "\n");
        EXPECT_THROW(collection::ReadTruth(temp.Path() + "/truth.tsv"), std::runtime_error);
    }
    // A file that cannot be opened throws as well.
    EXPECT_THROW(collection::ReadTruth(temp.Path() + "/none.tsv"), std::runtime_error);
}

} // namespace
