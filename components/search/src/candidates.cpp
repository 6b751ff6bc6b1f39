/*
 * Builds the candidate tree of a comparison as plain records. Computers own drives (Media), drives
 * own folders, folders own installations and installations own candidates; parents hold children
 * by unique_ptr, and children point back to their parent. GetInstallation finds or makes the path
 * and candidate for a found file, UpdateFileDetails records the file on it, and
 * RemoveIncompleteApps drops candidates that miss a weighted file and every record left empty.
 * Computers, drives and folders take numbers from counters that only grow, and places set aside
 * keep their earlier numbers. Remove only marks records; CompactRemoved frees them.
 */
#include "candidates_p.h"
#include "candidates_nodes_p.h"

#include "data_p.h"
#include "eventhandler_p.h"
#include "general_p.h"
#include "numbers_p.h"

#include "xml/xml.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";

int32_t CheckedAdd(int32_t a, int32_t b, std::string_view procedure)
{
    int32_t sum = 0;
    // __builtin_add_overflow reports whether the true sum fits in int32_t. An overflowing count or
    // weight is raised as error 6 instead of wrapping.
    if (__builtin_add_overflow(a, b, &sum))
        throw com::Error(6, com::Source(ProjectName, Module, procedure), "Overflow");
    return sum;
}

// Puts a child made with a number taken earlier among its siblings, which stand in the order of
// their numbers (each was appended when made, and numbers grow).
template <typename Child>
Child *InsertByNumber(std::vector<std::unique_ptr<Child>> &children, std::unique_ptr<Child> child)
{
    // upper_bound places the child after every sibling whose number is not above its own: siblings
    // 3, 7, 9 and a child numbered 5 give 3, 5, 7, 9.
    const auto at = std::upper_bound(children.begin(), children.end(), child->number,
                                     [](int32_t number, const auto &c) { return number < c->number; });
    return children.insert(at, std::move(child))->get();
}

// Drops the children marked removed, in one pass: removing them one by one from a folder of many
// would cost the square of their number.
template <typename Child>
void Compact(std::vector<std::unique_ptr<Child>> &children)
{
    children.erase(std::remove_if(children.begin(), children.end(), [](const auto &c) { return c->removed; }),
                   children.end());
}

} // namespace

CandidateTree::CandidateTree() = default;
CandidateTree::~CandidateTree() = default;
CandidateTree::CandidateTree(CandidateTree &&) noexcept = default;
CandidateTree &CandidateTree::operator=(CandidateTree &&) noexcept = default;

void CandidateTree::Reset(const files::FileSystem *fileSystem)
{
    m_fileSystem = fileSystem;
    // The counters restart at 0, so the first computer, drive and folder made after Reset each
    // take number 1.
    m_computerCounter = m_mediaCounter = m_folderCounter = 0;
    m_compact = {};
    m_computers.clear();
    m_installations.clear();
    m_asideComputers.clear();
    m_asideIn.clear();
    m_asideMediaIn.clear();
    m_placeIds.clear();
    m_mediaIds.clear();
    m_computerIds.clear();
    m_places.clear();
    m_folderPresent.clear();
    m_mediaPresent.clear();
    m_computerPresent.clear();
    m_noted.clear();
    m_placeStamp.clear();
    m_mediaStamp.clear();
    m_computerStamp.clear();
}

CandidateTree::Computer *CandidateTree::GetComputer(const std::string &text, const std::string &key)
{
    // Removed computers stay in m_computers until compaction, so the search skips them. Drives and
    // folders are found through byKey instead, from which Remove erases them.
    for (const auto &computer : m_computers)
        if (!computer->removed && computer->key == key)
            return computer.get();
    auto made = std::make_unique<Computer>();
    made->key = key;
    // A computer set aside comes back with the number, text and local flag it was given then, and
    // with its aside drives. Its number is older, so it is inserted by number rather than
    // appended.
    if (const auto aside = m_asideComputers.find(key); aside != m_asideComputers.end()) {
        made->number = aside->second.number;
        made->text = aside->second.text;
        made->local = aside->second.local;
        made->asideMedia = std::move(aside->second.media);
        m_asideComputers.erase(aside);
        m_asideIn.push_back(made.get());
        return Present(InsertByNumber(m_computers, std::move(made)));
    }
    // A new number is the highest so far, so appending keeps m_computers in number order.
    made->number = ++m_computerCounter;
    made->text = text;
    made->local = LocalFlag(text);
    return Present(m_computers.emplace_back(std::move(made)).get());
}

CandidateTree::Media *CandidateTree::GetMedia(const std::string &text, const std::string &key, Computer &computer)
{
    if (const auto it = computer.byKey.find(key); it != computer.byKey.end())
        return it->second;
    auto made = std::make_unique<Media>();
    made->computer = &computer;
    made->key = key;
    Media *media = nullptr;
    if (const auto aside = computer.asideMedia.find(key); aside != computer.asideMedia.end()) {
        made->number = aside->second.number;
        made->text = aside->second.text;
        made->type = aside->second.type;
        made->asideFolders = std::move(aside->second.folders);
        computer.asideMedia.erase(aside);
        m_asideMediaIn.push_back(made.get());
        media = InsertByNumber(computer.media, std::move(made));
    } else {
        made->number = ++m_mediaCounter;
        made->text = text;
        // made->type keeps its empty default unless MediaType completes inside Run.
        Procedure("basData", "AppendMedia").Run([&] { made->type = MediaType(text, m_fileSystem); });
        media = computer.media.emplace_back(std::move(made)).get();
    }
    // live counts the computer's drives that are not removed. Remove reads it to tell whether the
    // computer empties.
    ++computer.live;
    computer.byKey.emplace(key, media);
    return Present(media);
}

CandidateTree::Folder *CandidateTree::GetFolder(const std::string &key, Media &media)
{
    if (const auto it = media.byKey.find(key); it != media.byKey.end())
        return it->second;
    auto made = std::make_unique<Folder>();
    made->media = &media;
    made->key = key;
    made->text = DecodeAttribute(key);
    if (const auto aside = media.asideFolders.find(key); aside != media.asideFolders.end()) {
        // Only the number of an aside folder is kept. Its text is always decoded from the key.
        made->number = aside->second;
        media.asideFolders.erase(aside);
        Folder *folder = InsertByNumber(media.folders, std::move(made));
        ++media.live;
        media.byKey.emplace(key, folder);
        return Present(folder);
    }
    made->number = ++m_folderCounter;
    Folder *folder = media.folders.emplace_back(std::move(made)).get();
    ++media.live;
    media.byKey.emplace(key, folder);
    return Present(folder);
}

CandidateTree::Installation *CandidateTree::GetApplication(int32_t id, Folder &folder)
{
    // Installations have no map, so the folder's list is searched, skipping removed ones that
    // await compaction.
    for (const auto &installation : folder.installations)
        if (!installation->removed && installation->id == id)
            return installation.get();
    auto made = std::make_unique<Installation>();
    made->folder = &folder;
    made->id = id;
    Installation *installation = folder.installations.emplace_back(std::move(made)).get();
    ++folder.live;
    // Filed under the decimal text of the id. RemoveIncompleteApps keeps the entry even when it
    // empties, so Made stays true until Reset.
    m_installations[std::to_string(id)].push_back(installation);
    return installation;
}

bool CandidateTree::Made(int32_t appId) const { return m_installations.contains(std::to_string(appId)); }

CandidateTree::Installation *CandidateTree::Place(const std::string &computerText, const std::string &computerKey,
                                                  const std::string &driveText, const std::string &driveKey,
                                                  const std::string &folderKey, const ApplicationValues &app,
                                                  Procedure &proc)
{
    Installation *installation = nullptr;
    // The four lookups run as one step, so a failure anywhere leaves installation null and no
    // candidate is made.
    proc.Run([&] {
        Computer *computer = GetComputer(computerText, computerKey);
        Media *media = GetMedia(driveText, driveKey, *computer);
        Folder *folder = GetFolder(folderKey, *media);
        installation = GetApplication(app.id, *folder);
    });
    // The texts are copied only when the serial differs or is 0. An installation holding serial 5
    // skips a second copy for 5, while 0 always copies.
    if (installation && (installation->app.serial != app.serial || app.serial == 0))
        installation->app = app;
    return installation;
}

CandidateTree::Candidate *CandidateTree::GetInstallation(const std::string &computerText,
                                                         const std::string &computerKey,
                                                         const std::string &driveText, const std::string &driveKey,
                                                         const std::string &folderKey, const ApplicationValues &app,
                                                         const Application &data, Application::Index versionElement,
                                                         std::shared_ptr<const Version> &version,
                                                         int32_t possibleWeight, int32_t fileCount)
{
    Procedure proc(Module, "GetInstallation");
    Installation *installation = Place(computerText, computerKey, driveText, driveKey, folderKey, app, proc);
    if (!installation)
        return nullptr;

    // The version is read from the data only for its first file. Later calls share the copy
    // already in `version`.
    if (!version)
        proc.Run([&] {
            auto made = std::make_shared<Version>();
            made->id = data.Attribute(versionElement, "v_id");
            made->name = data.Attribute(versionElement, "v_name");
            made->sequence = data.Attribute(versionElement, "v_seq");
            made->cid = data.Attribute(versionElement, "v_cid");
            for (const Application::Index file : data.Children(versionElement, "f")) {
                Version::File &f = made->files.emplace_back();
                f.id = data.Attribute(file, "f_id");
                f.weight = data.Attribute(file, "f_weight");
                const auto weight = ParseDecimal(f.weight);
                // weighted is false for an f_weight that is empty, not a number, or 0 or less.
                f.weighted = weight && *weight > 0;
            }
            version = std::move(made);
        });
    // If the version could not be read, no candidate is made. The installation may then have none,
    // and RemoveIncompleteApps removes it.
    if (!version)
        return nullptr;
    // There is one candidate per version id in an installation, so another file of the same
    // version returns the existing one.
    for (const auto &candidate : installation->candidates)
        if (candidate->version->id == version->id)
            return candidate.get();

    auto candidate = std::make_unique<Candidate>();
    candidate->version = version;
    candidate->possibleWeight = possibleWeight;
    candidate->fileCount = fileCount;
    // One entry per version file, indexed like version->files, all starting as not found.
    candidate->files.resize(version->files.size());
    return installation->candidates.emplace_back(std::move(candidate)).get();
}

bool CandidateTree::UpdateFileDetails(Candidate *candidate, int32_t fileId, int32_t possible, int32_t achieved,
                                      int32_t fileWeight)
{
    Procedure proc(Module, "UpdateFileDetails");
    proc.Run([&] {
        const std::string id = std::to_string(fileId);
        const auto &files = candidate->version->files;
        const auto it = std::find_if(files.begin(), files.end(), [&](const Version::File &f) { return f.id == id; });
        if (it == files.end())
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "UpdateFileDetails"),
                             "The candidate has no file " + id);
        Candidate::File &file = candidate->files[static_cast<size_t>(it - files.begin())];
        // A file found again is ignored, so filesFound and achievedWeight count each file once.
        if (file.exists)
            return;
        file.possible = possible;
        file.achieved = achieved;
        file.exists = true;
        candidate->filesFound = CheckedAdd(candidate->filesFound, 1, "UpdateFileDetails");
        // A file's weight counts only when all of its tests passed and there was at least one.
        // p_max 3 with p_act 3 adds fileWeight; 3 with 2, or 0 with 0, adds nothing.
        if (possible == achieved && possible != 0)
            candidate->achievedWeight = CheckedAdd(candidate->achievedWeight, fileWeight, "UpdateFileDetails");
    });
    return true;
}

void CandidateTree::Remove(Installation &installation)
{
    Folder &folder = *installation.folder;
    Media &media = *folder.media;
    Computer &computer = *media.computer;
    // Only the highest record that empties is marked and queued, and its descendants go with it
    // when its parent is compacted. For example, the last installation of a drive's only folder,
    // on a computer with other drives, marks the drive removed, and the folder goes with the
    // drive.
    installation.removed = true;
    if (folder.live > 1) {
        --folder.live;
        m_compact.folders.push_back(&folder);
        return;
    }
    SetPresent(folder, false);
    if (media.live > 1) {
        folder.removed = true;
        --media.live;
        media.byKey.erase(folder.key);
        m_compact.media.push_back(&media);
        return;
    }
    SetPresent(media, false);
    if (computer.live > 1) {
        media.removed = true;
        --computer.live;
        computer.byKey.erase(media.key);
        m_compact.computers.push_back(&computer);
        return;
    }
    SetPresent(computer, false);
    // A computer that empties completely leaves m_computers itself, hence the root flag.
    computer.removed = true;
    m_compact.root = true;
}

// Levels are compacted from folders up. Dropping a drive or computer frees its children, which the
// lower lists may still point to, so those lists must be handled first.
void CandidateTree::CompactRemoved()
{
    // A parent may be listed more than once; compacting it again finds nothing to drop.
    for (Folder *folder : m_compact.folders)
        if (!folder->removed)
            Compact(folder->installations);
    for (Media *media : m_compact.media)
        if (!media->removed)
            Compact(media->folders);
    for (Computer *computer : m_compact.computers)
        if (!computer->removed)
            Compact(computer->media);
    if (m_compact.root)
        Compact(m_computers);
    m_compact = {};
}

int16_t CandidateTree::RemoveIncompleteApps(const std::string &appId)
{
    // What candidates that left set aside is not needed any more.
    ForgetAside();
    // An application with no installation made gives 0 and changes nothing.
    const auto it = m_installations.find(appId);
    if (it == m_installations.end())
        return 0;
    std::vector<Installation *> &installations = it->second;

    for (Installation *installation : installations) {
        auto &candidates = installation->candidates;
        const auto incomplete = [](const std::unique_ptr<Candidate> &candidate) {
            // A candidate that found fileCount files is kept without a scan. Otherwise it goes
            // only if a missing file is weighted: with fileCount 4 and 3 found, a missing file
            // whose f_weight is 0 keeps it.
            if (candidate->filesFound >= candidate->fileCount)
                return false;
            const auto &files = candidate->version->files;
            for (size_t i = 0; i < files.size(); ++i)
                if (!candidate->files[i].exists && files[i].weighted)
                    return true;
            return false;
        };
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), incomplete), candidates.end());
    }

    // Each installation left without candidates goes, with every ancestor it was the only child of.
    std::vector<Installation *> left;
    // An installation that never got a candidate, because its version could not be read, is
    // removed here too.
    for (Installation *installation : installations) {
        if (installation->candidates.empty())
            Remove(*installation);
        else
            left.push_back(installation);
    }
    // The entry keeps only the installations that stay, so it no longer points at records
    // CompactRemoved is about to free.
    installations = std::move(left);
    CompactRemoved();
    // Clamped so the int16_t result cannot wrap.
    return static_cast<int16_t>(std::min<size_t>(installations.size(), INT16_MAX));
}

} // namespace brcLocator
