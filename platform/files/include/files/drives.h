// The drive letters, the way Wine presents them: each letter is a Linux folder, z: is / always.
#pragma once

#include "files/environment.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

struct Drive {
    char letter;        // 'a' .. 'z'
    std::string folder; // absolute; the canonical form when the folder exists
};

class DriveTable {
public:
    // Later entries for the same letter win; a z: entry is ignored.
    explicit DriveTable(std::vector<Drive> drives);

    // From $KESTRUNE_DRIVES when set, else from the Wine prefix's dosdevices links.
    static DriveTable FromEnvironment(const Environment &environment);

    // "c:=/a;d:=/b"; letters in either case. Entries that are not a letter, ":=" and an absolute
    // folder are left out and described in `problems`.
    static DriveTable Parse(std::string_view text, std::vector<std::string> *problems = nullptr);

    // Links named like c: in a dosdevices folder; relative targets count from that folder.
    static DriveTable FromDosDevices(const std::string &folder);

    std::optional<std::string> Folder(char letter) const;

    // Sorted by letter, z: included.
    const std::vector<Drive> &Drives() const { return m_drives; }

    // The Windows form of a Linux absolute path: under the drive whose folder holds it most
    // closely (the lowest letter on a tie), else under Z:. Components keep their case.
    std::string WindowsPathOf(std::string_view linuxPath) const;

    // Entries of $KESTRUNE_DRIVES that were left out, one sentence each.
    const std::vector<std::string> &Problems() const { return m_problems; }

private:
    std::vector<Drive> m_drives;
    std::vector<std::string> m_problems;
};

} // namespace files
