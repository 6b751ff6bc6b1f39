#include "kstData/store.h"

#include "general_p.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "com/error.h"
#include "testsupport/errorof.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kHeaderOpening = "<?xml-stylesheet type=\"text/xsl\" href=\"";

std::string Header(const std::string &reference) { return kHeaderOpening + reference + "\"?>"; }

std::shared_ptr<codec::KeySource> KeyOf(uint8_t fill)
{
    codec::Key key{};
    key.fill(fill);
    return std::make_shared<codec::FixedKeySource>(key);
}

struct Flags {
    bool compress;
    bool encrypt;
};
constexpr Flags kEveryFlagCombination[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// What the file on disk holds for a stored text, undone by hand in the order the format fixes.
std::string Unpack(std::string bytes, Flags flags, const std::shared_ptr<codec::KeySource> &keys)
{
    if (flags.encrypt)
        bytes = codec::Encryptor(keys).Decrypt(bytes);
    if (flags.compress)
        bytes = codec::Compressor().Decompress(bytes);
    return bytes;
}

using testsupport::ErrorOf;
using testsupport::TempDir;

// A fresh folder per test for the data files.
class StoreTest : public ::testing::Test {
protected:
    std::unique_ptr<kstData::Store> MakeStore(Flags flags, const std::string &root = "kst_gamedata", uint8_t key = 1)
    {
        auto store = std::make_unique<kstData::Store>(KeyOf(key));
        store->SetXMLRoot(root);
        store->SetCompress(flags.compress);
        store->SetEncrypt(flags.encrypt);
        return store;
    }
    std::string PathOf(const std::string &name) const { return m_folder / name; }
    size_t EntryCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_folder.Path()), {}));
    }

    TempDir m_folder{"kstData"};
};

} // namespace

TEST_F(StoreTest, EmptyDataFileTouchesNothing)
{
    kstData::Store store(KeyOf(1));
    EXPECT_EQ(store.ReadData(), "");
    EXPECT_FALSE(store.WriteData("<a/>"));
    EXPECT_TRUE(store.DeleteDataFile());
    store.SetXSLTFile("view.xslt");
    store.SetDataFile("");
    EXPECT_EQ(store.XSLTFile(), "");
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(StoreTest, MissingFileIsCreatedAsBareRootBehindTheHeader)
{
    for (const Flags flags : kEveryFlagCombination) {
        for (const std::string reference : {"", "/opt/kestrune/Data/MyGames.xslt"}) {
            SCOPED_TRACE(testing::Message() << flags.compress << flags.encrypt << " " << reference);
            const std::string path = PathOf("gamedata.xml");
            std::filesystem::remove(path);
            auto store = MakeStore(flags);
            store->SetXSLTFile(reference); // no file yet: only remembered
            store->SetDataFile(path);

            const std::string expected = (reference.empty() ? "" : Header(reference)) + "<kst_gamedata/>";
            EXPECT_EQ(Unpack(TempDir::ReadFile(path), flags, KeyOf(1)), expected);
            EXPECT_EQ(store->ReadData(), expected);
            EXPECT_EQ(store->XSLTFile(), reference);
            if (!flags.compress && !flags.encrypt && reference.empty()) {
                EXPECT_EQ(TempDir::ReadFile(path).size(), 15u);
            }
        }
    }
}

TEST_F(StoreTest, EveryFlagCombinationRoundTripsHeaderAndBody)
{
    const std::string body = "<kst_gamedata created=\"2026-12-12 18:00:00\"><c c_name=\"pc\">\xc3\xa9</c></kst_gamedata>";
    for (const Flags flags : kEveryFlagCombination) {
        SCOPED_TRACE(testing::Message() << flags.compress << flags.encrypt);
        const std::string path = PathOf("data.ks");
        std::filesystem::remove(path);
        auto writer = MakeStore(flags);
        writer->SetDataFile(path);
        writer->SetXSLTFile("/data/MyGames.xslt");
        ASSERT_TRUE(writer->WriteData(Header("/elsewhere/Old.xslt") + body));

        const std::string stored = Header("/data/MyGames.xslt") + body;
        EXPECT_EQ(Unpack(TempDir::ReadFile(path), flags, KeyOf(1)), stored);
        if (flags.compress || flags.encrypt) {
            EXPECT_EQ(TempDir::ReadFile(path).find("kst_gamedata"), std::string::npos);
        }

        auto reader = MakeStore(flags);
        reader->SetDataFile(path);
        EXPECT_EQ(reader->XSLTFile(), "/data/MyGames.xslt");
        EXPECT_EQ(reader->ReadData(), stored);
    }
}

TEST_F(StoreTest, WriteDataReplacesOnlyALeadingHeader)
{
    struct Case {
        const char *reference;
        std::string given;
        std::string stored;
    };
    const Case cases[] = {
        {"v.xslt", Header("other.xslt") + "<a/>", Header("v.xslt") + "<a/>"},
        {"v.xslt", "<?xml version=\"1.0\"?><a/>", Header("v.xslt") + "<a/>"},
        {"", "<?xml version=\"1.0\"?><a/>", "<a/>"},
        {"", Header("other.xslt") + "<a/>", "<a/>"},
        {"v.xslt", "<a b=\"1\"/>", Header("v.xslt") + "<a b=\"1\"/>"},
        {"", "<?xml version='1.0'?><a/>", "<?xml version='1.0'?><a/>"},
        // An end mark further on is no header: searching the whole text for it would cut the body.
        {"v.xslt", "<a><!-- \"?> --></a>", Header("v.xslt") + "<a><!-- \"?> --></a>"},
        {"", "<a><?pi x=\"1\"?></a>", "<a><?pi x=\"1\"?></a>"},
    };
    const std::string path = PathOf("gamedata.xml");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        auto store = MakeStore({});
        store->SetDataFile(path);
        store->SetXSLTFile(c.reference);
        ASSERT_TRUE(store->WriteData(c.given));
        EXPECT_EQ(TempDir::ReadFile(path), c.stored);
    }
}

TEST_F(StoreTest, SettingTheStyleSheetRewritesOnlyTheHeader)
{
    const std::string path = PathOf("driverdata.xml");
    TempDir::WriteFile(path, Header("old.xslt") + "<kst_driverdata><a a_id=\"1\"/></kst_driverdata>");
    auto store = MakeStore({}, "kst_driverdata");
    store->SetDataFile(path);
    EXPECT_EQ(store->XSLTFile(), "old.xslt");

    store->SetXSLTFile("/data/VMCDrivers.xslt");
    EXPECT_EQ(TempDir::ReadFile(path), Header("/data/VMCDrivers.xslt") + "<kst_driverdata><a a_id=\"1\"/></kst_driverdata>");
    store->SetXSLTFile("");
    EXPECT_EQ(TempDir::ReadFile(path), "<kst_driverdata><a a_id=\"1\"/></kst_driverdata>");

    // A quote would end the header early and leave a file whose view cannot be found again.
    const com::Error e = ErrorOf([&] { store->SetXSLTFile("/data/My\"Games.xslt"); });
    EXPECT_EQ(e.Source(), "Kestrune Client Interface.Store.XSLTFile (Let)");
    EXPECT_EQ(TempDir::ReadFile(path), "<kst_driverdata><a a_id=\"1\"/></kst_driverdata>");
}

TEST_F(StoreTest, AHeaderThatIsNoStyleSheetGivesNoReference)
{
    const std::string path = PathOf("gamedata.xml");
    for (const std::string text : {"<?xml version=\"1.0\"?><kst_gamedata/>", "<kst_gamedata/>",
                                   "<?xml-stylesheet type=\"text/css\" href=\"a.css\"?><kst_gamedata/>"}) {
        SCOPED_TRACE(text);
        TempDir::WriteFile(path, text);
        auto store = MakeStore({});
        store->SetXSLTFile("before.xslt");
        store->SetDataFile(path);
        EXPECT_EQ(store->XSLTFile(), "");
        EXPECT_EQ(TempDir::ReadFile(path), text); // reading the header back writes nothing
    }
}

TEST_F(StoreTest, ReadOnlyFilesAreReplacedAndDeleted)
{
    const std::string path = PathOf("gamedata.xml");
    TempDir::WriteFile(path, "<old/>");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto store = MakeStore({});
    store->SetDataFile(path);
    ASSERT_TRUE(store->WriteData("<new/>"));
    EXPECT_EQ(TempDir::ReadFile(path), "<new/>");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(store->DeleteDataFile());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(store->DeleteDataFile());
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(StoreTest, FailuresCarryTheSourceOfTheCalledMember)
{
    auto store = MakeStore({});
    const std::string path = PathOf("no-such-folder/gamedata.xml");
    const com::Error e = ErrorOf([&] { store->SetDataFile(path); });
    EXPECT_EQ(e.Source(), "Kestrune Client Interface.Store.DataFile (Let)");
    EXPECT_EQ(static_cast<uint32_t>(e.Number()), 0x80070002u);
    EXPECT_EQ(store->DataFile(), path);

    const com::Error w = ErrorOf([&] { store->WriteData("<a/>"); });
    EXPECT_EQ(w.Source(), "Kestrune Client Interface.Store.WriteData");
}

// A damaged data file must give a clear error and stay on disk exactly as it was, so nothing is
// lost and it can still be examined or fetched again.
TEST_F(StoreTest, DamagedFilesFailClearlyAndStayUntouched)
{
    const std::string body = "<kst_applicationdata created=\"2026-12-01 10:00:00\">" + std::string(2000, 'x')
                             + "</kst_applicationdata>";
    auto writeWith = [&](Flags flags) {
        const std::string path = PathOf("appdata.ks");
        std::filesystem::remove(path);
        auto store = MakeStore(flags, "kst_applicationdata");
        store->SetDataFile(path);
        store->WriteData(body);
        return TempDir::ReadFile(path);
    };
    const std::string sealed = writeWith({true, true});
    const std::string packed = writeWith({true, false});
    std::string flipped = sealed;
    flipped[sealed.size() / 2] ^= 0x20;
    std::string corruptPacked = packed;
    corruptPacked[packed.size() / 2] ^= 0x20;

    struct Case {
        const char *what;
        std::string bytes;
        Flags flags;
        uint8_t key;
        const char *says;
    };
    const Case cases[] = {
        {"cut short", sealed.substr(0, sealed.size() - 10), {true, true}, 1, "another key"},
        {"changed byte", flipped, {true, true}, 1, "corrupt"},
        {"wrong key", sealed, {true, true}, 2, "another key"},
        {"plain file, flags on", body, {true, true}, 1, "not encrypted"},
        {"empty file", "", {true, true}, 1, "not encrypted"},
        {"compressed, cut short", packed.substr(0, packed.size() / 2), {true, false}, 1, "cut short"},
        {"compressed, corrupt", corruptPacked, {true, false}, 1, "corrupt"},
    };
    const std::string path = PathOf("appdata.ks");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir::WriteFile(path, c.bytes);
        auto store = MakeStore(c.flags, "kst_applicationdata", c.key);
        store->SetXSLTFile("keep.xslt");

        const com::Error set = ErrorOf([&] { store->SetDataFile(path); });
        EXPECT_EQ(set.Source(), "Kestrune Client Interface.Store.DataFile (Let)");
        EXPECT_EQ(store->XSLTFile(), "keep.xslt");
        const com::Error read = ErrorOf([&] { store->ReadData(); });
        EXPECT_EQ(read.Source(), "Kestrune Client Interface.Store.ReadData");
        EXPECT_EQ(read.Number(), codec::InvalidDataError);
        EXPECT_NE(read.Description().find(path), std::string::npos) << read.Description();
        EXPECT_NE(read.Description().find(c.says), std::string::npos) << read.Description();
        ErrorOf([&] { store->SetXSLTFile("other.xslt"); });

        EXPECT_EQ(TempDir::ReadFile(path), c.bytes);
        EXPECT_EQ(EntryCount(), 1u);
    }
}

// What another program or the user put at a data file's name is refused at once, said, and left as
// it is: never waited on (a named pipe waits for a writer), never read through a link, never taken
// for a missing file and written over. Each read runs in a child with a deadline, so that a wait
// fails its row.
class NotPlainAtTheDataFile : public StoreTest, public ::testing::WithParamInterface<testsupport::NotPlain> {};

TEST_P(NotPlainAtTheDataFile, IsRefusedAtOnceAndLeftAsItIs)
{
    const std::string path = PathOf("gamedata.xml");
    if (!testsupport::PlantNotPlain(GetParam(), path, "<kst_gamedata><kept/></kst_gamedata>"))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(GetParam());
    const auto said = testsupport::InChildWithin([&] {
        auto store = MakeStore({});
        std::string seen;
        for (const auto &step : std::vector<std::function<void()>>{[&] { store->SetDataFile(path); },
                                                                    [&] { store->ReadData(); },
                                                                    [&] { store->ReadDataFrom(path, false, false); }}) {
            try {
                step();
                seen += "read;";
            } catch (const com::Error &e) {
                seen += e.Description() + ";";
            }
        }
        return seen;
    });
    const std::string why = GetParam() == testsupport::NotPlain::Link
                                ? "It is a link, and a link is not followed."
                                : "It is not a plain file, but a folder, a named pipe or a device.";
    const std::string refused = "Cannot read " + path + ": " + why + ";";
    EXPECT_EQ(said, refused + refused + refused);
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << "it stays as it was";
}

INSTANTIATE_TEST_SUITE_P(StoreTest, NotPlainAtTheDataFile, ::testing::ValuesIn(testsupport::kNotPlain),
                         [](const auto &info) { return std::string(NotPlainName(info.param)); });

// A downloaded file is read as it was packed, with the store's key, before it takes the data file's
// place; the store's own file is neither read nor made.
TEST_F(StoreTest, ReadDataFromReadsAnotherFileAsItWasPacked)
{
    const std::string body = "<kst_applicationdata created=\"2026-12-01 10:00:00\"><a a_id=\"1\"/></kst_applicationdata>";
    auto store = MakeStore({true, true}, "kst_applicationdata");
    for (const Flags flags : kEveryFlagCombination) {
        SCOPED_TRACE(std::string(flags.compress ? "compressed" : "") + (flags.encrypt ? " encrypted" : ""));
        auto writer = MakeStore(flags, "kst_applicationdata");
        std::filesystem::remove(PathOf("appdata.ks.new"));
        writer->SetDataFile(PathOf("appdata.ks.new"));
        writer->WriteData(body);
        EXPECT_EQ(store->ReadDataFrom(PathOf("appdata.ks.new"), flags.encrypt, flags.compress), body);
    }
    EXPECT_EQ(store->DataFile(), "");
    EXPECT_EQ(EntryCount(), 1u);

    auto otherKey = MakeStore({true, true}, "kst_applicationdata", 2);
    const com::Error wrongKey = ErrorOf([&] { otherKey->ReadDataFrom(PathOf("appdata.ks.new"), true, true); });
    EXPECT_EQ(wrongKey.Source(), "Kestrune Client Interface.Store.ReadDataFrom");
    EXPECT_EQ(wrongKey.Number(), codec::InvalidDataError);
    const com::Error missing = ErrorOf([&] { store->ReadDataFrom(PathOf("none.ks"), true, true); });
    EXPECT_NE(missing.Description().find(PathOf("none.ks")), std::string::npos) << missing.Description();
    EXPECT_EQ(EntryCount(), 1u);
}

// A file taken as the data file is kept in the form the store reads: the text packed as its flags
// say, exactly as given (a leading declaration is no style-sheet header to replace), or bytes
// already packed so, as they are.
TEST_F(StoreTest, ReplaceDataKeepsTheTextInTheStoresForm)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kst_applicationdata created=\"x\"/>";
    for (const Flags flags : kEveryFlagCombination) {
        SCOPED_TRACE(std::string(flags.compress ? "compressed" : "") + (flags.encrypt ? " encrypted" : ""));
        const std::string path = PathOf("appdata.ks");
        std::filesystem::remove(path);
        auto store = MakeStore(flags, "kst_applicationdata");
        store->SetDataFile(path);
        ASSERT_TRUE(store->ReplaceData(text));
        EXPECT_EQ(Unpack(TempDir::ReadFile(path), flags, KeyOf(1)), text);
        EXPECT_EQ(store->ReadData(), text);

        const std::string packed = TempDir::ReadFile(path);
        ASSERT_TRUE(store->ReplaceData("not read", packed));
        EXPECT_EQ(TempDir::ReadFile(path), packed);
    }
    kstData::Store none(KeyOf(1));
    EXPECT_FALSE(none.ReplaceData(text));
    EXPECT_EQ(EntryCount(), 1u);
}

// A writer that dies between writing the new file and putting it in place, or whose write fails
// (a full disk), must leave the previous data file whole and loadable.
TEST_F(StoreTest, InterruptedWriteKeepsThePreviousFile)
{
    const Flags flags{true, true};
    const std::string path = PathOf("gamedata.xml");
    auto store = MakeStore(flags);
    store->SetDataFile(path);
    store->SetXSLTFile("/data/MyGames.xslt");
    store->WriteData("<kst_gamedata><a a_id=\"7\"/></kst_gamedata>");
    const std::string before = TempDir::ReadFile(path);

    const std::string next = "<kst_gamedata><a a_id=\"8\"/></kst_gamedata>";
    EXPECT_EXIT(kstData::WriteTextFile(path, next, true, true, KeyOf(1), [] { std::raise(SIGKILL); }),
                testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(TempDir::ReadFile(path), before);

    const com::Error e = ErrorOf([&] {
        kstData::WriteTextFile(path, next, true, true, KeyOf(1),
                               [] { throw com::Error(static_cast<int32_t>(0x80070070u), "", "No space left on device"); });
    });
    EXPECT_EQ(e.Source(), "Kestrune Client Interface.basGeneral.WriteTextFile");
    EXPECT_EQ(e.Description(), "No space left on device");
    EXPECT_EQ(TempDir::ReadFile(path), before);

    auto reader = MakeStore(flags);
    reader->SetDataFile(path);
    EXPECT_EQ(reader->XSLTFile(), "/data/MyGames.xslt");
    EXPECT_EQ(reader->ReadData(), Header("/data/MyGames.xslt") + "<kst_gamedata><a a_id=\"7\"/></kst_gamedata>");
}

// A write that fails for real (cut short, then refused, as on a full disk) is raised to the caller
// of WriteData, and the file it was to replace stays whole.
TEST_F(StoreTest, AWriteThatFailsIsRaisedAndKeepsThePreviousFile)
{
    for (const Flags flags : {Flags{false, false}, Flags{false, true}}) {
        SCOPED_TRACE(flags.encrypt ? "encrypted" : "plain");
        const std::string path = PathOf("gamedata.xml");
        std::filesystem::remove(path);
        auto store = MakeStore(flags);
        store->SetDataFile(path);
        store->WriteData("<kst_gamedata><a a_id=\"7\"/></kst_gamedata>");
        const std::string before = TempDir::ReadFile(path);

        const std::string big = "<kst_gamedata>" + std::string(256 * 1024, 'x') + "</kst_gamedata>";
        const std::string said = testsupport::WithFileSizeLimit(64 * 1024, [&] {
            try {
                store->WriteData(big);
                return std::string("written");
            } catch (const com::Error &e) {
                return e.Source() + ": " + e.Description();
            }
        });
        EXPECT_TRUE(said.starts_with("Kestrune Client Interface.Store.WriteData: Cannot write " + PathOf(".gamedata")))
            << said;
        EXPECT_TRUE(said.ends_with(": File too large")) << said;
        EXPECT_EQ(TempDir::ReadFile(path), before);
        EXPECT_EQ(EntryCount(), 1u) << "a temporary file was left";
    }
}

// Regression: every killed writer left its hidden temporary file, the size of the data, for good.
TEST_F(StoreTest, NextWriteRemovesTheTemporaryFilesOfKilledWriters)
{
    const Flags flags{false, false};
    const std::string path = PathOf("gamedata.xml");
    std::string body = "<kst_gamedata>";
    for (int i = 0; body.size() < (size_t{2} << 20); ++i)
        body += "<a a_id=\"" + std::to_string(i) + "\" a_name=\"Application " + std::to_string(i) + "\"/>";
    body += "</kst_gamedata>";
    MakeStore(flags)->SetDataFile(path);

    // Once where a leftover is certain, then at random points of a writer that writes on and on.
    EXPECT_EXIT(kstData::WriteTextFile(path, body, false, false, KeyOf(1), [] { std::raise(SIGKILL); }),
                testing::KilledBySignal(SIGKILL), "");
    EXPECT_GT(EntryCount(), 1u); // the certain leftover
    std::mt19937 random(13);
    std::uniform_int_distribution<int> microseconds(0, 40000);
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            auto store = MakeStore(flags);
            store->SetDataFile(path);
            for (;;)
                store->WriteData(body);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    }
    // Each write clears earlier leftovers, so how many remain now depends on where the last kill fell.

    auto store = MakeStore(flags);
    store->SetDataFile(path);
    ASSERT_TRUE(store->WriteData(body));
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"gamedata.xml"});
    EXPECT_EQ(store->ReadData(), body);
}

// Regression: a writer of the data file killed before its rename left its temporary file for good
// when no later write came (the application data is written only by an update). The start, which
// sets the file, takes it back, and so does the next write: files of exactly that shape only, never
// a link, a folder, or another file's.
TEST_F(StoreTest, TheStartAndTheNextWriteTakeBackOnlyTheTemporaryFilesOfItsFile)
{
    const std::string path = PathOf("gamedata.xml");
    const std::string victim = PathOf("victim.txt");
    const struct {
        const char *moment;
        bool setBefore; // the store has its file before the leftovers come
        std::function<void(kstData::Store &)> act;
    } moments[] = {
        {"the start", false, [&](kstData::Store &store) { store.SetDataFile(path); }},
        {"the next write", true, [&](kstData::Store &store) { store.WriteData("<kst_gamedata/>"); }},
    };
    for (const auto &m : moments) {
        SCOPED_TRACE(m.moment);
        // The file is there: the start reads it, and writes nothing.
        TempDir::WriteFile(path, "<kst_gamedata/>");
        auto store = MakeStore({false, false});
        if (m.setBefore)
            store->SetDataFile(path);
        TempDir::WriteFile(victim, "the user's");
        TempDir::WriteFile(PathOf(".gamedata.xml.tmp.0123456789ab"), std::string(5000, 'k'));
        TempDir::WriteFile(PathOf(".gamedata.xml.tmp.abcdef012345"), "");
        TempDir::WriteFile(PathOf(".gamedata.xml.tmp.0123456789ab.mine"), "the user's");
        TempDir::WriteFile(PathOf(".gamedata.xml.tmp.x"), "the user's");
        TempDir::WriteFile(PathOf(".driverdata.xml.tmp.0123456789ab"), "another writer's");
        std::filesystem::create_directory(PathOf(".gamedata.xml.tmp.ba9876543210"));
        std::filesystem::create_symlink(victim, PathOf(".gamedata.xml.tmp.cdcdcdcdcdcd"));

        m.act(*store);

        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"gamedata.xml", "victim.txt", ".gamedata.xml.tmp.0123456789ab.mine",
                                                ".gamedata.xml.tmp.x", ".driverdata.xml.tmp.0123456789ab",
                                                ".gamedata.xml.tmp.ba9876543210", ".gamedata.xml.tmp.cdcdcdcdcdcd"}));
        EXPECT_EQ(TempDir::ReadFile(victim), "the user's");
        std::filesystem::remove(PathOf(".gamedata.xml.tmp.ba9876543210"));
        std::filesystem::remove(PathOf(".gamedata.xml.tmp.cdcdcdcdcdcd"));
    }
}
