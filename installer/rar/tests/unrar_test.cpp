#include "rar/unrar.h"
#include "rar4writer.h"
#include "unrar_p.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/inchild.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace unrar {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Extraction {
    int openResult = 0;
    std::vector<std::pair<std::string, int>> results; // name, process result
    uint64_t callbackBytes = 0;
};

// `unnamed`, when given, stands for the system's unnamed files.
Extraction ExtractAll(const std::string &package, const std::string &dest, ProcessDataProc proc = {},
                      const std::optional<UnnamedFiles> &unnamed = std::nullopt)
{
    Extraction out;
    OpenArchiveData open{package};
    Archive *archive = RAROpenArchive(open);
    out.openResult = open.openResult;
    if (archive == nullptr)
        return out;
    if (unnamed)
        SetUnnamedFiles(archive, *unnamed);
    RARSetProcessDataProc(archive, proc ? proc : [&out](const uint8_t *, size_t size) {
        out.callbackBytes += size;
        return 1;
    });
    HeaderData header;
    while (RARReadHeader(archive, header) == RAR_OK) {
        const int result = RARProcessFile(archive, RAR_EXTRACT, dest, "");
        out.results.emplace_back(header.fileName, result);
        if (result != RAR_OK)
            break;
    }
    RARCloseArchive(archive);
    return out;
}

struct Unrar : ::testing::Test {
    testsupport::TempDir dir{"unrar"};
    fs::path dest = fs::path(dir.Path()) / "game";
    std::string package = (fs::path(dir.Path()) / "p.rar").string();
    void SetUp() override { fs::create_directory(dest); }
};

// Unnamed files where the file system refuses them (FAT, exFAT, NFS, SMB: O_TMPFILE fails) or where
// they cannot be named (no /proc); the failing call counts its calls.
UnnamedFiles Refusing(int openError, int linkError, int &calls)
{
    const UnnamedFiles system = UnnamedFiles::System();
    return {[=, &calls](int folder) {
                calls += openError != 0;
                errno = openError;
                return openError != 0 ? -1 : system.open(folder);
            },
            [=, &calls](int file, int folder, const char *name) {
                calls += linkError != 0;
                errno = linkError;
                return linkError != 0 ? -1 : system.link(file, folder, name);
            }};
}

// The names in a folder, in order.
std::vector<std::string> Names(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The name a replaced entry's new content has for a moment, and only that name, is one a killed
// extraction may have left.
TEST(ExtractionTemporary, IsToldByItsName)
{
    EXPECT_TRUE(IsExtractionTemporary(ExtractionTemporary(0)));
    EXPECT_TRUE(IsExtractionTemporary(ExtractionTemporary(15)));
    for (const char *name : {".unrar-", ".unrar-12", ".unrar-12-", ".unrar--3", ".unrar-12-3x", "unrar-12-3", ".unrar-a-1"})
        EXPECT_FALSE(IsExtractionTemporary(name)) << name;
}

// A reinstall writes over the files of the earlier run: an entry whose write fails (a file-size
// limit, SIGXFSZ ignored) is an error and leaves the earlier file as it was, with nothing beside it;
// an entry that completes replaces it. Through the unnamed file, or the named one where the file
// system has none.
TEST_F(Unrar, AFailedWriteOverAFileLeavesItWhole)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        std::ofstream(dest / "core.dat") << "earlier run";
        std::ofstream(dest / "small.dat") << "earlier small";
        ASSERT_TRUE(rar4::WriteArchive(package, {{"small.dat", "new small"}, {"core.dat", std::string(8192, 'n')}}));
        int calls = 0;
        const std::string results = testsupport::WithFileSizeLimit(4096, [&] {
            std::string out;
            const auto files = unnamed ? UnnamedFiles::System() : Refusing(EOPNOTSUPP, 0, calls);
            for (const auto &[name, result] : ExtractAll(package, dest.string(), {}, files).results)
                out += name + " " + std::to_string(result) + "\n";
            return out;
        });
        EXPECT_EQ(results, "small.dat 0\ncore.dat " + std::to_string(RAR_WRITE) + "\n");
        EXPECT_EQ(ReadAll(dest / "small.dat"), "new small");
        EXPECT_EQ(ReadAll(dest / "core.dat"), "earlier run");
        EXPECT_EQ(Names(dest), (std::vector<std::string>{"core.dat", "small.dat"}));
    }
}

// A reinstall onto a file system where unnamed files are refused, or cannot be named: the entries
// over the earlier run's files go through named files beside them (with what of a file was the same
// as before), renamed over them, and nothing is left beside them. That the unnamed files are refused
// is learnt once a package.
TEST_F(Unrar, AReinstallWithoutUnnamedFilesGoesThroughNamedOnes)
{
    struct Case {
        const char *what;
        int openError;
        int linkError;
    };
    const Case cases[] = {
        {"FAT, exFAT, NFS, SMB", EOPNOTSUPP, 0},
        {"a kernel without unnamed files", EISDIR, 0},
        {"the flag refused", EINVAL, 0},
        {"unnamed files that cannot be named", 0, ENOENT},
    };
    const std::string big(200000, 'b');
    // Of several blocks, the same as the old one but in its third megabyte.
    std::string large(3 * 1024 * 1024, 'e');
    std::string earlierLarge = large;
    earlierLarge[2 * 1024 * 1024 + 7] = 'E';
    ASSERT_TRUE(rar4::WriteArchive(package, {{"a.dat", "changed a"},
                                             {"Data\\b.dat", big},
                                             {"c.dat", "new c"},
                                             {"d.dat", "the same"},
                                             {"e.dat", large}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dest);
        fs::create_directories(dest / "Data");
        std::ofstream(dest / "a.dat") << "earlier a"; // the same size
        std::ofstream(dest / "Data/b.dat") << "earlier b";
        std::ofstream(dest / "d.dat") << "the same";
        std::ofstream(dest / "e.dat") << earlierLarge;
        int calls = 0;
        const Extraction got = ExtractAll(package, dest.string(), {}, Refusing(c.openError, c.linkError, calls));
        EXPECT_EQ(got.results.size(), 5u);
        for (const auto &[name, result] : got.results)
            EXPECT_EQ(result, RAR_OK) << name;
        EXPECT_EQ(ReadAll(dest / "a.dat"), "changed a");
        EXPECT_TRUE(ReadAll(dest / "Data/b.dat") == big);
        EXPECT_EQ(ReadAll(dest / "c.dat"), "new c");
        EXPECT_EQ(ReadAll(dest / "d.dat"), "the same");
        EXPECT_TRUE(ReadAll(dest / "e.dat") == large);
        EXPECT_EQ(Names(dest), (std::vector<std::string>{"Data", "a.dat", "c.dat", "d.dat", "e.dat"}));
        EXPECT_EQ(Names(dest / "Data"), std::vector<std::string>{"b.dat"});
        EXPECT_EQ(calls, 1);
    }
}

// What the process has read ("rchar:") or written ("wchar:") so far, in bytes, through any call.
uint64_t BytesThrough(const std::string &which)
{
    std::ifstream io("/proc/self/io");
    std::string key;
    for (uint64_t value = 0; io >> key >> value;)
        if (key == which)
            return value;
    return 0;
}
uint64_t BytesRead() { return BytesThrough("rchar:"); }

// A reinstall of the same package: an old file that holds the entry's content stays as it is, read
// and never written (the same file, its time unchanged); one that differs, even of the same size and
// only in its first, a middle or its last byte, takes the entry's content; an entry whose data are
// damaged leaves the old file as it was, whatever it holds. Every block goes to the progress
// callback. What is read besides the package: the old file once where it is the same; as far as it
// is the same, and that part once more for the new file (by the kernel, from file to file), where
// it differs further on; little of it where it differs at its start or at its end (a patched game's
// files: the reinstall then costs about what writing them costs).
TEST_F(Unrar, AReinstallLeavesAFileThatHoldsTheEntryAsItIs)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto changed = [&data](size_t at) {
        std::string other = data;
        other[at] = static_cast<char>(other[at] ^ 0x20);
        return other;
    };
    const size_t middle = 2 * 1024 * 1024 + 5;
    struct Case {
        const char *what;
        std::string old;
        bool damaged;
        bool replaced;
        size_t read; // of the old file, besides the package, give or take the package's first blocks
    };
    const Case cases[] = {
        {"the same content", data, false, false, data.size()},
        {"the first byte differs", changed(0), false, true, 0},
        {"a byte in the third megabyte differs", changed(middle), false, true, 2 * middle},
        {"the last byte differs", changed(data.size() - 1), false, true, 0},
        {"a shorter file", data.substr(0, 1000), false, true, 0},
        {"a longer file", data + "more", false, true, 0},
        {"the same content, the package's CRC wrong", data, true, false, data.size()},
        {"another content, the package's CRC wrong", changed(7), true, false, 0},
    };
    const size_t blocks = 2 * 1024 * 1024 + 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(rar4::WriteArchive(package, {{"one.bin", data, rar4::Entry::File, c.damaged}}));
        const fs::path file = dest / "one.bin";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.old;
        const timespec earlier[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), earlier, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        const uint64_t readBefore = BytesRead();
        const Extraction got = ExtractAll(package, dest.string());
        const uint64_t read = BytesRead() - readBefore;
        ASSERT_EQ(got.results.size(), 1u);
        EXPECT_EQ(got.results[0].second, c.damaged ? RAR_BAD_DATA : RAR_OK);
        EXPECT_EQ(got.callbackBytes, data.size());
        EXPECT_TRUE(ReadAll(file) == (c.damaged ? c.old : data));
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_EQ(after.st_mtim.tv_sec != before.st_mtim.tv_sec, c.replaced);
        EXPECT_EQ(Names(dest), std::vector<std::string>{"one.bin"});
        const uint64_t packageSize = fs::file_size(package);
        ASSERT_GE(read, packageSize);
        EXPECT_LE(read - packageSize, c.read + blocks) << read << " bytes read, the package " << packageSize;
    }
}

TEST_F(Unrar, ExtractsFilesAndFoldersAndReportsEveryByte)
{
    const std::string big(200000, 'x');
    ASSERT_TRUE(rar4::WriteArchive(package, {{"Data", "", rar4::Entry::Directory},
                                             {"Data\\maps\\one.map", "first map"},
                                             {"big.bin", big},
                                             {"empty.txt", ""}}));
    const Extraction got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.openResult, RAR_OK);
    ASSERT_EQ(got.results.size(), 4u);
    for (const auto &[name, result] : got.results)
        EXPECT_EQ(result, RAR_OK) << name;
    EXPECT_EQ(got.results[1].first, "Data/maps/one.map");
    EXPECT_EQ(ReadAll(dest / "Data/maps/one.map"), "first map");
    EXPECT_EQ(ReadAll(dest / "big.bin"), big);
    EXPECT_TRUE(fs::is_regular_file(dest / "empty.txt"));
    EXPECT_EQ(got.callbackBytes, big.size() + 9);
}

TEST_F(Unrar, CallbackStopReturnsNonZero)
{
    ASSERT_TRUE(rar4::WriteArchive(package, {{"a.bin", std::string(300000, 'a')}}));
    const Extraction got = ExtractAll(package, dest.string(), [](const uint8_t *, size_t) { return 0; });
    ASSERT_EQ(got.results.size(), 1u);
    EXPECT_NE(got.results[0].second, RAR_OK);
}

TEST_F(Unrar, DamagedPackagesFail)
{
    ASSERT_TRUE(rar4::WriteArchive(package, {{"a.txt", "hello world"}, {"b.txt", "bad", rar4::Entry::File, true}}));
    Extraction got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 2u);
    EXPECT_EQ(got.results[0].second, RAR_OK);
    EXPECT_NE(got.results[1].second, RAR_OK) << "bad CRC";

    const std::string data(5000, 'd');
    const size_t full = rar4::Archive({{"a.bin", data}}).size();
    ASSERT_TRUE(rar4::WriteArchive(package, {{"a.bin", data}}, full - 2000));
    got = ExtractAll(package, dest.string());
    ASSERT_FALSE(got.results.empty());
    EXPECT_NE(got.results.back().second, RAR_OK) << "truncated";

    std::ofstream(package, std::ios::trunc) << "not an archive";
    EXPECT_EQ(ExtractAll(package, dest.string()).results.size(), 0u);
    EXPECT_EQ(ExtractAll((fs::path(dir.Path()) / "missing.rar").string(), dest.string()).results.size(), 0u);
}

// Entries longer than the reader's blocks: every block counts for the CRC and reaches the callback,
// and one flipped byte anywhere is refused.
TEST_F(Unrar, LargeEntriesAreCheckedOverEveryBlock)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_TRUE(rar4::WriteArchive(package, {{"one.bin", data}, {"two.bin", data.substr(1000)}}));
    Extraction got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 2u);
    EXPECT_EQ(got.results[0].second, RAR_OK);
    EXPECT_EQ(got.results[1].second, RAR_OK);
    EXPECT_EQ(ReadAll(dest / "one.bin"), data);
    EXPECT_EQ(ReadAll(dest / "two.bin"), data.substr(1000));
    EXPECT_EQ(got.callbackBytes, 2 * data.size() - 1000);

    // The stored CRC is right; a byte of the data near the entry's end is changed in the package.
    std::string bytes = rar4::Archive({{"one.bin", data}});
    bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x40);
    std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
    fs::create_directory(dest / "again");
    got = ExtractAll(package, (dest / "again").string());
    ASSERT_EQ(got.results.size(), 1u);
    EXPECT_EQ(got.results[0].second, RAR_BAD_DATA);

    ASSERT_TRUE(rar4::WriteArchive(package, {{"bad.bin", data, rar4::Entry::File, true}}));
    got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 1u);
    EXPECT_EQ(got.results[0].second, RAR_BAD_DATA);

    // The package ends in the entry's second megabyte.
    ASSERT_TRUE(rar4::WriteArchive(package, {{"cut.bin", data}}, 3 * 1024 * 1024 / 2));
    got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 1u);
    EXPECT_EQ(got.results[0].second, RAR_BAD_DATA);
    EXPECT_FALSE(fs::exists(dest / "cut.bin") && fs::file_size(dest / "cut.bin") == data.size());
}

struct HostileCase {
    const char *what;
    rar4::Entry entry;
};

TEST_F(Unrar, RefusesEntriesThatLeaveTheDestination)
{
    const fs::path sentinel = fs::path(dir.Path()) / "sentinel.txt";
    const HostileCase cases[] = {
        {"dot-dot", {"..\\sentinel.txt", "evil"}},
        {"dot-dot deeper", {"a/../../sentinel.txt", "evil"}},
        {"absolute", {sentinel.string(), "evil"}},
        {"drive letter", {"C:\\sentinel.txt", "evil"}},
        {"link outside", {"out", "../", rar4::Entry::Symlink}},
        {"absolute link", {"abs", dir.Path(), rar4::Entry::Symlink}},
        {"line feed", {"x\nsentinel.txt", "evil"}},
        {"carriage return", {"sentinel.txt\r", "evil"}},
        {"other control character", {"a\x1b[2Jb", "evil"}},
        {"control character in a link", {"lf", "a\nb", rar4::Entry::Symlink}},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(sentinel, std::ios::trunc) << "keep";
        ASSERT_TRUE(rar4::WriteArchive(package, {c.entry, {"out/sentinel.txt", "evil"}}));
        const Extraction got = ExtractAll(package, dest.string());
        ASSERT_FALSE(got.results.empty());
        EXPECT_EQ(got.results[0].second, RAR_REFUSED);
        EXPECT_EQ(ReadAll(sentinel), "keep");
        EXPECT_TRUE(fs::is_empty(dest));
    }
}

// A link at an entry's own name is in the table of what takes a name, below.
TEST_F(Unrar, NeverWritesThroughALinkAlreadyOnTheDisk)
{
    const fs::path outside = fs::path(dir.Path()) / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "file.txt") << "keep";
    fs::create_directory_symlink(outside, dest / "linked");
    ASSERT_TRUE(rar4::WriteArchive(package, {{"linked/file.txt", "evil"}}));
    EXPECT_EQ(ExtractAll(package, dest.string()).results.at(0).second, RAR_REFUSED);
    EXPECT_EQ(ReadAll(outside / "file.txt"), "keep");
}

// The kind and identity of what stands at `path`: itself, not what a link there leads to.
std::string WhatStands(const fs::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 ? "nothing" : std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
}

struct TakenCase {
    const char *what;
    bool folderEntry; // the package's entry at that name is a folder, else a file
    // Makes it at `at`; errno's value where it could not.
    std::function<int(const fs::path &at, const fs::path &outside)> make;
};

void PrintTo(const TakenCase &c, std::ostream *os) { *os << c.what; }

int Made(int result) { return result == 0 ? 0 : errno; }

// What reaches the things at some names while it lives: bytes written into one, one opened for
// writing, a name made in a folder. The kernel tells it of each of them, whoever reaches them; the
// count of all the process writes would take in whatever else writes meanwhile (a sanitizer's
// runtime does). A link is watched as itself, never what it leads to.
class Reached {
public:
    explicit Reached(const std::vector<fs::path> &things) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const fs::path &thing : things)
            m_watched.emplace(::inotify_add_watch(m_fd, thing.c_str(),
                                                  IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DONT_FOLLOW),
                              thing);
    }
    ~Reached() { ::close(m_fd); }
    Reached(const Reached &) = delete;
    Reached &operator=(const Reached &) = delete;

    bool Watching() const { return m_fd >= 0 && !m_watched.contains(-1); }
    // What reached them since they were watched, a line each; empty when nothing did.
    std::string Said()
    {
        std::string said;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (const char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                const std::string thing = m_watched.contains(event->wd) ? m_watched.at(event->wd).string() : "?";
                if (event->mask & IN_MODIFY)
                    said += thing + " written\n";
                if (event->mask & IN_CLOSE_WRITE)
                    said += thing + " opened for writing\n";
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    said += thing + " got " + (event->len > 0 ? event->name : "?") + "\n";
                at += sizeof(inotify_event) + event->len;
            }
        }
        return said;
    }

private:
    int m_fd;
    std::map<int, fs::path> m_watched;
};

// What stands at an entry's own name and is not of the entry's kind (the user's pipe, socket,
// device, link or folder where a file goes; a file, pipe or link where a folder goes) is never
// opened for writing, followed or replaced, and nothing waits on it: the entry is refused at once,
// the thing stays as it was, and the extraction writes nothing at all. Each extraction runs in a
// process of its own, waited for no longer than a generous deadline.
class NameTaken : public Unrar, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(NameTaken, TheEntryIsRefusedAndTheThingStaysAsItWas)
{
    const TakenCase &c = GetParam();
    const fs::path outside = fs::path(dir.Path()) / "outside";
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "file.txt") << "keep";
    fs::create_directory(dest / "Data");
    const fs::path at = c.folderEntry ? dest / "Data/Maps" : dest / "Data/core.dat";
    if (const int error = c.make(at, outside); error != 0) {
        if (error == EPERM)
            GTEST_SKIP() << "a device node needs the right to make one (CI runs as root)";
        FAIL() << std::strerror(error);
    }
    const std::string before = WhatStands(at);
    // The thing itself, and what a link there leads to.
    Reached reached({at, outside / "file.txt", outside / "folder"});
    ASSERT_TRUE(reached.Watching());
    ASSERT_TRUE(rar4::WriteArchive(package, {{"Data", "", rar4::Entry::Directory},
                                             {"Data\\Maps", "", rar4::Entry::Directory},
                                             {"Data\\core.dat", std::string(70000, 'n')},
                                             {"Data\\Maps\\one.map", "map"}}));

    const std::optional<std::string> said = testsupport::InChildWithin([&] {
        std::string text;
        for (const auto &[name, result] : ExtractAll(package, dest.string()).results)
            text += name + " " + std::to_string(result) + "\n";
        return text;
    });
    ASSERT_TRUE(said.has_value()) << "the extraction waited for ever";
    const std::string taken = c.folderEntry ? "Data/Maps" : "Data/core.dat";
    const std::string earlier = c.folderEntry ? "Data 0\n" : "Data 0\nData/Maps 0\n";
    EXPECT_EQ(*said, earlier + taken + " " + std::to_string(RAR_NAME_TAKEN) + "\n");
    EXPECT_EQ(reached.Said(), "");
    EXPECT_EQ(WhatStands(at), before);
    EXPECT_EQ(WhatStands(dest / "Data/nowhere"), "nothing") << "made through a link to nothing";
    EXPECT_EQ(ReadAll(outside / "file.txt"), "keep");
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
}

const TakenCase kTakenCases[] = {
    {"APipe", false, [](const fs::path &at, const fs::path &) { return Made(::mkfifo(at.c_str(), 0644)); }},
    {"ASocket", false, [](const fs::path &at, const fs::path &) { return Made(::mknod(at.c_str(), S_IFSOCK | 0644, 0)); }},
    // /dev/null's numbers: what is written into it is gone, so only the count of bytes written tells.
    {"ACharacterDevice", false,
     [](const fs::path &at, const fs::path &) { return Made(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3))); }},
    {"ALinkToAFile", false,
     [](const fs::path &at, const fs::path &outside) { return Made(::symlink((outside / "file.txt").c_str(), at.c_str())); }},
    {"ALinkToNothing", false, [](const fs::path &at, const fs::path &) { return Made(::symlink("nowhere", at.c_str())); }},
    {"AFolder", false, [](const fs::path &at, const fs::path &) { return Made(::mkdir(at.c_str(), 0755)); }},
    {"APipeWhereAFolderGoes", true, [](const fs::path &at, const fs::path &) { return Made(::mkfifo(at.c_str(), 0644)); }},
    {"AFileWhereAFolderGoes", true,
     [](const fs::path &at, const fs::path &) {
         std::ofstream(at) << "mine";
         return 0;
     }},
    {"ALinkWhereAFolderGoes", true,
     [](const fs::path &at, const fs::path &outside) { return Made(::symlink((outside / "folder").c_str(), at.c_str())); }},
};

INSTANTIATE_TEST_SUITE_P(Unrar, NameTaken, ::testing::ValuesIn(kTakenCases),
                         [](const ::testing::TestParamInfo<TakenCase> &info) { return info.param.what; });

// A package that is not a regular file is not read: a pipe at its name never holds the open.
TEST_F(Unrar, APackageThatIsNoRegularFileIsNotOpened)
{
    ASSERT_EQ(::mkfifo(package.c_str(), 0644), 0);
    const std::optional<std::string> said = testsupport::InChildWithin([&] {
        const Extraction got = ExtractAll(package, dest.string());
        return std::to_string(got.openResult) + " " + std::to_string(got.results.size());
    });
    ASSERT_TRUE(said.has_value()) << "the open waited for ever";
    EXPECT_EQ(*said, std::to_string(RAR_BAD_ARCHIVE) + " 0");
}

TEST_F(Unrar, KeepsLinksThatStayInside)
{
    ASSERT_TRUE(rar4::WriteArchive(package, {{"Data/real.txt", "real"}, {"Data/alias.txt", "real.txt", rar4::Entry::Symlink}}));
    const Extraction got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 2u);
    EXPECT_EQ(got.results[1].second, RAR_OK);
    EXPECT_EQ(ReadAll(dest / "Data/alias.txt"), "real");
}

// Each link is harmless alone; followed through the ones placed before it, the last leaves.
TEST_F(Unrar, LinkChainsThroughPlacedLinksAreRefused)
{
    struct Case {
        const char *what;
        std::vector<rar4::Entry> entries; // all but the last are placed
    };
    const Case cases[] = {
        {"parent through a link", {{"d/c", "..", rar4::Entry::Symlink}, {"l", "d/c/..", rar4::Entry::Symlink}}},
        {"two levels up",
         {{"d/e/f", "", rar4::Entry::Directory},
          {"d/e/up", "../..", rar4::Entry::Symlink},
          {"x", "d/e/up/../..", rar4::Entry::Symlink}}},
        {"chain of links", {{"a/b", "..", rar4::Entry::Symlink}, {"c", "a/b", rar4::Entry::Symlink}, {"e", "c/..", rar4::Entry::Symlink}}},
        {"up after a part not there yet", {{"l", "later/../..", rar4::Entry::Symlink}}},
        {"loop", {{"p", "q", rar4::Entry::Symlink}, {"q", "p", rar4::Entry::Symlink}, {"r", "p/..", rar4::Entry::Symlink}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dest);
        fs::create_directory(dest);
        ASSERT_TRUE(rar4::WriteArchive(package, c.entries));
        const Extraction got = ExtractAll(package, dest.string());
        ASSERT_EQ(got.results.size(), c.entries.size());
        for (size_t i = 0; i + 1 < got.results.size(); ++i)
            EXPECT_EQ(got.results[i].second, RAR_OK) << got.results[i].first;
        EXPECT_EQ(got.results.back().second, RAR_REFUSED);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest / c.entries.back().name)));
    }
}

TEST_F(Unrar, LinkChainsThatStayInsideAreKept)
{
    ASSERT_TRUE(rar4::WriteArchive(package, {{"d/real/file.txt", "real"},
                                             {"d/alias", "real", rar4::Entry::Symlink},
                                             {"top", "d/alias/file.txt", rar4::Entry::Symlink},
                                             {"ahead", "notyet/deeper", rar4::Entry::Symlink},
                                             {"d/c", "..", rar4::Entry::Symlink},
                                             {"again", "d/c/d/alias/../real", rar4::Entry::Symlink}}));
    const Extraction got = ExtractAll(package, dest.string());
    for (const auto &[name, result] : got.results)
        EXPECT_EQ(result, RAR_OK) << name;
    EXPECT_EQ(ReadAll(dest / "top"), "real");
    EXPECT_EQ(ReadAll(dest / "again/file.txt"), "real");
}

} // namespace
} // namespace unrar
