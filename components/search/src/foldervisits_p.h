// Which folders a walk entered: each real folder once, however links and mounts lead back.
#pragma once

#include "files/filesystem.h"

#include <cstdint>
#include <vector>

namespace brcLocator {

// Folders by identity: a numbered set that stays quick at a million folders (open addressing, a
// power of two in size, at most half full).
class FolderTable {
public:
    static constexpr uint32_t None = UINT32_MAX;
    // The number kept for `identity`, or None.
    uint32_t Find(const files::FolderIdentity &identity) const;
    // Keeps `number` for `identity` unless it has one; true when it was not there.
    bool Insert(const files::FolderIdentity &identity, uint32_t number = 0);
    void Clear();

private:
    struct Slot {
        files::FolderIdentity identity;
        uint32_t number = None; // None: empty
    };
    size_t SlotOf(const files::FolderIdentity &identity) const;
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The folders a walk has entered, so that it enters each real folder once however links lead back.
// A folder that its parent's listing names as a folder (no link) and where no mount begins has one
// way in, so it can have been entered before only if the walk met a link or a mount before it.
// Until then the folders are only noted down; the first link or mount makes the set that every
// folder is then looked up in.
class FolderVisits {
public:
    // True the first time a folder is entered. `plain`: reached by its parent's entry for it, no
    // link, and no mount begins there.
    bool Enter(const files::FolderIdentity &identity, bool plain);

private:
    std::vector<files::FolderIdentity> m_noted; // while no link or mount was met
    FolderTable m_table;
    bool m_looking = false;
};

} // namespace brcLocator
