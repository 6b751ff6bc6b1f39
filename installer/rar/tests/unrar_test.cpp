#include "rar/unrar.h"
#include "rar4writer.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

Extraction ExtractAll(const std::string &package, const std::string &dest, ProcessDataProc proc = {})
{
    Extraction out;
    OpenArchiveData open{package};
    Archive *archive = RAROpenArchive(open);
    out.openResult = open.openResult;
    if (archive == nullptr)
        return out;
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

TEST_F(Unrar, NeverWritesThroughALinkAlreadyOnTheDisk)
{
    const fs::path outside = fs::path(dir.Path()) / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "file.txt") << "keep";
    fs::create_directory_symlink(outside, dest / "linked");
    fs::create_symlink(outside / "file.txt", dest / "file.txt");
    ASSERT_TRUE(rar4::WriteArchive(package, {{"linked/file.txt", "evil"}}));
    EXPECT_EQ(ExtractAll(package, dest.string()).results.at(0).second, RAR_REFUSED);
    ASSERT_TRUE(rar4::WriteArchive(package, {{"file.txt", "evil"}}));
    EXPECT_EQ(ExtractAll(package, dest.string()).results.at(0).second, RAR_REFUSED);
    EXPECT_EQ(ReadAll(outside / "file.txt"), "keep");
}

TEST_F(Unrar, KeepsLinksThatStayInside)
{
    ASSERT_TRUE(rar4::WriteArchive(package, {{"Data/real.txt", "real"}, {"Data/alias.txt", "real.txt", rar4::Entry::Symlink}}));
    const Extraction got = ExtractAll(package, dest.string());
    ASSERT_EQ(got.results.size(), 2u);
    EXPECT_EQ(got.results[1].second, RAR_OK);
    EXPECT_EQ(ReadAll(dest / "Data/alias.txt"), "real");
}

TEST(UnrarNames, SafeNamesAndTargets)
{
    EXPECT_TRUE(IsSafeEntryName("a/b.txt"));
    EXPECT_TRUE(IsSafeEntryName("a..b"));
    EXPECT_FALSE(IsSafeEntryName(""));
    EXPECT_FALSE(IsSafeEntryName("\\a"));
    EXPECT_FALSE(IsSafeEntryName("d:a"));
    EXPECT_TRUE(IsSafeLinkTarget("a/b/link", "../c"));
    EXPECT_FALSE(IsSafeLinkTarget("a/link", "../../c"));
    EXPECT_FALSE(IsSafeLinkTarget("link", "./../c"));
}

} // namespace
} // namespace unrar
