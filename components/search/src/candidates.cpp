#include "candidates_p.h"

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
    if (__builtin_add_overflow(a, b, &sum))
        throw com::Error(6, com::Source(ProjectName, Module, procedure), "Overflow");
    return sum;
}

void Attribute(std::string &markup, std::string_view name, std::string_view value)
{
    markup.append(" ").append(name).append("=\"");
    xml::AppendAttributeText(markup, value);
    markup += '"';
}

// Puts a child made with a number taken earlier among its siblings, which stand in the order of
// their numbers (each was appended when made, and numbers grow).
template <typename Child>
Child *InsertByNumber(std::vector<std::unique_ptr<Child>> &children, std::unique_ptr<Child> child)
{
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

struct CandidateTree::Version {
    struct File {
        std::string id;     // f_id as the data write it
        std::string weight; // f_weight as the data write it
        // f_weight > '0', as the query of the removal compares it: numerically.
        bool weighted = false;
    };
    std::string id, name, sequence, cid; // v_id, v_name, v_seq, v_cid
    std::vector<File> files;             // the version's f children, in order
};

struct CandidateTree::Candidate {
    struct File {
        int32_t possible = 0; // p_max
        int32_t achieved = 0; // p_act
        bool exists = false;  // f_exists
    };
    std::shared_ptr<const Version> version;
    int32_t possibleWeight = 0; // v_max
    int32_t achievedWeight = 0; // v_act
    int32_t fileCount = 0;      // f_max
    int32_t filesFound = 0;     // f_act
    std::vector<File> files;    // one per version file
};

struct CandidateTree::Installation {
    Folder *folder = nullptr;
    bool removed = false;
    int32_t id = 0;
    ApplicationValues app; // the texts written last
    std::vector<std::unique_ptr<Candidate>> candidates;
};

struct CandidateTree::Folder {
    Media *media = nullptr;
    bool removed = false;
    size_t live = 0; // installations not removed
    int32_t number = 0;
    std::string key, text;
    std::vector<std::unique_ptr<Installation>> installations;
};

struct CandidateTree::Media {
    Computer *computer = nullptr;
    bool removed = false;
    size_t live = 0; // folders not removed
    int32_t number = 0;
    std::string key, text;
    std::optional<int32_t> type; // absent when it could not be told
    std::vector<std::unique_ptr<Folder>> folders;
    std::unordered_map<std::string, Folder *> byKey;
    std::unordered_map<std::string, int32_t> asideFolders;
};

struct CandidateTree::Computer {
    bool removed = false;
    size_t live = 0; // drives not removed
    int32_t number = 0;
    std::string key, text;
    std::string_view local;
    std::vector<std::unique_ptr<Media>> media;
    std::unordered_map<std::string, Media *> byKey;
    std::unordered_map<std::string, AsideMedia> asideMedia;
};

CandidateTree::CandidateTree() = default;
CandidateTree::~CandidateTree() = default;
CandidateTree::CandidateTree(CandidateTree &&) noexcept = default;
CandidateTree &CandidateTree::operator=(CandidateTree &&) noexcept = default;

void CandidateTree::Reset(const files::FileSystem *fileSystem)
{
    m_fileSystem = fileSystem;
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

namespace {
constexpr char KeySeparator = '\x01'; // no key holds it: keys come from XML text
uint32_t IdOf(const std::unordered_map<std::string, uint32_t> &ids, const std::string &key)
{
    const auto it = ids.find(key);
    return it == ids.end() ? UINT32_MAX : it->second;
}
} // namespace

uint32_t CandidateTree::InternName(std::unordered_map<std::string, uint32_t> &names, std::string key,
                                   std::vector<bool> &present)
{
    const auto [it, added] = names.try_emplace(std::move(key), static_cast<uint32_t>(present.size()));
    if (added)
        present.push_back(false);
    return it->second;
}

std::string CandidateTree::MediaKey(const std::string &computerKey, const std::string &driveKey)
{
    std::string key = computerKey;
    key.append(1, KeySeparator).append(driveKey);
    return key;
}

std::string CandidateTree::PlaceKey(const std::string &computerKey, const std::string &driveKey,
                                    const std::string &folderKey)
{
    std::string key = MediaKey(computerKey, driveKey);
    key.append(1, KeySeparator).append(folderKey);
    return key;
}

CandidateTree::PlaceId CandidateTree::InternPlace(const std::string &computerText, const std::string &computerKey,
                                                  const std::string &driveText, const std::string &driveKey,
                                                  const std::string &folderKey)
{
    const auto [it, added] = m_placeIds.try_emplace(PlaceKey(computerKey, driveKey, folderKey),
                                                    static_cast<PlaceId>(m_places.size()));
    if (!added)
        return it->second;
    // What exists now; the elements made or removed from here on keep it up to date.
    Computer *computer = nullptr;
    for (const auto &c : m_computers)
        if (!c->removed && c->key == computerKey)
            computer = c.get();
    Media *media = nullptr;
    if (computer)
        if (const auto found = computer->byKey.find(driveKey); found != computer->byKey.end())
            media = found->second;
    PlaceKeys place{computerText, computerKey, driveText};
    place.computer = InternName(m_computerIds, computerKey, m_computerPresent);
    place.media = InternName(m_mediaIds, MediaKey(computerKey, driveKey), m_mediaPresent);
    m_computerPresent[place.computer] = computer != nullptr;
    m_mediaPresent[place.media] = media != nullptr;
    m_folderPresent.push_back(media && media->byKey.contains(folderKey));
    m_places.push_back(std::move(place));
    m_placeStamp.push_back(0);
    return it->second;
}

void CandidateTree::SetPresent(const Computer &computer, bool present)
{
    if (const uint32_t id = IdOf(m_computerIds, computer.key); id != UINT32_MAX)
        m_computerPresent[id] = present;
}

void CandidateTree::SetPresent(const Media &media, bool present)
{
    if (const uint32_t id = IdOf(m_mediaIds, MediaKey(media.computer->key, media.key)); id != UINT32_MAX)
        m_mediaPresent[id] = present;
}

void CandidateTree::SetPresent(const Folder &folder, bool present)
{
    const Media &media = *folder.media;
    if (const uint32_t id = IdOf(m_placeIds, PlaceKey(media.computer->key, media.key, folder.key)); id != UINT32_MAX)
        m_folderPresent[id] = present;
}

template <typename Node>
Node *CandidateTree::Present(Node *node)
{
    SetPresent(*node, true);
    return node;
}

void CandidateTree::NotePlace(PlaceId place)
{
    if (m_placeStamp[place] == m_stamp)
        return;
    m_placeStamp[place] = m_stamp;
    m_noted.push_back(place);
}

void CandidateTree::NumberNotedPlaces()
{
    m_mediaStamp.resize(m_mediaPresent.size(), 0);
    m_computerStamp.resize(m_computerPresent.size(), 0);
    for (const PlaceId place : m_noted) {
        if (m_folderPresent[place])
            continue;
        ++m_folderCounter;
        const PlaceKeys &keys = m_places[place];
        if (m_mediaPresent[keys.media] || m_mediaStamp[keys.media] == m_stamp)
            continue;
        m_mediaStamp[keys.media] = m_stamp;
        ++m_mediaCounter;
        if (m_computerPresent[keys.computer] || m_computerStamp[keys.computer] == m_stamp)
            continue;
        m_computerStamp[keys.computer] = m_stamp;
        ++m_computerCounter;
    }
    m_noted.clear();
    ++m_stamp;
}

CandidateTree::Computer *CandidateTree::GetComputer(const std::string &text, const std::string &key)
{
    for (const auto &computer : m_computers)
        if (!computer->removed && computer->key == key)
            return computer.get();
    auto made = std::make_unique<Computer>();
    made->key = key;
    if (const auto aside = m_asideComputers.find(key); aside != m_asideComputers.end()) {
        made->number = aside->second.number;
        made->text = aside->second.text;
        made->local = aside->second.local;
        made->asideMedia = std::move(aside->second.media);
        m_asideComputers.erase(aside);
        m_asideIn.push_back(made.get());
        return Present(InsertByNumber(m_computers, std::move(made)));
    }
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
        Procedure("basData", "AppendMedia").Run([&] { made->type = MediaType(text, m_fileSystem); });
        media = computer.media.emplace_back(std::move(made)).get();
    }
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
    for (const auto &installation : folder.installations)
        if (!installation->removed && installation->id == id)
            return installation.get();
    auto made = std::make_unique<Installation>();
    made->folder = &folder;
    made->id = id;
    Installation *installation = folder.installations.emplace_back(std::move(made)).get();
    ++folder.live;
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
    proc.Run([&] {
        Computer *computer = GetComputer(computerText, computerKey);
        Media *media = GetMedia(driveText, driveKey, *computer);
        Folder *folder = GetFolder(folderKey, *media);
        installation = GetApplication(app.id, *folder);
    });
    if (installation && (installation->app.serial != app.serial || app.serial == 0))
        installation->app = app;
    return installation;
}

CandidateTree::AsideMedia CandidateTree::MakeAsideMedia(const std::string &text)
{
    AsideMedia media;
    media.number = ++m_mediaCounter;
    media.text = text;
    Procedure("basData", "AppendMedia").Run([&] { media.type = MediaType(text, m_fileSystem); });
    return media;
}

void CandidateTree::PlaceInstallation(const std::string &computerText, const std::string &computerKey,
                                      const std::string &driveText, const std::string &driveKey,
                                      const std::string &folderKey)
{
    // The installation of a candidate that leaves goes with it, and with it every element it alone
    // held: of the place, only the numbers of what had to be made remain.
    Procedure(Module, "GetInstallation").Run([&] {
        const auto asideFolder = [&](std::unordered_map<std::string, int32_t> &folders) {
            if (!folders.contains(folderKey))
                folders.emplace(folderKey, ++m_folderCounter);
        };
        Computer *computer = nullptr;
        for (const auto &c : m_computers)
            if (!c->removed && c->key == computerKey)
                computer = c.get();
        if (!computer) {
            auto [aside, added] = m_asideComputers.try_emplace(computerKey);
            if (added) {
                aside->second.number = ++m_computerCounter;
                aside->second.text = computerText;
                aside->second.local = LocalFlag(computerText);
            }
            auto [media, mediaAdded] = aside->second.media.try_emplace(driveKey);
            if (mediaAdded)
                media->second = MakeAsideMedia(driveText);
            asideFolder(media->second.folders);
            return;
        }
        if (const auto media = computer->byKey.find(driveKey); media != computer->byKey.end()) {
            if (!media->second->byKey.contains(folderKey)) {
                if (media->second->asideFolders.empty())
                    m_asideMediaIn.push_back(media->second);
                asideFolder(media->second->asideFolders);
            }
            return;
        }
        if (computer->asideMedia.empty())
            m_asideIn.push_back(computer);
        auto [media, added] = computer->asideMedia.try_emplace(driveKey);
        if (added)
            media->second = MakeAsideMedia(driveText);
        asideFolder(media->second.folders);
    });
}

void CandidateTree::ForgetAside()
{
    for (Computer *computer : m_asideIn)
        computer->asideMedia.clear();
    for (Media *media : m_asideMediaIn)
        media->asideFolders.clear();
    m_asideIn.clear();
    m_asideMediaIn.clear();
    m_asideComputers.clear();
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
                f.weighted = weight && *weight > 0;
            }
            version = std::move(made);
        });
    if (!version)
        return nullptr;
    for (const auto &candidate : installation->candidates)
        if (candidate->version->id == version->id)
            return candidate.get();

    auto candidate = std::make_unique<Candidate>();
    candidate->version = version;
    candidate->possibleWeight = possibleWeight;
    candidate->fileCount = fileCount;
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
        if (file.exists)
            return;
        file.possible = possible;
        file.achieved = achieved;
        file.exists = true;
        candidate->filesFound = CheckedAdd(candidate->filesFound, 1, "UpdateFileDetails");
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
    computer.removed = true;
    m_compact.root = true;
}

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
    const auto it = m_installations.find(appId);
    if (it == m_installations.end())
        return 0;
    std::vector<Installation *> &installations = it->second;

    for (Installation *installation : installations) {
        auto &candidates = installation->candidates;
        const auto incomplete = [](const std::unique_ptr<Candidate> &candidate) {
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
    for (Installation *installation : installations) {
        if (installation->candidates.empty())
            Remove(*installation);
        else
            left.push_back(installation);
    }
    installations = std::move(left);
    CompactRemoved();
    return static_cast<int16_t>(std::min<size_t>(installations.size(), INT16_MAX));
}

void CandidateTree::WriteTo(xml::Node root) const
{
    Procedure proc(Module, "WriteTo");
    std::string markup;
    // An element's attributes are written, then its children; one without children closes at once.
    const auto element = [&](std::string_view name, bool empty, const auto &attributes, const auto &children) {
        markup.append("<").append(name);
        attributes();
        if (empty) {
            markup += "/>";
            return;
        }
        markup += '>';
        children();
        markup.append("</").append(name).append(">");
    };
    const auto candidateElement = [&](const Candidate &candidate) {
        const Version &version = *candidate.version;
        element("v", version.files.empty(), [&] {
            Attribute(markup, "v_id", version.id);
            Attribute(markup, "v_name", version.name);
            Attribute(markup, "v_seq", version.sequence);
            Attribute(markup, "v_max", std::to_string(candidate.possibleWeight));
            Attribute(markup, "v_act", std::to_string(candidate.achievedWeight));
            Attribute(markup, "f_max", std::to_string(candidate.fileCount));
            Attribute(markup, "f_act", std::to_string(candidate.filesFound));
            Attribute(markup, "v_cid", version.cid);
            Attribute(markup, "v_status", "current");
        }, [&] {
            for (size_t i = 0; i < version.files.size(); ++i) {
                const Candidate::File &file = candidate.files[i];
                markup += "<f";
                Attribute(markup, "f_id", version.files[i].id);
                Attribute(markup, "p_max", std::to_string(file.possible));
                Attribute(markup, "p_act", std::to_string(file.achieved));
                Attribute(markup, "f_weight", version.files[i].weight);
                Attribute(markup, "f_exists", file.exists ? "1" : "0");
                markup += "/>";
            }
        });
    };
    const auto installationElement = [&](const Installation &installation) {
        const ApplicationValues &app = installation.app;
        element("a", installation.candidates.empty(), [&] {
            Attribute(markup, "a_id", std::to_string(installation.id));
            Attribute(markup, "a_name", app.name);
            Attribute(markup, "a_cat", app.category);
            Attribute(markup, "a_type", app.type);
            Attribute(markup, "a_e_type", app.entryType);
            Attribute(markup, "a_parent", app.parent);
        }, [&] {
            for (const auto &candidate : installation.candidates)
                candidateElement(*candidate);
        });
    };
    const auto folderElement = [&](const Folder &folder) {
        element("d", folder.installations.empty(), [&] {
            Attribute(markup, "d_id", std::to_string(folder.number));
            Attribute(markup, "d_name", folder.key);
            Attribute(markup, "d_text", folder.text);
        }, [&] {
            for (const auto &installation : folder.installations)
                installationElement(*installation);
        });
    };
    const auto mediaElement = [&](const Media &media) {
        element("m", media.folders.empty(), [&] {
            Attribute(markup, "m_id", std::to_string(media.number));
            Attribute(markup, "m_name", media.key);
            Attribute(markup, "m_text", media.text);
            if (media.type)
                Attribute(markup, "m_type", std::to_string(*media.type));
        }, [&] {
            for (const auto &folder : media.folders)
                folderElement(*folder);
        });
    };
    for (const auto &computer : m_computers) {
        markup.clear();
        const bool written = proc.Run([&] {
            element("c", computer->media.empty(), [&] {
                Attribute(markup, "c_id", std::to_string(computer->number));
                Attribute(markup, "c_name", computer->key);
                Attribute(markup, "c_text", computer->text);
                Attribute(markup, "c_local", computer->local);
            }, [&] {
                for (const auto &media : computer->media)
                    mediaElement(*media);
            });
        });
        if (written)
            proc.Run([&] { root.AppendMarkup(markup); });
    }
}

} // namespace brcLocator
