// The version-information window: the versions of the client, the download tool and the five
// component libraries, read from the files themselves (our ELF programs' package notes).
#pragma once

#include "kit/skinnedwindow.h"

#include <functional>
#include <string>
#include <vector>

namespace kit {

// The version text of a file as the platform gives it (empty for a file without one); throws
// com::Error for a file that cannot be read.
using VersionLookup = std::function<std::string(const std::string &path)>;

VersionLookup FileVersionLookup();

struct VersionRow {
    std::string nameLabel; // "lblKestrune"
    std::string dataLabel; // "lblKestrune_Data"
    std::string shownName; // the file's name as the row shows it
    std::string path;      // the file whose version the row shows
};

// The seven rows for a program folder: the running program itself (programFile), the download
// tool beside it, and the libraries in the library folder beside bin (libraryFolders, first
// existing one wins; the first one when none holds the file).
std::vector<VersionRow> VersionRows(const std::string &programFolder, const std::string &programFile,
                                    const std::vector<std::string> &libraryFolders);
// The rows of the running program.
std::vector<VersionRow> VersionRows();

class frmVersionInfo : public SkinnedWindow {
public:
    frmVersionInfo(KitHost &host, QWidget *owner, std::vector<VersionRow> rows = VersionRows(),
                   VersionLookup lookup = FileVersionLookup());

    static void Show(KitHost &host, QWidget *owner);
    static const std::vector<QPoint> &Points();

    void butClose_Click();

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;

private:
    std::vector<VersionRow> m_rows;
    VersionLookup m_lookup;
};

} // namespace kit
