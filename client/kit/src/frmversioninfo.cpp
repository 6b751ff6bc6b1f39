/*
 * Builds the version window, where each row pairs a name label with a data label for one program
 * or library file, and the data label starts as N/A. VersionRows decides which file each row
 * points at, and looks for libraries in several folders. The constructor places each row's labels
 * using the kRows geometry at the same index. OnLoad writes the program's own version, then asks
 * the lookup for each row's version, and stops once the load procedure reports it has left.
 * FileVersionLookup's lookup throws a not-found error for a missing file, so that failure reaches
 * the error handling like any other.
 */
#include "kit/frmversioninfo.h"

#include "kit/shared.h"

#include "com/error.h"
#include "logger/procedure.h"
#include "files/version.h"

#include <QLabel>

#include <filesystem>
#include <system_error>

namespace kit {

namespace {

// The number the object model gives a file it cannot find.
constexpr int32_t kFileNotFound = 53;

// Twips geometry of one row. top and the two heights size the labels; role names the labels and,
// from the third row on, the library file.
struct RowDesign {
    const char *role;      // "Kestrune": lblKestrune, lblKestrune_Data
    double top;
    double nameHeight;
    double dataHeight;
};

// Rows are matched to VersionRows by index. Entries 0 and 1 are the program and the downloader,
// and every later entry becomes lib<role>.so, so kstConfig becomes libkstConfig.so.
constexpr RowDesign kRows[] = {
    {"Kestrune", 1260, 255, 285},   {"KSDownload", 1515, 255, 300}, {"brcLocator", 1785, 300, 240},
    {"qvxTransfer", 2040, 300, 240}, {"kstConfig", 2520, 270, 240},  {"kstData", 2760, 300, 240},
    {"kstSOAP", 3000, 300, 240},
};

// Returns the first folder that holds the file. If none does, it still returns a path in the first
// folder, or in "." when there are no folders, so the lookup later reports the file as not found.
// An error from exists counts as absent.
std::string LibraryPath(const std::vector<std::string> &folders, const std::string &file)
{
    std::error_code error;
    for (const auto &folder : folders)
        if (std::filesystem::exists(folder + "/" + file, error))
            return folder + "/" + file;
    return (folders.empty() ? std::string(".") : folders.front()) + "/" + file;
}

} // namespace

VersionLookup FileVersionLookup()
{
    return [](const std::string &path) {
        std::error_code error;
        // Anything that is not a regular file, including a folder or a path that cannot be
        // checked, is reported as error 53 instead of being passed to FileVersion.
        if (!std::filesystem::is_regular_file(path, error))
            throw com::Error(kFileNotFound, "GetFileVersion", "File not found: " + path);
        return files::FileVersion(path);
    };
}

std::vector<VersionRow> VersionRows(const std::string &programFolder, const std::string &programFile,
                                    const std::vector<std::string> &libraryFolders)
{
    std::vector<VersionRow> rows;
    // The first two rows are fixed: the running program and the downloader, both in the program
    // folder. The loop therefore starts at 2 to skip their kRows entries.
    rows.push_back({"lblKestrune", "lblKestrune_Data", "kestrune", programFolder + "/" + programFile});
    rows.push_back({"lblKSDownload", "lblKSDownload_Data", "ksdownload", programFolder + "/ksdownload"});
    for (size_t i = 2; i < std::size(kRows); ++i) {
        const std::string role = kRows[i].role;
        const std::string file = "lib" + role + ".so";
        rows.push_back({"lbl" + role, "lbl" + role + "_Data", file, LibraryPath(libraryFolders, file)});
    }
    return rows;
}

std::vector<VersionRow> VersionRows()
{
    const std::string folder = ProgramFolder();
    std::error_code error;
    // If the link cannot be read, the path and its filename are empty, so the name kestrune is
    // used.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    // The build tree keeps the libraries in lib beside bin, an install in a folder of their own.
    return VersionRows(folder, self.empty() ? "kestrune" : self,
                       {folder + "/../lib", folder + "/../" KESTRUNE_INSTALL_PRIVATE_LIBDIR, folder});
}

frmVersionInfo::frmVersionInfo(KitHost &host, QWidget *owner, std::vector<VersionRow> rows, VersionLookup lookup)
    : SkinnedWindow(host, owner), m_rows(std::move(rows)), m_lookup(std::move(lookup))
{
    const LabelStyle centred{8.25, false, Qt::AlignHCenter | Qt::AlignTop, Qt::black, false};
    const LabelStyle left{8.25, false, Qt::AlignLeft | Qt::AlignTop, Qt::black, false};
    AddLabel("lblVersion", {525, 435, 3675, 285}, centred, "Kestrune");
    AddLabel("lblTitle", {570, 675, 3645, 270}, centred, "Version Information");
    // Only as many rows as both kRows and m_rows hold get labels.
    for (size_t i = 0; i < std::size(kRows) && i < m_rows.size(); ++i) {
        AddLabel(m_rows[i].nameLabel, {915, kRows[i].top, 1800, kRows[i].nameHeight}, left,
                 QString::fromStdString(m_rows[i].shownName));
        AddLabel(m_rows[i].dataLabel, {2925, kRows[i].top, 1200, kRows[i].dataHeight}, left, "N/A");
    }
    AddHoverButton("butClose", {1950, 3795, 810, 210}, "skin/close.png", "skin/close-over.png",
                   [this] { butClose_Click(); });
}

const std::vector<QPoint> &frmVersionInfo::Points()
{
    static const std::vector<QPoint> points{{6, 4}, {307, 4}, {310, 7}, {310, 287},
                                            {306, 291}, {7, 291}, {3, 287}, {3, 7}};
    return points;
}

WindowDesign frmVersionInfo::Design()
{
    WindowDesign design;
    design.name = "frmVersionInfo";
    design.captionSuffix = " Version Info.";
    design.outline = Points();
    design.widthTwips = 4680;
    design.heightTwips = 4404;
    design.taskbar = TaskbarRule::Never;
    design.background = "skin/versioninfo.png";
    return design;
}

void frmVersionInfo::OnLoad(logger::Procedure &load)
{
    // Each statement runs in a Run of its own. An error in one row is handled for that row alone,
    // and if the answer is to go on, the later rows are still filled.
    load.Run([&] {
        static_cast<QLabel *>(Control("lblVersion"))
            ->setText(QString::fromStdString(ProgramName() + " - " + Host().Version()));
    });
    for (const VersionRow &row : m_rows) {
        load.Run([&] {
            const std::string version = m_lookup(row.path);
            static_cast<QLabel *>(Control(row.dataLabel))->setText(QString::fromStdString(version));
        });
        // Stops filling rows once an error answer has left the procedure.
        if (load.Left())
            return;
    }
}

void frmVersionInfo::butClose_Click()
{
    logger::Procedure click(Host().ErrorEntry(), "frmVersionInfo", "butClose_Click", FollowAnswer);
    click.Run([&] { Unload(); });
}

// The window lives on the stack. ShowModal returns only after Unload quits its loop, or at once if
// the window never opened, and the window is destroyed on return.
void frmVersionInfo::Show(KitHost &host, QWidget *owner)
{
    frmVersionInfo window(host, owner);
    window.ShowModal();
}

} // namespace kit
