// The places of a comparison's candidates that leave again: numbered as they would have been
// made, without being made.
#include "candidates_p.h"
#include "candidates_nodes_p.h"

#include "data_p.h"
#include "eventhandler_p.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";
constexpr char KeySeparator = '\x01'; // no key holds it: keys come from XML text

// Looks a key up without adding it; UINT32_MAX stands for a key that was never interned, so
// callers can leave flags alone for names no place refers to.
uint32_t IdOf(const std::unordered_map<std::string, uint32_t> &ids, const std::string &key)
{
    const auto it = ids.find(key);
    return it == ids.end() ? UINT32_MAX : it->second;
}

} // namespace

// Ids are dense: a new name gets present.size() and grows present by one, so the id is always a
// valid index into present. For example, with three names known, a fourth gets id 3 and present
// becomes four long, its flag false until the caller sets it. A name already known keeps its id
// and leaves present as it was.
uint32_t CandidateTree::InternName(std::unordered_map<std::string, uint32_t> &names, std::string key,
                                   std::vector<bool> &present)
{
    const auto [it, added] = names.try_emplace(std::move(key), static_cast<uint32_t>(present.size()));
    if (added)
        present.push_back(false);
    return it->second;
}

// The separator keeps joined keys apart: computer "ab" with drive "c" and computer "a" with drive
// "bc" give different keys, because neither key can hold the separator.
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

// A place is a computer, drive and folder triple with a dense id. m_places, m_folderPresent and
// m_placeStamp are pushed together, so they stay parallel by PlaceId. A repeated triple returns
// its old id without reading the tree again; from then on its flags follow SetPresent.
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
    // Removed computers are skipped, so a place whose computer was removed reads as absent.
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
    // These two flags are written again for every new place, even when the names were interned
    // earlier, so they take the tree as it is now.
    m_computerPresent[place.computer] = computer != nullptr;
    m_mediaPresent[place.media] = media != nullptr;
    // The folder counts as present only when the media exists and already holds the folder key.
    m_folderPresent.push_back(media && media->byKey.contains(folderKey));
    m_places.push_back(std::move(place));
    m_placeStamp.push_back(0);
    return it->second;
}

// Only names that some interned place refers to carry a flag; for any other computer, media or
// folder the call does nothing.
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

// The folder flag is indexed by PlaceId, because a place is exactly this computer, drive and
// folder triple.
void CandidateTree::SetPresent(const Folder &folder, bool present)
{
    const Media &media = *folder.media;
    if (const uint32_t id = IdOf(m_placeIds, PlaceKey(media.computer->key, media.key, folder.key)); id != UINT32_MAX)
        m_folderPresent[id] = present;
}

// Takes the numbers that making the noted places would have taken, without making anything. An
// absent folder takes a folder number. Its media takes a media number only if it is absent and not
// yet numbered in this call. Its computer is numbered the same way, but only after its media has
// been. Example: two noted absent folders on one absent media of an absent computer add 2 folders,
// 1 media and 1 computer. If that media exists, they add 2 folders only.
void CandidateTree::NumberNotedPlaces()
{
    // Names interned since the last call need stamp entries; they start at 0.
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
    // A new stamp value keeps the marks left by this call from suppressing numbers in the next
    // one.
    ++m_stamp;
}

// Takes the next media number at once, in the same order as making a media would. A failure of
// MediaType is left to Procedure::Run, and media.type then stays as default-constructed.
CandidateTree::AsideMedia CandidateTree::MakeAsideMedia(const std::string &text)
{
    AsideMedia media;
    media.number = ++m_mediaCounter;
    media.text = text;
    Procedure("basData", "AppendMedia").Run([&] { media.type = MediaType(text, m_fileSystem); });
    return media;
}

// The element to number depends on what exists. An absent computer gets an aside computer holding
// an aside media and folder. A present computer without the drive gets an aside media. A present
// media without the folder gets an aside folder. An existing folder takes no number. Each key is
// numbered once until ForgetAside, and numbers go computer, then media, then folder.
void CandidateTree::PlaceInstallation(const std::string &computerText, const std::string &computerKey,
                                      const std::string &driveText, const std::string &driveKey,
                                      const std::string &folderKey)
{
    // The installation of a candidate that leaves goes with it, and with it every element it alone
    // held: of the place, only the numbers of what had to be made remain.
    Procedure(Module, "GetInstallation").Run([&] {
        // The contains check keeps a folder key that is seen again from taking a second number.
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
                // A media is listed only when its first aside folder arrives, so m_asideMediaIn
                // holds it once and ForgetAside can clear it.
                if (media->second->asideFolders.empty())
                    m_asideMediaIn.push_back(media->second);
                asideFolder(media->second->asideFolders);
            }
            return;
        }
        // The same once-only listing applies to computers that gain aside media.
        if (computer->asideMedia.empty())
            m_asideIn.push_back(computer);
        auto [media, added] = computer->asideMedia.try_emplace(driveKey);
        if (added)
            media->second = MakeAsideMedia(driveText);
        asideFolder(media->second.folders);
    });
}

// Clears every aside record; the numbers already taken from the counters are not given back.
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

} // namespace brcLocator
