/*
 * Tests mount-table handling. ParseMountTable splits /proc/mounts-style lines into source, mount
 * point and type, decodes octal escapes and drops lines with too few fields. FindMount picks the
 * mount that covers a path, and MountDriveType classifies that mount from its type and the
 * removable flags under a sys folder. UncNameOf turns a network source into a UNC name.
 */
#include "files/mounts.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

namespace {

// Sixteen lines cover local, pseudo, optical, network, removable, nested and stacked mounts, plus
// one malformed line.
constexpr const char *kMountTable = R"(/dev/sda2 / ext4 rw,relatime 0 0
proc /proc proc rw 0 0
tmpfs /tmp tmpfs rw 0 0
/dev/sr0 /media/cdrom iso9660 ro 0 0
/dev/sr1 /media/dvd udf ro 0 0
//nas/games /mnt/nas cifs rw 0 0
files:/export/games /mnt/nfs nfs4 rw 0 0
me@box:/home/me /mnt/box fuse.sshfs rw 0 0
hostshare /mnt/vm 9p rw 0 0
/dev/sdq1 /media/usb\040stick vfat rw 0 0
/dev/mmcblkq0p1 /media/card exfat rw 0 0
/dev/sda3 /home ext4 rw 0 0
tmpfs /home/ram tmpfs rw 0 0
/dev/sda4 /data ext4 rw 0 0
tmpfs /data tmpfs rw 0 0
short line
)";

} // namespace

TEST(MountTable, ParsesLinesAndEscapes)
{
    auto mounts = files::ParseMountTable(kMountTable);
    // Sixteen lines minus "short line" leaves 15, and the order of the others is kept, so the
    // indexes below follow the table.
    ASSERT_EQ(mounts.size(), 15u) << "the line with two fields is left out";
    // "\040" is the octal escape for a space in the mount point.
    EXPECT_EQ(mounts[9].mountPoint, "/media/usb stick");
    EXPECT_EQ(mounts[6].source, "files:/export/games");
    EXPECT_EQ(mounts[7].type, "fuse.sshfs");
}

TEST(MountTable, DriveTypeOfPaths)
{
    testsupport::TempDir sys;
    // Flags sit under disk names; the partitions sdq1 and mmcblkq0p1 must be traced to the disks
    // sdq and mmcblkq0.
    sys.Write("sda/removable", "0\n");
    sys.Write("sdq/removable", "1\n");
    sys.Write("mmcblkq0/removable", "1\n");
    auto mounts = files::ParseMountTable(kMountTable);

    struct Case {
        const char *path;
        int32_t type;
    };
    // "/media/cdromx" shows the prefix must end on a whole path component. "/data/x" shows the
    // later of two mounts on one folder wins.
    const Case cases[] = {
        {"/", files::kDriveFixed},
        {"/etc/wine", files::kDriveFixed},
        {"/tmp/x", files::kDriveRamDisk},
        {"/media/cdrom", files::kDriveCdRom},
        {"/media/cdromx", files::kDriveFixed}, // not below /media/cdrom
        {"/media/dvd/setup", files::kDriveCdRom},
        {"/mnt/nas/Age", files::kDriveRemote},
        {"/mnt/nfs", files::kDriveRemote},
        {"/mnt/box/y", files::kDriveRemote},
        {"/mnt/vm", files::kDriveRemote},
        {"/media/usb stick/f", files::kDriveRemovable}, // partition of a removable disk
        {"/media/card", files::kDriveRemovable},
        {"/home/me", files::kDriveFixed},
        {"/home/ram/x", files::kDriveRamDisk}, // a mount inside a mount
        {"/data/x", files::kDriveRamDisk},     // the later of two mounts on one folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto *mount = files::FindMount(mounts, c.path);
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(files::MountDriveType(*mount, sys.Path()), c.type);
    }
    // An empty table gives no mount rather than a default.
    EXPECT_EQ(files::FindMount({}, "/x"), nullptr);
}

TEST(MountTable, UncNamesOfSources)
{
    struct Case {
        const char *source;
        std::optional<std::string> unc;
    };
    // A trailing slash is dropped, the user before '@' is removed, and a bracketed IPv6 host keeps
    // its brackets. Device paths, bare names and sources with an empty host give nothing.
    const Case cases[] = {
        {"//nas/games", "\\\\nas\\games"},
        {"//nas/games/sub/", "\\\\nas\\games\\sub"},
        {"files:/export/games", "\\\\files\\export\\games"},
        {"me@box:/home/me", "\\\\box\\home\\me"},
        {"[fe80::1]:/srv", "\\\\[fe80::1]\\srv"},
        {"/dev/sda1", std::nullopt},
        {"hostshare", std::nullopt},
        {":/x", std::nullopt},
        {"//", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        // Mount point and type are fixed, so only the source decides each result.
        EXPECT_EQ(files::UncNameOf({c.source, "/mnt", "cifs"}), c.unc);
    }
}
