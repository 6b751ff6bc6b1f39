// The candidate tree of a comparison's result (c / m / d / a / v / f): found files enter it as
// candidate versions of installations, and incomplete candidates leave it again.
//
// The tree is kept in plain records while the comparison runs and written into the result document
// at its end. Most candidates leave again soon after they were made (a file that many games ship,
// such as readme.txt, makes one in every folder that holds it), and an element of the document
// costs many times a record. What is written is what the document would hold had every step worked
// on it: the same elements in the same order, the same ids (an element that was made and removed
// again still used its number) and the same attributes in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "applications_p.h"

namespace files {
class FileSystem;
}
namespace xml {
class Node;
}

namespace brcLocator {

class Procedure;

struct ApplicationValues {
    int32_t id = 0;
    std::string name, category, type, entryType, parent; // a_name, a_cat, a_type, a_e_type, a_parent
    uint64_t serial = 0; // the same values carry the same serial, so they are copied once
};

class CandidateTree {
public:
    // What every candidate of one version copies from the application data: read once per version,
    // when its first candidate is made.
    struct Version;
    struct Candidate;

    CandidateTree();
    ~CandidateTree();
    CandidateTree(CandidateTree &&) noexcept;
    CandidateTree &operator=(CandidateTree &&) noexcept;

    // A new, empty tree; counters back to 0. `fileSystem` answers the drive types.
    void Reset(const files::FileSystem *fileSystem);

    // The candidate of the version `version` of `data` for the installation of `app` in the given
    // place, made with one file per f child of the version when it is new; the computer, drive, folder and
    // installation are found by their keys (c_name, m_name within the computer, d_name within the
    // drive, a_id within the folder) or made. `copy` carries the version's copy from one call to the
    // next: pass the same one for every file of a version, empty at first. Texts are used only when
    // an element is made.
    // The folder's text, when it is made, is its key decoded.
    Candidate *GetInstallation(const std::string &computerText, const std::string &computerKey,
                               const std::string &driveText, const std::string &driveKey,
                               const std::string &folderKey, const ApplicationValues &app, const Application &data,
                               Application::Index version, std::shared_ptr<const Version> &copy,
                               int32_t possibleWeight, int32_t fileCount);
    // GetInstallation for a candidate known to leave again in RemoveIncompleteApps, with all it
    // made. Only the numbers such a candidate's new computer, drive and folder would have taken are
    // taken: the place is kept aside, and made (with those numbers, in that order among its
    // siblings) only if a candidate that stays needs it before the application's
    // RemoveIncompleteApps, which forgets what is left aside.
    void PlaceInstallation(const std::string &computerText, const std::string &computerKey,
                           const std::string &driveText, const std::string &driveKey, const std::string &folderKey);
    // Whether an installation of the application was made since Reset.
    bool Made(int32_t appId) const;

    // A place (computer, drive and installation folder, by their keys) by number, the same for the
    // same keys until Reset; the texts serve when its elements are counted as made.
    using PlaceId = uint32_t;
    PlaceId InternPlace(const std::string &computerText, const std::string &computerKey,
                        const std::string &driveText, const std::string &driveKey, const std::string &folderKey);
    // For an application none of whose candidates can stay: notes the place one of them would have
    // taken, and at the end gives the application's noted places the numbers their new computers,
    // drives and folders would have taken had the candidates been made (and removed again). No
    // element is made.
    void NotePlace(PlaceId place)
    {
        if (m_placeStamp[place] == m_stamp)
            return;
        m_placeStamp[place] = m_stamp;
        m_noted.push_back(place);
    }
    void NumberNotedPlaces();

    // Records a found file on its candidate the first time only: p_max, p_act, f_exists, f_act,
    // and v_act when the file's tests all passed with a weight above 0.
    bool UpdateFileDetails(Candidate *candidate, int32_t fileId, int32_t possible, int32_t achieved,
                           int32_t fileWeight);

    // Removes the candidates of the application that miss a file of weight, then installations left
    // without candidates with every ancestor that held only them. The installations left.
    int16_t RemoveIncompleteApps(const std::string &appId);

    // Appends the tree's computers to `root` (the result's document element) as elements.
    void WriteTo(xml::Node root) const;

private:
    struct Computer;
    struct Media;
    struct Folder;
    struct Installation;

    Computer *GetComputer(const std::string &text, const std::string &key);
    Media *GetMedia(const std::string &text, const std::string &key, Computer &computer);
    Folder *GetFolder(const std::string &key, Media &media);
    Installation *GetApplication(int32_t id, Folder &folder);
    Installation *Place(const std::string &computerText, const std::string &computerKey,
                        const std::string &driveText, const std::string &driveKey, const std::string &folderKey,
                        const ApplicationValues &app, Procedure &proc);
    void Remove(Installation &installation);
    void CompactRemoved();
    void ForgetAside();

    // Places numbered but not made (PlaceInstallation), by key below their parent.
    struct AsideMedia {
        int32_t number = 0;
        std::string text;
        std::optional<int32_t> type;
        std::unordered_map<std::string, int32_t> folders; // folder numbers
    };
    struct AsideComputer {
        int32_t number = 0;
        std::string text;
        std::string_view local;
        std::unordered_map<std::string, AsideMedia> media;
    };
    AsideMedia MakeAsideMedia(const std::string &text);

    const files::FileSystem *m_fileSystem = nullptr;
    int32_t m_computerCounter = 0;
    int32_t m_mediaCounter = 0;
    int32_t m_folderCounter = 0;
    std::vector<std::unique_ptr<Computer>> m_computers;
    // The parents whose children Remove marked, dropped from them at the end of the removal.
    struct Compaction {
        std::vector<Folder *> folders;
        std::vector<Media *> media;
        std::vector<Computer *> computers;
        bool root = false;
    } m_compact;
    // The interned places, and for each whether its computer, drive and folder are elements now.
    struct PlaceKeys {
        std::string computerText, computerKey, driveText;
        uint32_t computer = 0; // in m_computerPresent
        uint32_t media = 0;    // in m_mediaPresent
    };
    uint32_t InternName(std::unordered_map<std::string, uint32_t> &names, std::string key, std::vector<bool> &present);
    static std::string MediaKey(const std::string &computerKey, const std::string &driveKey);
    static std::string PlaceKey(const std::string &computerKey, const std::string &driveKey,
                                const std::string &folderKey);
    void SetPresent(const Computer &computer, bool present);
    void SetPresent(const Media &media, bool present);
    void SetPresent(const Folder &folder, bool present);
    template <typename Node>
    Node *Present(Node *node);
    std::unordered_map<std::string, uint32_t> m_placeIds, m_mediaIds, m_computerIds;
    std::vector<PlaceKeys> m_places;
    std::vector<bool> m_folderPresent, m_mediaPresent, m_computerPresent;
    std::vector<PlaceId> m_noted;
    std::vector<uint64_t> m_placeStamp, m_mediaStamp, m_computerStamp;
    uint64_t m_stamp = 1;

    std::unordered_map<std::string, AsideComputer> m_asideComputers;
    std::vector<Computer *> m_asideIn; // the computers and drives that hold places aside
    std::vector<Media *> m_asideMediaIn;
    // a_id to every installation made for it, in the order made (removed ones included).
    std::unordered_map<std::string, std::vector<Installation *>> m_installations;
};

} // namespace brcLocator
