/*
 * Tests for frmVersionInfo, which lists a version for each of a set of files. VersionRows builds
 * the rows, each with a path, a shown name and label names, from the program's folder, its file
 * name and a library folder. The window fills each row's data label through a VersionLookup and
 * reports a failed lookup to the host, whose answer decides whether the remaining rows are read.
 * FileVersionLookup is the lookup used outside these tests, and it raises error 53 for a file that
 * does not exist.
 */
#include "fakehost.h"
#include "kit/frmversioninfo.h"
#include "kit/shared.h"

#include "com/error.h"
#include "testsupport/errorof.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace {

// Reads each row's data label from the window, in row order.
std::vector<std::string> Shown(const kit::frmVersionInfo &window, const std::vector<kit::VersionRow> &rows)
{
    std::vector<std::string> shown;
    for (const auto &row : rows)
        shown.push_back(static_cast<QLabel *>(window.Control(row.dataLabel))->text().toStdString());
    return shown;
}

// Versions by file name; "missing" raises as an unreadable file does.
kit::VersionLookup Lookup(std::map<std::string, std::string> versions)
{
    // The map is copied into the lambda, so the lookup stays usable after the argument is gone.
    return [versions](const std::string &path) {
        // Keys are the path's last part. A path with no '/' gives npos, and npos + 1 wraps to 0,
        // so the whole path becomes the key.
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto found = versions.find(name);
        if (found == versions.end() || found->second == "missing")
            throw com::Error(53, "GetFileVersion", "File not found: " + path);
        return found->second;
    };
}

// libbrcLocator.so fails and libqvxTransfer.so reads as an empty version, so an empty reading can
// be told apart from N/A.
const std::map<std::string, std::string> kVersions{
    {"other", "2.1"},          {"ksdownload", "2.0"},       {"libbrcLocator.so", "missing"},
    {"libqvxTransfer.so", ""}, {"libkstConfig.so", "1.4"}, {"libkstData.so", "1.5"},
    {"libkstSOAP.so", "1.6"},
};

TEST(frmVersionInfo, RowsFollowTheProgramAndItsLibraryFolder)
{
    // The first row reads the running program's file but shows a fixed name. Library rows take
    // label names such as lblqvxTransfer and lblkstSOAP_Data.
    const auto rows = kit::VersionRows("/opt/kestrune/bin", "other", {"/opt/kestrune/lib"});
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].path, "/opt/kestrune/bin/other");
    EXPECT_EQ(rows[0].shownName, "kestrune");
    EXPECT_EQ(rows[1].shownName, "ksdownload");
    EXPECT_EQ(rows[1].path, "/opt/kestrune/bin/ksdownload");
    EXPECT_EQ(rows[3].nameLabel, "lblqvxTransfer");
    EXPECT_EQ(rows[3].path, "/opt/kestrune/lib/libqvxTransfer.so");
    EXPECT_EQ(rows[6].dataLabel, "lblkstSOAP_Data");
}

TEST(frmVersionInfo, UnreadableFileKeepsNAAndTheEntryDecidesTheRest)
{
    const auto rows = kit::VersionRows("/opt/kestrune/bin", "other", {"/opt/kestrune/lib"});
    struct Case {
        kit::ErrorAction answer;
        std::vector<std::string> shown;
    };
    // With GoOn, only the failing third row stays at N/A and the rest are read, the empty version
    // included. With Leave, reading stops at that row, so it and every later row keep N/A.
    const Case cases[] = {
        {kit::ErrorAction::GoOn, {"2.1", "2.0", "N/A", "", "1.4", "1.5", "1.6"}},
        {kit::ErrorAction::Leave, {"2.1", "2.0", "N/A", "N/A", "N/A", "N/A", "N/A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        FakeHost host;
        host.answer = c.answer;
        kit::frmVersionInfo window(host, nullptr, rows, Lookup(kVersions));
        window.Load();
        EXPECT_EQ(Shown(window, rows), c.shown);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].rfind("frmVersionInfo.Form_Load: File not found", 0), 0u) << host.errors[0];
        EXPECT_EQ(static_cast<QLabel *>(window.Control("lblVersion"))->text().toStdString(),
                  kit::ProgramName() + " - v1.8");
        EXPECT_EQ(static_cast<QLabel *>(window.Control("lblTitle"))->text(), "Version Information");
        EXPECT_EQ(window.windowType(), Qt::Tool) << "never a taskbar button";
    }
}

TEST(frmVersionInfo, FileLookupReadsTheFileOrRaises)
{
    const auto lookup = kit::FileVersionLookup();
    const com::Error error = testsupport::ErrorOf([&] { lookup("/nonexistent/ksdownload"); });
    EXPECT_EQ(error.Number(), 53);
    // /proc/self/exe is the running test program on Linux, so reading it must not raise.
    EXPECT_NO_THROW(lookup("/proc/self/exe"));
}

} // namespace
