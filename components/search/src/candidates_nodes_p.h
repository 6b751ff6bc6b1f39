// The records of the candidate tree (CandidateTree's own): shared by the files that build, number
// and write it.
#pragma once

#include "candidates_p.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brcLocator {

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

template <typename Node>
Node *CandidateTree::Present(Node *node)
{
    SetPresent(*node, true);
    return node;
}

} // namespace brcLocator
