/*
 * Two identity sets for the folder walk. FolderTable maps a folder identity to a number by linear
 * probing, mixing device and inode into the slot. FolderVisits lists plain folders without any
 * lookup until the first link or mount. It then moves them into a FolderTable and checks every
 * later folder there.
 */
#include "foldervisits_p.h"

namespace brcLocator {

size_t FolderTable::SlotOf(const files::FolderIdentity &identity) const
{
    // splitmix64's finisher: inode numbers come in strides (folders spread over block groups), so
    // every bit must reach the low ones.
    uint64_t hash = identity.inode ^ (identity.device * 0x9E3779B97F4A7C15ull);
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    // Probing stops at this identity or at an empty slot, and a table at most half full always has
    // an empty slot.
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
        if (m_slots[slot].number == None || m_slots[slot].identity == identity)
            return slot;
}

uint32_t FolderTable::Find(const files::FolderIdentity &identity) const
{
    // An empty table has no mask to take, so it answers None before any hashing.
    return m_slots.empty() ? None : m_slots[SlotOf(identity)].number;
}

bool FolderTable::Insert(const files::FolderIdentity &identity, uint32_t number)
{
    // Grows before placing: the first insert makes 1024 slots, and the 513th doubles them to 2048,
    // since 2 × 513 exceeds 1024. A repeated identity can trigger growth too.
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<Slot> old(m_slots.empty() ? 1024 : 2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old)
            if (slot.number != None)
                m_slots[SlotOf(slot.identity)] = slot;
    }
    Slot &slot = m_slots[SlotOf(identity)];
    if (slot.number != None)
        return false;
    slot = {identity, number};
    ++m_used;
    return true;
}

void FolderTable::Clear()
{
    m_slots.clear();
    m_used = 0;
}

bool FolderVisits::Enter(const files::FolderIdentity &identity, bool plain)
{
    if (!m_looking) {
        if (plain) {
            m_noted.push_back(identity);
            return true;
        }
        m_looking = true;
        // Noted folders go in under number 0, and Insert drops any repeated identity among them.
        for (const auto &noted : m_noted)
            m_table.Insert(noted);
        m_noted = {};
    }
    return m_table.Insert(identity);
}

} // namespace brcLocator
