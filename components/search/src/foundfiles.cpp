/*
 * Builds and queries the found-files table. Either FillRecordset walks the search data's c, m, d
 * and f elements, calling StartFolder for each folder and AddNew for each file. After LimitTo,
 * AddNew first drops names whose hash was not asked for, then stores the row in a fixed-size chunk
 * and links it onto its name's chain in an open-addressed index that Filter reads back.
 * ReadSearchDataRoot checks in one streaming pass that the text is shaped so the streaming
 * FillRecordset gives the same rows as the tree one. FoundFilePath and ConvertPath turn a row's
 * fields into paths.
 */
#include "foundfiles_p.h"

#include "eventhandler_p.h"
#include "general_p.h"
#include "xmlwalk_p.h"

#include "loop/loop.h"
#include "xml/reader.h"
#include "xml/xml.h"

namespace brcLocator {

size_t FoundFiles::Slot(std::string_view name, size_t hash) const
{
    const size_t mask = m_index.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Chain &chain = m_index[slot];
        // The stored hash is compared before the name, so most collisions cost no string
        // comparison. The loop ends because AddNew grows the index before it passes half full.
        if (chain.first == None || (chain.hash == hash && Row(chain.first).EncodedFilename == name))
            return slot;
    }
}

void FoundFiles::Grow()
{
    std::vector<Chain> old(m_index.empty() ? 1024 : 2 * m_index.size());
    old.swap(m_index);
    const size_t mask = m_index.size() - 1;
    for (const Chain &chain : old) {
        if (chain.first == None)
            continue;
        // Each old chain is a distinct name, so it goes to the first free slot from its hash with
        // no name comparison. Doubling from 1024 keeps the size a power of two for the mask.
        size_t slot = chain.hash & mask;
        while (m_index[slot].first != None)
            slot = (slot + 1) & mask;
        m_index[slot] = chain;
    }
}

uint64_t FoundFiles::NameHash(std::string_view encodedFilename)
{
    return std::hash<std::string_view>()(encodedFilename);
}

void FoundFiles::LimitTo(std::vector<uint64_t> hashes)
{
    m_limited = true;
    size_t size = 1024;
    // The smallest power of two from 1024 up that is at least twice the count keeps the set at
    // most half full. For example, 1500 hashes give 4096.
    while (size < 2 * hashes.size())
        size *= 2;
    m_wanted.assign(size, 0);
    const size_t mask = size - 1;
    for (const uint64_t hash : hashes) {
        // Zero marks an empty slot, so a zero hash only sets the flag that AddNew tests before
        // probing.
        if (hash == 0) {
            m_wantsZero = true;
            continue;
        }
        size_t slot = hash & mask;
        // A hash given twice finds its own slot again, so duplicates take no room.
        while (m_wanted[slot] != 0 && m_wanted[slot] != hash)
            slot = (slot + 1) & mask;
        m_wanted[slot] = hash;
    }
}

void FoundFiles::StartFolder(FoundFolder folder)
{
    m_pending = std::move(folder);
    m_pendingKept = false;
}

bool FoundFiles::AddNew(int32_t fileId, std::string_view text, std::string_view name)
{
    // Counted before the filter, and the caller's fileId is used whether or not the row is kept,
    // so numbering does not depend on LimitTo.
    ++m_count;
    std::string encodedFilename = LowerCase(name);
    if (m_limited) {
        const uint64_t hash = NameHash(encodedFilename);
        bool wanted = hash == 0 && m_wantsZero;
        const size_t mask = m_wanted.size() - 1;
        // Probes from the hash's slot until a match or an empty slot. The set is sized to at least
        // twice its count, so an empty slot always exists.
        for (size_t slot = hash & mask; !wanted && m_wanted[slot] != 0; slot = (slot + 1) & mask)
            wanted = m_wanted[slot] == hash;
        if (!wanted)
            return false;
    }
    // The pending folder is copied out only with its first kept row, so a folder whose files are
    // all left out costs no record. Rows point at the heap copy, which stays in place as m_folders
    // grows.
    if (!m_pendingKept) {
        m_folders.push_back(std::make_unique<FoundFolder>(m_pending));
        m_pendingKept = true;
    }
    // Checked before the name is looked up, so a repeated name can also cause growth. Counting one
    // more distinct name keeps the index at most half full after the insert.
    if (2 * (m_distinct + 1) > m_index.size())
        Grow();
    const size_t index = m_kept;
    // A new chunk is needed exactly when this row starts one: row 1024 opens chunk 1. Chunks never
    // move, so pointers that Filter returns stay valid as rows are added.
    if (index / ChunkRows == m_chunks.size())
        m_chunks.push_back(std::make_unique<FoundFile[]>(ChunkRows));
    FoundFile &stored = Row(index);
    stored.FileID = fileId;
    stored.folder = m_folders.back().get();
    stored.Filename = LowerCase(text);
    stored.EncodedFilename = std::move(encodedFilename);
    stored.row = index;
    ++m_kept;
    m_next.push_back(None);
    const size_t hash = std::hash<std::string_view>()(stored.EncodedFilename);
    Chain &chain = m_index[Slot(stored.EncodedFilename, hash)];
    // A new name starts a chain at this row. A known name gets the row linked after its last one,
    // so Filter returns rows in the order they were added.
    if (chain.first == None) {
        chain = Chain{hash, index, index};
        ++m_distinct;
    } else {
        m_next[chain.last] = index;
        chain.last = index;
    }
    return true;
}

std::vector<const FoundFile *> FoundFiles::Filter(std::string_view encodedFilename) const
{
    std::vector<const FoundFile *> rows;
    // An index that never grew has no slots, and Slot needs at least one to mask with.
    if (m_index.empty())
        return rows;
    const Chain &chain = m_index[Slot(encodedFilename, std::hash<std::string_view>()(encodedFilename))];
    // A name never added lands on an empty slot whose first is None, which gives no rows.
    for (size_t index = chain.first; index != None; index = m_next[index])
        rows.push_back(&Row(index));
    return rows;
}

FoundFiles PrepareRecordset() { return {}; }

namespace {

// A folder's row fields from its computer's, drive's and its own attributes.
FoundFolder MakeFolder(const std::string &machine, const std::string &encodedMachine, bool local,
                       const std::string &drive, const std::string &encodedDrive, std::string text,
                       std::string_view name)
{
    FoundFolder place;
    place.Machine = machine;
    place.EncodedMachine = encodedMachine;
    place.LocalMachine = local;
    place.Drive = drive;
    place.EncodedDrive = encodedDrive;
    // Lower-cased before text is moved into DiskFolder; in the other order the lower-casing would
    // read a moved-from string.
    place.Folder = LowerCase(text);
    place.DiskFolder = std::move(text);
    place.EncodedFolder = LowerCase(name);
    return place;
}

} // namespace

std::string FoundFile::FullPath() const
{
    // Built from the lower-cased Folder and Filename, the key forms, not from DiskFolder.
    return FoundFilePath(folder->LocalMachine, folder->Machine, folder->Drive, folder->Folder, Filename);
}

std::string FoundFilePath(bool localMachine, std::string_view machine, std::string_view drive,
                          std::string_view folder, std::string_view fileName)
{
    std::string path;
    if (!localMachine || drive.empty() || drive.back() != ':')
        path.append("\\\\").append(machine).append("\\");
    return path.append(drive).append(folder).append(fileName);
}

void FillRecordset(const xml::Document &searchData, FoundFiles &table)
{
    Procedure proc("Compare", "FillRecordset");
    xml::NodeList computers;
    // When the selection cannot be made, the fill ends with no rows.
    if (!proc.Run([&] { computers = searchData.DocumentElement().SelectNodes("//c"); }))
        return;
    // One counter serves the whole document, so file IDs run 1, 2, 3 across every computer, drive
    // and folder.
    int32_t counter = 0;
    for (const xml::Node &c : computers) {
        const std::string machine = AttributeText(c, "c_text");
        const std::string encodedMachine = AttributeText(c, "c_name");
        const bool local = AttributeText(c, "c_local") == "1";
        for (const xml::Node &m : ChildElements(c, "m")) {
            const std::string drive = AttributeText(m, "m_text");
            const std::string encodedDrive = AttributeText(m, "m_name");
            for (const xml::Node &d : ChildElements(m, "d")) {
                table.StartFolder(MakeFolder(machine, encodedMachine, local, drive, encodedDrive,
                                             AttributeText(d, "d_text"), AttributeText(d, "d_name")));
                // Only direct f children count; comments, text and other elements between them are
                // skipped.
                for (xml::Node f = d.FirstChild(); f; f = f.NextSibling()) {
                    if (f.Type() != xml::NodeType::Element || f.NodeName() != "f")
                        continue;
                    proc.Run([&] {
                        table.AddNew(++counter, AttributeText(f, "f_text"), AttributeText(f, "f_name"));
                    });
                    loop::ProcessPending();
                }
            }
        }
    }
}

std::optional<SearchDataRoot> ReadSearchDataRoot(std::string_view searchText)
{
    // A default or prefixed namespace would hide the elements from the document's selections.
    if (searchText.find("xmlns") != std::string_view::npos)
        return std::nullopt;
    SearchDataRoot root;
    bool shaped = true;
    int computerDepth = 0; // of the computer element being read, 0 when none
    const auto visit = [&](const xml::ElementStart &element) {
        const int depth = element.Depth();
        // An element that starts at or above the computer's depth means the computer has ended.
        // With c at depth 2, a sibling at depth 2 clears it, while a c at depth 3 finds it still
        // open.
        if (computerDepth != 0 && depth <= computerDepth)
            computerDepth = 0;
        if (depth == 1) {
            root.name = element.Name();
            root.refresh = element.GetAttribute("refresh");
            root.searchStart = element.GetAttribute("search_start");
            root.searchEnd = element.GetAttribute("search_end");
        }
        // An f anywhere counts, even one outside any d.
        if (element.Name() == "f")
            root.anyFile = true;
        if (element.Name() == "c") {
            // A c that starts while another is open marks the text as unshaped. The tree fill
            // selects every c at any depth, while the one-pass fill tracks only one open computer,
            // so nested ones would give different rows.
            shaped = shaped && computerDepth == 0;
            computerDepth = depth;
        }
    };
    std::string error;
    // A scan error and a bad shape give the same empty result, and the error text is dropped.
    if (!xml::ScanElements(searchText, visit, error) || !shaped)
        return std::nullopt;
    return root;
}

void FillRecordset(std::string_view searchText, FoundFiles &table)
{
    Procedure proc("Compare", "FillRecordset");
    int32_t counter = 0;
    // The open c, m and d by their depth (0 when none is open); an element ends them when it starts
    // at their depth or above.
    int computer = 0, media = 0, folder = 0;
    std::string machine, encodedMachine, drive, encodedDrive;
    bool local = false;
    const auto visit = [&](const xml::ElementStart &element) {
        const int depth = element.Depth();
        // With c at 2, m at 3 and d at 4 open, an element at depth 3 closes m and d but leaves c
        // open.
        for (int *open : {&computer, &media, &folder})
            if (*open != 0 && depth <= *open)
                *open = 0;
        const std::string_view name = element.Name();
        const auto text = [&](std::string_view attribute) { return element.GetAttribute(attribute).value_or(""); };
        // A c counts at any depth, as //c selects; ReadSearchDataRoot has already ruled out a c
        // inside another.
        if (name == "c") {
            computer = depth;
            machine = text("c_text");
            encodedMachine = text("c_name");
            local = text("c_local") == "1";
        } else if (name == "m" && computer != 0 && depth == computer + 1) {
            media = depth;
            drive = text("m_text");
            encodedDrive = text("m_name");
        } else if (name == "d" && media != 0 && depth == media + 1) {
            folder = depth;
            table.StartFolder(MakeFolder(machine, encodedMachine, local, drive, encodedDrive, text("d_text"),
                                         text("d_name")));
        } else if (name == "f" && folder != 0 && depth == folder + 1) {
            proc.Run([&] { table.AddNew(++counter, text("f_text"), text("f_name")); });
            loop::ProcessPending();
        }
    };
    std::string error;
    // A scan failure is raised inside proc as an error carrying the scanner's message. Rows added
    // before the failure stay in the table.
    proc.Run([&] {
        if (!xml::ScanElements(searchText, visit, error))
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, "Compare", "FillRecordset"),
                             "The search data could not be read: " + error);
    });
}

std::string ConvertPath(std::string_view relativePath, std::string_view encodedFolder, bool fullPath)
{
    std::string result;
    Procedure("basGeneral", "ConvertPath").Run([&] {
        if (relativePath.empty()) {
            result = std::string(encodedFolder);
            return;
        }
        std::string relative(relativePath);
        if (relative.back() != '\\')
            relative += '\\';
        // A decoded folder is never longer than its encoding, since &apos; shrinks and | keeps its
        // length. So an encoding shorter than the path cannot contain it.
        if (encodedFolder.size() < relative.size())
            return;
        std::string folder = DecodeAttribute(encodedFolder);
        // Both sides end in a backslash, so that only whole folder names are compared.
        if (folder.empty() || folder.back() != '\\')
            folder += '\\';
        std::string installFolder;
        if (fullPath) {
            if (folder == relative)
                installFolder = relative;
        } else {
            if (relative.front() != '\\')
                relative.insert(relative.begin(), '\\');
            if (folder.size() >= relative.size() &&
                folder.compare(folder.size() - relative.size(), relative.size(), relative) == 0)
                installFolder = folder.substr(0, folder.size() - relative.size() + 1);
        }
        if (!installFolder.empty())
            result = EncodeAttribute(installFolder);
    });
    return result;
}

} // namespace brcLocator
