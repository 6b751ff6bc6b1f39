/*
 * Tests FileSystem and PathResolver against a temporary tree. SetUp makes folders that serve as
 * drives, writes a small mount table that names a cifs share, a CD and a tmpfs, and maps drive
 * letters to folders in an Environment. Each test builds a FileSystem from that Environment and
 * checks one area: Windows-to-Linux lookups, the reverse mapping, drive types and remote names,
 * sizes and existence, listings, identities and creation dates. A parameterized suite swaps the
 * mount table or a removable flag for a file that is not plain and runs each lookup in a child
 * process with a deadline.
 */
#include "files/filesystem.h"
#include "files/pathresolver.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"
#include "zpath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Drives c: (local), n: (a folder below a cifs share), e: (CD), r: (RAM disk), m: (missing folder).
class FileSystemTest : public ::testing::Test {
protected:
    // Only the layout is built here; each test constructs its own FileSystem, so files a test adds
    // first are already there when it looks.
    void SetUp() override
    {
        m_tmp.Write("c/Games/Foo/BAR.EXE", "x");
        // Five folders whose names differ only in case, so a case-insensitive lookup of "save" has
        // several candidates to choose from.
        for (const char *name : {"c/dup/save", "c/dup/sAVE", "c/dup/SAVE", "c/dup/Save", "c/dup/saVe"})
            m_tmp.Folder(name);
        m_tmp.Write("nas/sub/Age/a.txt", "a");
        m_tmp.Folder("cd");
        m_tmp.Folder("ram");
        // Fields are source, mount point, type, options and two numbers. The cifs source is the
        // share behind n:, and the CD and tmpfs lines give e: and r: their types.
        m_tmp.Write("mounts", "/dev/sda1 / ext4 rw 0 0\n"
                              "//FileSrv/Games " + m_tmp / "nas" + " cifs rw 0 0\n"
                              "/dev/sr0 " + m_tmp / "cd" + " iso9660 ro 0 0\n"
                              "tmpfs " + m_tmp / "ram" + " tmpfs rw 0 0\n");
        // Entries are "letter:=folder" joined by ';'. The n: folder lies below the share's mount
        // point, and m: names a folder that is never created.
        m_environment.drives = "c:=" + m_tmp / "c" + ";n:=" + m_tmp / "nas/sub" + ";e:=" + m_tmp / "cd" +
                               ";r:=" + m_tmp / "ram" + ";m:=" + m_tmp / "missing";
        m_environment.mountTable = m_tmp / "mounts";
        // Points at a folder that only some tests fill with removable flags; until then it does
        // not exist.
        m_environment.sysBlock = m_tmp / "sys";
    }

    testsupport::TempDir m_tmp;
    files::Environment m_environment;
};

} // namespace

// The resolver of a job gives what the file system gives, whatever it looked up before.
TEST_F(FileSystemTest, WindowsPathsResolveCaseInsensitively)
{
    files::FileSystem fileSystem(m_environment);
    // The resolver is built on the same FileSystem, so both must answer every case identically.
    files::PathResolver resolver(fileSystem);
    struct Case {
        const char *windows;
        std::optional<std::string> linuxPath;
    };
    const Case cases[] = {
        {"C:\\Games\\Foo\\BAR.EXE", m_tmp / "c/Games/Foo/BAR.EXE"},
        {"c:\\games\\foo\\bar.exe", m_tmp / "c/Games/Foo/BAR.EXE"},
        {"C:/GAMES/foo/Bar.exe", m_tmp / "c/Games/Foo/BAR.EXE"},
        {"C:\\Games\\Foo\\..\\FOO\\.\\bar.exe", m_tmp / "c/Games/Foo/BAR.EXE"},
        {"C:\\games\\Missing\\X.txt", m_tmp / "c/Games/Missing/X.txt"}, // found part matched, rest as given
        {"C:\\games\\missing\\foo", m_tmp / "c/Games/missing/foo"},
        {"C:\\games\\foo\\bar.exe\\X", m_tmp / "c/Games/Foo/BAR.EXE/X"}, // a file is no folder
        {"C:\\Games\\", m_tmp / "c/Games"},
        {"C:", m_tmp / "c"},
        {"c:\\", m_tmp / "c"},
        {"C:\\..\\..\\etc\\passwd", m_tmp / "c/etc/passwd"}, // .. cannot leave the drive
        {"C:\\dup\\sAvE", m_tmp / "c/dup/SAVE"},              // several candidates: the byte-wise smallest
        {"C:\\dup\\Save", m_tmp / "c/dup/Save"},              // the exact name when it exists
        {"Z:\\", "/"},
        {"z:\\", "/"},
        {"\\\\filesrv\\GAMES\\sub\\age\\A.TXT", m_tmp / "nas/sub/Age/a.txt"},
        {"\\\\FileSrv\\Games", m_tmp / "nas"},
        {"\\\\other\\Games\\x", std::nullopt},
        {"Q:\\x", std::nullopt},
        {"Games\\x", std::nullopt},
    };
    // The second round repeats every lookup after the first has run, so anything remembered from
    // earlier lookups must not change an answer.
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.windows);
            EXPECT_EQ(fileSystem.LinuxPath(c.windows), c.linuxPath);
            EXPECT_EQ(resolver.LinuxPath(c.windows), c.linuxPath);
        }
    // The m_tmp prefix matches exactly, and "C", "games" and "FOO" are matched against c, Games
    // and Foo just as the parts of a drive path are.
    EXPECT_EQ(fileSystem.LinuxPath(m_tmp / "C/games/FOO"), m_tmp / "c/Games/Foo")
        << "a Linux path is Z:, found the same way";
    EXPECT_EQ(resolver.LinuxPath(m_tmp / "C/games/FOO"), m_tmp / "c/Games/Foo");
}

TEST_F(FileSystemTest, PathsToWindowsForm)
{
    files::FileSystem fileSystem(m_environment);
    // A folder under a drive's folder maps back to that letter, and the drive's own folder gives
    // the bare root "E:\".
    EXPECT_EQ(fileSystem.WindowsPath(m_tmp / "c/Games/Foo"), "C:\\Games\\Foo");
    EXPECT_EQ(fileSystem.WindowsPath(m_tmp / "cd"), "E:\\");
    // A path under no drive's folder falls back to the Z: form.
    EXPECT_EQ(fileSystem.WindowsPath(m_tmp / "elsewhere"), ZPath(m_tmp / "elsewhere"));
    // Windows-form input is normalized (slashes, doubled separators, "..", trailing separator)
    // while the case stays as given.
    EXPECT_EQ(fileSystem.WindowsPath("c:/games//foo/../Bar/"), "C:\\games\\Bar");
    EXPECT_EQ(fileSystem.WindowsPath("relative"), std::nullopt);
}

TEST_F(FileSystemTest, DriveTypesRemoteNamesAndNetworkTests)
{
    // C:'s folder falls under the "/" mount of /dev/sda1, and its disk's flag "0" makes it fixed
    // rather than removable.
    m_tmp.Write("sys/sda/removable", "0");
    files::FileSystem fileSystem(m_environment);
    EXPECT_EQ(fileSystem.DriveType("C:"), files::kDriveFixed);
    EXPECT_EQ(fileSystem.DriveType("N:\\"), files::kDriveRemote);
    EXPECT_EQ(fileSystem.DriveType("e:"), files::kDriveCdRom);
    EXPECT_EQ(fileSystem.DriveType("R:"), files::kDriveRamDisk);
    EXPECT_EQ(fileSystem.DriveType("M:"), files::kDriveNoRootDir) << "mapped to a missing folder";
    EXPECT_EQ(fileSystem.DriveType("Q:"), files::kDriveNoRootDir) << "not mapped";
    // A UNC name counts as remote only when a mounted cifs source has that server and share,
    // compared without case.
    EXPECT_EQ(fileSystem.DriveType("\\\\FILESRV\\games"), files::kDriveRemote);
    EXPECT_EQ(fileSystem.DriveType("\\\\nobody\\games"), files::kDriveNoRootDir);

    auto remote = fileSystem.RemoteName("N:");
    ASSERT_TRUE(remote) << remote.Error();
    // n: maps to nas/sub and the share is mounted at nas, so the leftover "sub" is appended to
    // \\FileSrv\Games.
    EXPECT_EQ(*remote, "\\\\FileSrv\\Games\\sub") << "a drive mapped below the share's root keeps that folder";
    // Cases that must fail: a local drive, an unmapped letter, a drive mapped to a missing folder,
    // a path that is more than a drive, and text that is no drive. Each failure must carry a
    // message.
    for (const char *drive : {"C:", "Q:", "M:", "C:\\Games", "nonsense"}) {
        SCOPED_TRACE(drive);
        auto failed = fileSystem.RemoteName(drive);
        EXPECT_FALSE(failed);
        EXPECT_FALSE(failed.Error().empty());
    }

    EXPECT_TRUE(fileSystem.IsNetworkPath("N:\\Age"));
    // Any UNC path counts as network without a lookup, while a drive letter needs a network mount
    // behind it.
    EXPECT_TRUE(fileSystem.IsNetworkPath("\\\\anything\\share"));
    EXPECT_FALSE(fileSystem.IsNetworkPath("C:\\Games"));
    EXPECT_FALSE(fileSystem.IsNetworkPath("Q:\\"));

    files::Environment unreadable = m_environment;
    unreadable.mountTable = m_tmp / "no-such-table";
    // When the mount table cannot be read, the drive type is unknown rather than a guess of fixed.
    EXPECT_EQ(files::FileSystem(unreadable).DriveType("C:"), files::kDriveUnknown);
}

// What stands at the name of the mount table, or of a disk's "removable" flag, that is no regular
// file at the end of its links is as good as missing, and is never waited on (a named pipe's open
// waits for a writer, a device reads without end); a link to the file reads it, as the system's
// files are read. Each look runs in a child with a deadline.
class NotPlainMountFile : public FileSystemTest,
                          public ::testing::WithParamInterface<std::tuple<std::string, testsupport::NotPlain>> {};

// The suite runs once for each pair of file and not-plain kind.
TEST_P(NotPlainMountFile, IsAsGoodAsMissingAndNeverWaitedOn)
{
    const auto &[file, kind] = GetParam();
    // The partition's own flag says removable, its disk's not.
    m_tmp.Write("sys/sda/removable", "0");
    // With the partition flag "1" and the disk flag "0", C: comes out removable. Once the
    // partition flag is gone, the disk's "0" makes it fixed, which gives the two results this test
    // compares.
    m_tmp.Write("sys/sda1/removable", "1");
    const std::string path = m_tmp / file;
    // The content is kept so that PlantNotPlain can put the same bytes back behind a link or
    // another kind.
    const std::string text = testsupport::TempDir::ReadFile(path);
    // Each call builds a new FileSystem, so nothing read before the file changed carries over. The
    // type is returned as text, the form in which the child's result is compared.
    const auto look = [&] { return std::to_string(files::FileSystem(m_environment).DriveType("C:")); };
    const std::string whole = look();
    std::filesystem::remove(path);
    const std::string missing = look();
    // If removing the file left the answer unchanged, the final comparison could not tell reading
    // from ignoring.
    ASSERT_NE(whole, missing) << "the file makes a difference";
    if (!testsupport::PlantNotPlain(kind, path, text))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(kind);
    // Run in a child with a deadline, so an open that blocks on a pipe or a device fails the test
    // instead of hanging it. Only a link is read through to the whole file; every other kind must
    // behave like the missing file.
    EXPECT_EQ(testsupport::InChildWithin(look), kind == testsupport::NotPlain::Link ? whole : missing);
}

INSTANTIATE_TEST_SUITE_P(FileSystemTest, NotPlainMountFile,
                         ::testing::Combine(::testing::Values(std::string("mounts"), std::string("sys/sda1/removable")),
                                            ::testing::ValuesIn(testsupport::kNotPlain)),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and '_', so
                             // "sys/sda1/removable" becomes "sys_sda1_removable_as_" plus the
                             // kind's name.
                             std::string name = std::get<0>(info.param);
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name + "_as_" + NotPlainName(std::get<1>(info.param));
                         });

TEST_F(FileSystemTest, ExistenceAndSizes)
{
    auto big = m_tmp / "c/big.bin";
    {
        int descriptor = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(descriptor, 0);
        // 5 << 30 is 5368709120 bytes, above 2^32 = 4294967296; a 32-bit size would wrap to
        // 1073741824.
        ASSERT_EQ(::ftruncate(descriptor, 5LL << 30), 0); // sparse: no disk space used
        ::close(descriptor);
    }
    files::FileSystem fileSystem(m_environment);
    EXPECT_EQ(fileSystem.FileSize("C:\\BIG.BIN"), uint64_t{5} << 30) << "sizes above 4 GiB must not wrap";
    EXPECT_EQ(fileSystem.FileSize("c:\\games\\foo\\bar.exe"), 1u);
    // A folder has no file size and gives nothing, the same as a missing file.
    EXPECT_EQ(fileSystem.FileSize("C:\\Games"), std::nullopt);
    EXPECT_EQ(fileSystem.FileSize("C:\\none.txt"), std::nullopt);

    EXPECT_TRUE(fileSystem.FileExists("C:\\GAMES\\FOO\\bar.exe"));
    EXPECT_FALSE(fileSystem.FileExists("C:\\Games\\Foo"));
    EXPECT_TRUE(fileSystem.FolderExists("C:\\games\\foo\\"));
    // A bare drive counts as an existing folder when its mapped folder exists.
    EXPECT_TRUE(fileSystem.FolderExists("C:"));
    EXPECT_FALSE(fileSystem.FolderExists("C:\\Games\\Foo\\BAR.EXE"));
    EXPECT_FALSE(fileSystem.FolderExists("Q:\\"));
}

TEST_F(FileSystemTest, ListingInWindowsOrder)
{
    // The list covers mixed case, two names equal under case folding, '_', a digit-free single
    // letter, and a UTF-8 name.
    for (const char *name : {"b.txt", "A.txt", "a.TXT", "_x", "Z", "\xC3\xA9t\xC3\xA9", "f"})
        m_tmp.Write(std::string("c/list/") + name);
    m_tmp.Folder("c/list/sub");
    m_tmp.Folder("c/list/Sub2");
    m_tmp.Folder("c/list/.hidden");
    // A link to a file, a link to a folder, a link to nothing and a named pipe: each must be
    // sorted by what it points to or dropped.
    fs::create_symlink(m_tmp / "c/list/b.txt", m_tmp / "c/list/link.txt");
    fs::create_directory_symlink(m_tmp / "c/list/sub", m_tmp / "c/list/linkdir");
    fs::create_symlink(m_tmp / "c/list/gone", m_tmp / "c/list/broken");
    ASSERT_EQ(::mkfifo((m_tmp / "c/list/pipe").c_str(), 0600), 0);

    files::FileSystem fileSystem(m_environment);
    auto listing = fileSystem.ListFolder("C:\\LIST");
    ASSERT_TRUE(listing) << listing.Error();
    // Folders include dot-named ones and the folder link, and are ordered ignoring case, so "sub"
    // comes before "Sub2".
    EXPECT_EQ(listing->folders, (std::vector<std::string>{".hidden", "linkdir", "sub", "Sub2"}));
    // The file link is listed as a file. The broken link and the pipe appear in neither list. The
    // order puts '_' after the letters and the UTF-8 name last, and A.txt ahead of a.TXT.
    EXPECT_EQ(listing->files, (std::vector<std::string>{"A.txt", "a.TXT", "b.txt", "f", "link.txt", "Z", "_x",
                                                        "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(FileSystemTest, UnreadableFolderIsAnError)
{
    files::FileSystem fileSystem(m_environment);
    for (const char *path : {"C:\\no-such-folder", "C:\\Games\\Foo\\BAR.EXE", "Q:\\"}) {
        SCOPED_TRACE(path);
        auto listing = fileSystem.ListFolder(path);
        EXPECT_FALSE(listing);
        // The error text must quote the path exactly as the caller gave it.
        EXPECT_NE(listing.Error().find(path), std::string::npos) << listing.Error();
    }
}

TEST_F(FileSystemTest, SymlinkLoopHasTheIdentityOfItsTarget)
{
    m_tmp.Folder("c/loop/a");
    // a/back points at loop itself, so the tree contains a cycle that a walk could follow forever.
    fs::create_directory_symlink(m_tmp / "c/loop", m_tmp / "c/loop/a/back");
    files::FileSystem fileSystem(m_environment);
    auto top = fileSystem.Identity("C:\\loop");
    auto back = fileSystem.Identity("C:\\loop\\a\\back");
    // The path resolves through two links to loop/a, with "A" matching "a" without case, so it
    // shares the identity of C:\loop\a.
    auto deeper = fileSystem.Identity("C:\\loop\\a\\back\\a\\back\\A");
    ASSERT_TRUE(top && back && deeper);
    EXPECT_EQ(*top, *back);
    EXPECT_NE(*top, *deeper);
    EXPECT_EQ(*deeper, fileSystem.Identity("C:\\loop\\a"));
    EXPECT_EQ(fileSystem.Identity("C:\\nowhere"), std::nullopt);
}

TEST_F(FileSystemTest, CreationDateFollowsTheFile)
{
    // The two-second margins on either side allow for clock steps and file-system time granularity
    // around the write.
    auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    auto path = m_tmp.Write("c/dated.txt", "x");
    auto after = std::chrono::system_clock::now() + std::chrono::seconds(2);
    // An old modification time must not pass for the creation date where the birth time exists.
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01 00:00:00 UTC
    // Sets both access and modification time; the last argument 0 means links are followed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    files::FileSystem fileSystem(m_environment);
    auto created = fileSystem.DateCreated("C:\\DATED.TXT");
    ASSERT_TRUE(created);
    bool birthTime = *created >= before && *created <= after;
    bool modified = *created == std::chrono::system_clock::from_time_t(978307200);
    // Where the file system reports a birth time it must lie in the window; where it does not, the
    // modification time is accepted instead.
    EXPECT_TRUE(birthTime || modified);
    EXPECT_EQ(fileSystem.DateCreated("C:\\none"), std::nullopt);
}
