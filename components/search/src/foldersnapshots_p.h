// What the counting pass read, for the walk that follows it.
#pragma once

#include "folderreader_p.h"
#include "foldervisits_p.h"

#include <ctime>
#include <deque>

namespace brcLocator {

// What the counting pass read, kept for the walk that follows, so that no folder is read twice in
// one search. The walk meets the folders in the order the count kept them as long as nothing
// changed, and finds the others by identity. A folder's names are given back only while it is
// unchanged: its ctime is the one read before its names, and that was already older than the
// start of the counting pass. (A change made within the same tick of the file system's clock as an
// earlier one can keep the time; past the start, every change moves it beyond.) Folders that
// changed are read again.
class FolderSnapshots {
public:
    // Forgets what was kept; the counting pass starts at `now` (CLOCK_REALTIME_COARSE, the clock
    // of file times).
    void Begin(timespec now);
    // Notes a folder the count entered, in the count's order, with its names; the names as kept
    // (they stay in place until Begin or Clear), or nullptr, with `names` left as they were, when
    // the folder changed too late to be trusted.
    const FolderNames *Keep(const FolderState &state, FolderNames &&names);
    // The names kept for the folder, when it is as it was read.
    const FolderNames *Find(const FolderState &state);
    void Clear();

private:
    struct Kept {
        FolderState state;
        bool trusted = false;
        FolderNames names;
    };
    timespec m_start{};
    std::deque<Kept> m_kept; // a folder's names stay where they are while more are kept
    size_t m_next = 0;       // the folder the walk should meet next
    FolderTable m_index;     // into m_kept; made at the walk's first surprise
    bool m_indexed = false;
};

} // namespace brcLocator
