/*
 * Keeps what the counting pass read so the walk that follows can reuse it. Begin clears everything
 * and records the pass's start, and Keep then appends each folder in the count's order, holding
 * its names only when its ctime predates that start. Find tries the entry after the last one it
 * found, and only at the first mismatch builds an identity index over everything kept.
 */
#include "foldersnapshots_p.h"

namespace brcLocator {

namespace {

bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

void FolderSnapshots::Begin(timespec now)
{
    Clear();
    m_start = now;
}

const FolderNames *FolderSnapshots::Keep(const FolderState &state, FolderNames &&names)
{
    Kept &kept = m_kept.emplace_back();
    kept.state = state;
    kept.trusted = Before(state.changed, m_start);
    if (!kept.trusted)
        return nullptr;
    kept.names = std::move(names);
    return &kept.names;
}

const FolderNames *FolderSnapshots::Find(const FolderState &state)
{
    size_t at = m_next;
    // A walk that meets folders in the count's order always hits this entry, so the index is never
    // built.
    if (at >= m_kept.size() || !(m_kept[at].state.identity == state.identity)) {
        if (!m_indexed) {
            for (size_t i = 0; i < m_kept.size(); ++i)
                m_index.Insert(m_kept[i].state.identity, static_cast<uint32_t>(i));
            m_indexed = true;
        }
        const uint32_t found = m_index.Find(state.identity);
        if (found == FolderTable::None)
            return nullptr;
        at = found;
    }
    m_next = at + 1;
    const Kept &kept = m_kept[at];
    // An entry that was never trusted, or whose ctime has moved since, gives nullptr, so the
    // caller reads the folder again.
    return kept.trusted && Same(kept.state.changed, state.changed) ? &kept.names : nullptr;
}

void FolderSnapshots::Clear()
{
    m_kept.clear();
    m_index.Clear();
    m_indexed = false;
    m_next = 0;
}

} // namespace brcLocator
