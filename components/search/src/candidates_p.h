// The candidate tree of a comparison's result (c / m / d / a / v / f): found files enter it as
// candidate versions of installations, and incomplete candidates leave it again.
//
// Elements are found by their keys through indexes kept beside the document, not by queries: a
// key never becomes query text, and finding stays constant-time however large the result grows.
// The indexes hold every element this tree made since Reset; an element removed since is
// recognised by no longer hanging below the expected parent.
#pragma once

#include "xml/xml.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace files {
class FileSystem;
}

namespace brcLocator {

struct ApplicationValues {
    int32_t id = 0;
    std::string name, category, type, entryType, parent; // a_name, a_cat, a_type, a_e_type, a_parent
};

class CandidateTree {
public:
    // A new, empty tree under `root` (the result's document element); counters back to 0.
    void Reset(xml::Node root, const files::FileSystem *fileSystem);

    // Find-or-append, by c_name, m_name within the computer, d_name within the drive and a_id
    // within the folder. The texts are used only when the element is made.
    xml::Node GetComputer(const std::string &text, const std::string &key);
    xml::Node GetMedia(const std::string &text, const std::string &key, const xml::Node &computer);
    xml::Node GetFolder(const std::string &text, const std::string &key, const xml::Node &media);
    xml::Node GetApplication(int32_t id, const xml::Node &folder);

    // The candidate v of `version` for the installation of `app` in the given place, made with one
    // f per f child of the version when it is new.
    xml::Node GetInstallation(const std::string &computerText, const std::string &computerKey,
                              const std::string &driveText, const std::string &driveKey,
                              const std::string &folderText, const std::string &folderKey,
                              const ApplicationValues &app, const xml::Node &version, int32_t possibleWeight,
                              int32_t fileCount);

    // Records a found file on its candidate the first time only: p_max, p_act, f_exists, f_act,
    // and v_act when the file's tests all passed with a weight above 0.
    bool UpdateFileDetails(xml::Node candidate, int32_t fileId, int32_t possible, int32_t achieved,
                           int32_t fileWeight);

    // Removes the candidates of the application that miss a file of weight, then installations left
    // without candidates with every ancestor that held only them. The installations left.
    int16_t RemoveIncompleteApps(const std::string &appId);

    int32_t ComputerCounter() const { return m_computerCounter; }
    int32_t MediaCounter() const { return m_mediaCounter; }
    int32_t FolderCounter() const { return m_folderCounter; }

private:
    xml::Node Cached(const std::string &key, const xml::Node &parent) const;

    xml::Node m_root;
    const files::FileSystem *m_fileSystem = nullptr;
    int32_t m_computerCounter = 0;
    int32_t m_mediaCounter = 0;
    int32_t m_folderCounter = 0;
    // Path keys ("c\nm\nd\na") to the element made for them.
    std::unordered_map<std::string, xml::Node> m_elements;
    // a_id to every installation made for it, in the order made.
    std::unordered_map<std::string, std::vector<xml::Node>> m_installations;
};

// The element appended as the last child of `folder`, with a_id only.
xml::Node AppendApplication(int32_t id, xml::Node folder);

} // namespace brcLocator
