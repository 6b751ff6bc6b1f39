// Getting the latest data against the test server: the header's date against the local data's,
// the download into the application data file, and what a failed one leaves.
#include "runfixture.h"

#include "main/screens.h"

#include "services/applicationdata.h"
#include "services/basdata.h"

#include "kstData/store.h"
#include "testsupport/encoded.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/smalldisk.h"

#include <gmock/gmock.h>

#include <ctime>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Kestrune::test {
namespace {

namespace fs = std::filesystem;

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class LatestData : public RunFixture {
protected:
    std::string AppDataFile() { return session.client->Data().AppDataStore().DataFile(); }
    std::string DataFolder() { return fs::path(AppDataFile()).parent_path().string(); }
    // Where the download keeps what it has received so far.
    std::string PartialFile() { return DataFolder() + "/qvx_tmp_appdata.ks.tmp.new"; }
    // The `created` of the data file as the next start reads it: its store made as the start
    // makes it, encrypted and compressed.
    std::string CreatedAtTheNextStart()
    {
        kstData::Store start;
        start.SetXMLRoot("kst_applicationdata");
        start.SetEncrypt(true);
        start.SetCompress(true);
        try {
            start.SetDataFile(AppDataFile());
            xml::Document data;
            if (!data.LoadXml(start.ReadData()))
                return "not a document: " + data.ParseError();
            return RootAttribute(data, "created").value_or("no date");
        } catch (const com::Error &e) {
            return "unreadable: " + e.Description();
        }
    }
    // The application names as the next start reads them from the data file.
    std::string NamesAtTheNextStart()
    {
        kstData::Store start;
        start.SetXMLRoot("kst_applicationdata");
        start.SetEncrypt(true);
        start.SetCompress(true);
        start.SetDataFile(AppDataFile());
        xml::Document data;
        if (!data.LoadKeepingText(start.ReadData()))
            return "not a document: " + data.ParseError();
        std::string names;
        for (const xml::Node &a : data.SelectNodes("//a"))
            names += a.GetAttribute("a_name").value_or("?") + ";";
        return names;
    }
    // The server's sample data, with a name beyond ASCII.
    static std::string GoodData()
    {
        std::string text = testserver::TestServer::SampleApplicationData();
        const size_t at = text.find("Harbour Siege");
        return at == std::string::npos ? text : text.replace(at, 13, "Harbour Si\xC3\xA8ge");
    }
    // The good data with a Tamil name, which TSCII writes in a byte where UTF-8 takes twelve.
    static std::string TamilData()
    {
        std::string text = testserver::TestServer::SampleApplicationData();
        const size_t at = text.find("Harbour Siege");
        return at == std::string::npos
                   ? text
                   : text.replace(at, 13, "\xE0\xAE\xB8\xE0\xAF\x8D\xE0\xAE\xB0\xE0\xAF\x80 Siege");
    }
    // The names of the good data, or of `text`.
    static std::string Names(const std::string &text = GoodData())
    {
        xml::Document data;
        data.LoadXml(text);
        std::string names;
        for (const xml::Node &a : data.SelectNodes("//a"))
            names += a.GetAttribute("a_name").value_or("?") + ";";
        return names;
    }
    size_t Downloads()
    {
        size_t count = 0;
        for (const auto &request : session.server->Requests())
            count += request.path == "/data/appdata.ks";
        return count;
    }
};

TEST_F(LatestData, NewerDataIsDownloadedAndReloaded)
{
    // A game is stored: its patches are refreshed after the download.
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    session.client->Data().GameDataStore().WriteData(
        testsupport::TempDir::ReadFile(session.client->Data().GameDataStore().DataFile()));
    shell.DisplayGraphics(ScreenGamesView);

    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate);
    EXPECT_EQ(Downloads(), 1u);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    const xml::Node root = session.client->Data().AppDataDOM().DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.SelectNodes("//a").size(), 4u) << "the server's sample data replaced ours";
    EXPECT_EQ(view.captions["lblGetLatest"],
              "Data for 4 application versions found in database\r\nLatest application version data downloaded"
              "\r\n\r\n2 patches found for installed applications\r\nLatest patch data downloaded\r\n\r\nUpdate complete");
    EXPECT_THAT(view.captionLog["lblGetLatest"], ::testing::Contains("Checking " + session.server->Domain() + " for new data..."));
    EXPECT_FALSE(view.IsVisible("prgGetLatest"));
    EXPECT_GT(view.maxima["prgGetLatest"], 1);
    EXPECT_EQ(view.values["prgGetLatest"], 0);
    EXPECT_FALSE(view.outOfRange);
    EXPECT_NE(session.client->Settings().AutoLastCheck(), "n/a");
    EXPECT_THAT(host.kit.errors, IsEmpty());
}

// Regression: new data that read as such but could not be written over the data file was said to
// be data that "could not be read".
TEST_F(LatestData, NewDataThatCannotBeSavedIsSaidSoAndTheDataInUseStays)
{
    // What stands at the data file's name cannot be replaced by a file.
    const std::string file = AppDataFile();
    fs::rename(file, file + ".kept");
    fs::create_directory(file);
    testsupport::TempDir::WriteFile(file + "/the user's.txt", "the user's");

    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Downloads(), 1u);
    const std::string &status = view.captions["lblGetLatest"];
    EXPECT_THAT(status, ::testing::StartsWith("The new data could not be saved\r\n\r\nCannot replace " + file));
    EXPECT_THAT(status, ::testing::EndsWith("The data you have is kept: please try again later"));
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-01-01 00:00:00");
    EXPECT_EQ(Read(file + "/the user's.txt"), "the user's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(session.client->Data().DownloadedApplicationData())));
}

// The patch refresh of hundreds of installations lets the window's messages run between its
// requests, and stores the same data as without.
TEST_F(LatestData, ThePatchRefreshTurnsTheLoopBetweenItsRequests)
{
    session.client->Data().GameDataStore().WriteData(ManyGames(25));
    const std::vector<size_t> &turns = PatchRequestsAtEachTurn();
    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("\r\n\r\n25 patches found for installed applications\r\n"));
    EXPECT_THAT(turns, ::testing::IsSupersetOf({size_t{1}, size_t{2}})) << "25 games are asked for in three requests";
    const xml::Document games = GameData();
    EXPECT_EQ(games.SelectNodes("//d/a").size(), 25u);
    EXPECT_EQ(games.SelectNodes("//d/a/u").size(), 25u);
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(LatestData, TheSameDateDoesNothing)
{
    session.client->Data().AppDataStore().WriteData(FixtureApplicationData("2026-03-01 10:00:00"));
    session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
    const std::string before = Read(AppDataFile());
    session.client->Settings().SetAutoLastCheck("n/a");

    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(view.captions["lblGetLatest"], "There is no new data to download\r\n\r\nUpdate complete");
    EXPECT_NE(session.client->Settings().AutoLastCheck(), "n/a") << "the check is recorded";
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate);
}

// The dates are compared to the second: data made half a minute after ours is new, even within the
// same minute.
TEST_F(LatestData, DatesAreComparedToTheSecond)
{
    const struct {
        const char *local;
        const char *server;
        bool fresh;
    } cases[] = {
        {"2026-03-01 10:00:00", "2026-03-01 10:00:30", true},
        {"2026-03-01 10:00:30", "2026-03-01 10:00:30", false},
        {"2026-03-01 10:00:31", "2026-03-01 10:00:30", false},
        {"2026-03-01 10:00:59", "2026-03-01 10:01:00", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.local) + " against the server's " + c.server);
        session.client->Data().AppDataStore().WriteData(FixtureApplicationData(c.local));
        session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
        session.server->SetReplyBody(std::string("<kst_connect><kst_getapplicationdata ignore_data=\"1\" created=\"") +
                                     c.server + "\" url=\"/data/appdata.ks\" encrypted=\"1\" compressed=\"1\"/>"
                                     "</kst_connect>");
        const size_t before = Downloads();
        EXPECT_EQ(shell.Update().GetLatestData(true, false), c.fresh);
        session.server->SetReplyBody(std::nullopt);
        EXPECT_EQ(Downloads() - before, c.fresh ? 1u : 0u);
        EXPECT_FALSE(shell.fBusy);
    }
}

TEST_F(LatestData, DeclinedNewDataNamesTheProgramAndDownloadsNothing)
{
    session.client->Settings().SetAutoDownloadData(false);
    session.dialogs.answers = {7};
    EXPECT_FALSE(shell.Update().GetLatestData(false, true));
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("update your preferences to let Kestrune download updates"));
    EXPECT_FALSE(session.client->Settings().AutoDownloadData());

    session.dialogs.answers = {6, 6};
    EXPECT_TRUE(shell.Update().GetLatestData(false, false));
    EXPECT_EQ(Downloads(), 1u);
    EXPECT_TRUE(session.client->Settings().AutoDownloadData());
}

// What lies at one of the update's own names before it starts: what an update that ended badly
// (or anybody) left there.
enum class Leftover {
    None,
    FolderAtNew,    // a folder, with a file in it, where the new data is downloaded
    ImmutableAtNew, // a file there that nobody may remove (the immutable attribute)
    LinkAtNew,      // a link there, to a file of the user's
    LinkAtPartial,  // a link where the download keeps what it has received so far
    // The temporary files of a writer of the data file killed before its rename, beside a folder,
    // a link and a file of other names that only look like them.
    TemporariesOfTheDataFile,
};

// What the server sends for the data file: the data in use stays, in memory and on disk, until a
// new file has loaded; the window says what happened and ends not busy, and the next start reads
// the data file.
struct UpdateCase {
    const char *name;
    testserver::Fault fault;
    enum class Served {
        Good,
        Damaged,
        OtherDocument,
        // The good data with a UTF-8 byte-order mark; in UTF-16 with its mark; in ISO-8859-1.
        Marked,
        Utf16,
        Latin1,
        // In ISO-8859-1 with a second declaration after the first: not a document.
        SecondDeclaration,
        // With a Tamil name, in TSCII.
        Tscii,
        // An element with 100,000 attributes; with 100,000 namespace declarations; a text past the
        // XML library's bound on one text (10,000,000 bytes).
        ManyAttributes,
        ManyNamespaces,
        LongText,
    } served;
    bool loaded;          // the new data is in use
    const char *saying;   // in the status text
    Leftover leftover = Leftover::None;
    // How the header says the data file is packed, and it is.
    struct Form {
        bool encrypted = true;
        bool compressed = true;
    } form = {};
};
constexpr UpdateCase::Form Plain{false, false};
void PrintTo(const UpdateCase &c, std::ostream *os) { *os << c.name; }

class ServedData : public LatestData, public ::testing::WithParamInterface<UpdateCase> {
protected:
    // A text packed as the client's application data store packs it, or as `form` says.
    std::string Packed(const std::string &text, UpdateCase::Form form = {})
    {
        kstData::Store packer;
        packer.SetEncrypt(form.encrypted);
        packer.SetCompress(form.compressed);
        const std::string path = session.tmp.Path() + "/packed.ks";
        std::filesystem::remove(path);
        packer.SetXMLRoot("kst_applicationdata");
        packer.SetDataFile(path);
        packer.ReplaceData(text);
        return Read(path);
    }
    // The text of the row's data file, before it is packed.
    static std::string Served(UpdateCase::Served served)
    {
        using S = UpdateCase::Served;
        const std::string good = GoodData();
        const std::string declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + good;
        const std::string open = "<kst_applicationdata created=\"2026-03-01 10:00:00\"><a a_id=\"1\"";
        const auto crowded = [&](const char *name, const char *value) {
            std::string text = open;
            for (size_t i = 0; i < 100'000; ++i)
                text += std::string(" ") + name + std::to_string(i) + "=\"" + value + "\"";
            return text + "/></kst_applicationdata>";
        };
        switch (served) {
        case S::Marked:
            return std::string(testsupport::kUtf8Mark) + good;
        case S::Utf16:
            return testsupport::Utf16Le(good);
        case S::Latin1:
            return testsupport::Encoded(declared, "ISO-8859-1");
        case S::SecondDeclaration:
            return testsupport::Encoded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + declared, "ISO-8859-1");
        case S::Tscii:
            return testsupport::Encoded("<?xml version=\"1.0\" encoding=\"TSCII\"?>\n" + TamilData(), "TSCII");
        case S::ManyAttributes:
            return crowded("b", "");
        case S::ManyNamespaces:
            return crowded("xmlns:p", "urn:p");
        case S::LongText:
            return open + ">" + std::string(10'000'001, 't') + "</a></kst_applicationdata>";
        default:
            return good;
        }
    }
    // The transfer's clock: it stands still but while the server holds an answer (then it runs out
    // the time-out within a few readings), or lets a trickle of single bytes go, a byte a reading,
    // each once the one before has been sent. Whatever the machine's load, no time-out runs out
    // before the server has done what the row says.
    std::function<double()> TransferClock(testserver::Fault fault, testserver::TestServer &files)
    {
        auto now = std::make_shared<double>(0);
        const double timeOut = session.client->Settings().ConnectionSOAPTimeout() / 1000.0;
        if (fault == testserver::Fault::Hold || fault == testserver::Fault::HoldHalfway)
            return [now, timeOut, &files] { return files.Holding() > 0 ? *now += timeOut / 20 : *now; };
        if (fault == testserver::Fault::Paced) {
            files.SetPiece(1);
            auto let = std::make_shared<size_t>(0);
            return [now, let, timeOut, &files] {
                if (files.PiecesSent() == *let) {
                    files.LetNext();
                    ++*let;
                    *now += timeOut / 100;
                }
                return *now;
            };
        }
        return [] { return 0.0; };
    }
    // Puts the row's leftover in place; false when this machine cannot make it.
    bool Plant(Leftover leftover)
    {
        const std::string downloaded = session.client->Data().DownloadedApplicationData();
        switch (leftover) {
        case Leftover::None:
            return true;
        case Leftover::FolderAtNew:
            fs::create_directory(downloaded);
            testsupport::TempDir::WriteFile(downloaded + "/kept.txt", "the user's");
            return true;
        case Leftover::ImmutableAtNew:
            testsupport::TempDir::WriteFile(downloaded, "stuck");
            return SetImmutable(downloaded, true);
        case Leftover::LinkAtNew:
            fs::create_symlink(Victim(), downloaded);
            return true;
        case Leftover::LinkAtPartial:
            fs::create_symlink(Victim(), PartialFile());
            return true;
        case Leftover::TemporariesOfTheDataFile:
            testsupport::TempDir::WriteFile(DataFolder() + "/.appdata.ks.tmp.0123456789ab", std::string(5000, 'k'));
            testsupport::TempDir::WriteFile(DataFolder() + "/.appdata.ks.tmp.0123456789ab.mine", "the user's");
            testsupport::TempDir::WriteFile(DataFolder() + "/.gamedata.xml.tmp.x", "the user's");
            fs::create_directory(DataFolder() + "/.appdata.ks.tmp.ba9876543210");
            fs::create_symlink(Victim(), DataFolder() + "/.appdata.ks.tmp.abcdefabcdef");
            return true;
        }
        return false;
    }
    // What the row's leftover leaves: the names the update cannot take away stay, the user's files
    // are as they were, and nothing was written through a link.
    void ExpectLeftover(Leftover leftover)
    {
        const std::string downloaded = session.client->Data().DownloadedApplicationData();
        EXPECT_EQ(Read(Victim()), "the user's");
        switch (leftover) {
        case Leftover::FolderAtNew:
            EXPECT_EQ(Read(downloaded + "/kept.txt"), "the user's");
            break;
        case Leftover::ImmutableAtNew:
            EXPECT_EQ(Read(downloaded), "stuck");
            break;
        case Leftover::TemporariesOfTheDataFile:
            EXPECT_FALSE(fs::exists(DataFolder() + "/.appdata.ks.tmp.0123456789ab"));
            EXPECT_EQ(Read(DataFolder() + "/.appdata.ks.tmp.0123456789ab.mine"), "the user's");
            EXPECT_EQ(Read(DataFolder() + "/.gamedata.xml.tmp.x"), "the user's");
            EXPECT_TRUE(fs::is_directory(DataFolder() + "/.appdata.ks.tmp.ba9876543210"));
            EXPECT_TRUE(fs::is_symlink(DataFolder() + "/.appdata.ks.tmp.abcdefabcdef"));
            break;
        default:
            EXPECT_FALSE(fs::exists(fs::symlink_status(downloaded)));
            EXPECT_FALSE(fs::is_symlink(PartialFile()));
            break;
        }
    }
    // What the user does about a leftover the update cannot take away.
    void RemoveByHand(Leftover leftover)
    {
        const std::string downloaded = session.client->Data().DownloadedApplicationData();
        if (leftover == Leftover::ImmutableAtNew)
            SetImmutable(downloaded, false);
        if (leftover == Leftover::FolderAtNew || leftover == Leftover::ImmutableAtNew)
            fs::remove_all(downloaded);
    }
    std::string Victim()
    {
        const std::string victim = machine.Path() + "/victim.txt";
        if (!fs::exists(victim))
            testsupport::TempDir::WriteFile(victim, "the user's");
        return victim;
    }
    static bool SetImmutable(const std::string &path, bool on)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
};

TEST_P(ServedData, LeavesTheOldDataUntilNewDataHasLoaded)
{
    const UpdateCase &c = GetParam();
    kstData::Store &store = session.client->Data().AppDataStore();
    const std::string before = Read(AppDataFile());
    const bool encrypted = store.Encrypt();
    const bool compressed = store.Compress();
    if (!Plant(c.leftover))
        GTEST_SKIP() << "the immutable attribute cannot be set here (it takes root, on a file system that has it)";
    // A leftover that is no file or link, or that cannot go, keeps the update from downloading.
    const bool blocked = c.leftover == Leftover::FolderAtNew || c.leftover == Leftover::ImmutableAtNew;
    // The data file comes from a server of its own; the service still answers.
    testserver::TestServer files;
    const std::string servedBytes =
        c.served == UpdateCase::Served::Damaged         ? std::string(200000, 'x')
        : c.served == UpdateCase::Served::OtherDocument ? Packed("<kst_other created=\"2026-03-01 10:00:00\"/>")
                                                        : Packed(Served(c.served), c.form);
    files.AddFile("/failing/data/appdata.ks", servedBytes);
    files.SetFault(c.fault);
    session.server->SetDataFileFlags(c.form.encrypted, c.form.compressed);
    session.client->Settings().SetConnectionSOAPTimeout(300);
    host.seconds = TransferClock(c.fault, files);
    const std::string loginServer = session.client->Session().Server().host;
    session.client->Session().SetHost(files.Domain() + "/failing");
    bool busyWhileDownloading = false;
    view.onCaption = [&](std::string_view control, const std::string &text) {
        busyWhileDownloading |= control == "lblGetLatest" && text == "Downloading new data..." && shell.fBusy;
    };
    {
        // An update that would wait for ever fails the row instead of hanging it: the held answer
        // goes on after a while.
        const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { files.Release(); });
        const double start = ThreadCpuSeconds();
        EXPECT_EQ(shell.Update().GetLatestData(true, true), !blocked);
        // Refused as they are measured, before they are parsed: parsed, they took 10 to 26 s.
        if (c.served == UpdateCase::Served::ManyAttributes || c.served == UpdateCase::Served::ManyNamespaces) {
            EXPECT_LT(ThreadCpuSeconds() - start, 3.0);
        }
    }
    files.Release();
    session.client->Session().SetHost(loginServer);
    host.seconds = [] { return 0.0; };

    EXPECT_TRUE(busyWhileDownloading);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(files.RequestCount(), blocked ? 0u : 1u);
    const std::string &status = view.captions["lblGetLatest"];
    EXPECT_THAT(status, HasSubstr(c.saying));
    if (!blocked) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(session.client->Data().DownloadedApplicationData())));
    } else {
        EXPECT_THAT(status, HasSubstr("Remove " + session.client->Data().DownloadedApplicationData()));
    }
    EXPECT_THAT(host.kit.errors, IsEmpty()) << "the status line says it";
    ExpectLeftover(c.leftover);
    if (fs::is_regular_file(fs::symlink_status(PartialFile()))) {
        EXPECT_LE(fs::file_size(PartialFile()), servedBytes.size()) << "nothing past the file is kept";
    }
    // The flags to read the file in use, whatever the header said.
    EXPECT_EQ(store.Encrypt(), encrypted);
    EXPECT_EQ(store.Compress(), compressed);
    if (c.loaded) {
        EXPECT_THAT(status, ::testing::EndsWith("Update complete"));
        EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
        EXPECT_EQ(CountApplications(session.client->Data().AppDataDOM()), 4u);
        // Every reader takes what the update took: the tree its check deferred, and the next start,
        // which loads the stored file.
        EXPECT_EQ(session.client->Data().AppDataDOM().SelectNodes("//a").size(), 4u);
        EXPECT_EQ(CreatedAtTheNextStart(), "2026-03-01 10:00:00");
        EXPECT_EQ(NamesAtTheNextStart(), Names(c.served == UpdateCase::Served::Tscii ? TamilData() : GoodData()));
        return;
    }
    EXPECT_THAT(status, Not(HasSubstr("Update complete")));
    EXPECT_THAT(status, ::testing::EndsWith("The data you have is kept: please try again later"));
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate) << "no refresh starts after a failed download";
    // In use: the document in memory, the file and the flags to read it.
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-01-01 00:00:00");
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(CreatedAtTheNextStart(), "2026-01-01 00:00:00");
    ASSERT_TRUE(session.client->Data().LoadApplicationData());
    EXPECT_EQ(RootAttribute(session.client->Data().AppDataDOM(), "created"), "2026-01-01 00:00:00");

    // A later attempt from the server's own address brings the new data (the transfer drops a
    // partial file the server's answer does not continue, which may take the attempt after it),
    // once the user has taken away what the update could not.
    RemoveByHand(c.leftover);
    for (int attempt = 0; attempt < 2 && LastDatabaseUpdate(*session.client) != "2026-03-01 10:00:00"; ++attempt)
        shell.Update().GetLatestData(true, false);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    EXPECT_THAT(view.captions["lblGetLatest"], ::testing::EndsWith("Update complete"));
    EXPECT_EQ(CreatedAtTheNextStart(), "2026-03-01 10:00:00");
}

using Fault = testserver::Fault;
using Served = UpdateCase::Served;
INSTANTIATE_TEST_SUITE_P(
    LatestData, ServedData,
    ::testing::Values(
        UpdateCase{"GoodFile", Fault::None, Served::Good, true, "Data for 4 application versions found in database"},
        // Regression: a page answered in place of the file replaced the data, a box said it could
        // not be read, and the status line still ended "Update complete".
        UpdateCase{"PageAs200", Fault::ErrorPage, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nThe server is unable to resume this download"},
        UpdateCase{"WholeFileAs200", Fault::IgnoreRange, Served::Good, false,
                   "The server is unable to resume this download"},
        // Regression: a file that did not load replaced the data in use.
        UpdateCase{"DamagedFile", Fault::None, Served::Damaged, false, "The new data could not be read\r\n\r\nThe data file"},
        UpdateCase{"NotApplicationData", Fault::None, Served::OtherDocument, false,
                   "The downloaded data is not application data: its root is kst_other"},
        // Regression: a server that stopped sending kept the update waiting, the window busy.
        UpdateCase{"NoAnswer", Fault::Hold, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nThe server sent nothing for 0.3 seconds"},
        UpdateCase{"BodyStops", Fault::HoldHalfway, Served::Good, false,
                   "The download did not complete\r\n\r\nThe server sent nothing for 0.3 seconds"},
        // Regression: a byte now and then started the time-out again, and kept the window busy
        // for as long as the server liked.
        UpdateCase{"Trickle", Fault::Paced, Served::Good, false,
                   "The download did not complete\r\n\r\nThe server sends too slowly: fewer than 1024 bytes in 0.3 "
                   "seconds"},
        // Regression: a range whose body ran on was written on until the disk was full.
        UpdateCase{"RangeRunsOn", Fault::RangeRunsOn, Served::Good, false,
                   "The download did not complete\r\n\r\nThe server sent more than the range it named"},
        UpdateCase{"DropsHalfway", Fault::DropHalfway, Served::Good, false, "The download did not complete"},
        // Regression: a chunked body that ended at once, short of its range, said no more than that.
        UpdateCase{"ChunkedRangeEndsAtOnce", Fault::NoContentLengthEmpty, Served::Good, false,
                   "The download did not complete\r\n\r\nThe server ended its answer at byte 0, before the end of "
                   "the range it named (bytes 0-"},
        UpdateCase{"NotFound", Fault::NotFound, Served::Good, false, "The requested link was not found"},
        UpdateCase{"ServerError", Fault::ServerError, Served::Good, false, "The server returned the following response"},
        // Regression: data the header said was neither encrypted nor compressed was stored so, and
        // the next start, which reads the data file encrypted and compressed, could not read it.
        UpdateCase{"PlainData", Fault::None, Served::Good, true, "Update complete", Leftover::None, Plain},
        // The same for each flag alone: a file stored as sent because one of its flags matched.
        UpdateCase{"EncryptedNotCompressed", Fault::None, Served::Good, true, "Update complete", Leftover::None,
                   {true, false}},
        UpdateCase{"CompressedNotEncrypted", Fault::None, Served::Good, true, "Update complete", Leftover::None,
                   {false, true}},
        // Data whose flags are not the data file's fails to load: the store reads the kept file
        // with the flags it was written with.
        UpdateCase{"PlainDataDamaged", Fault::None, Served::Damaged, false, "The new data could not be read",
                   Leftover::None, Plain},
        // Regression: a link at a name of the update was followed (the download failed each time,
        // and only a box said why); a folder or a file that cannot go was not named.
        UpdateCase{"LinkAtTheNewData", Fault::None, Served::Good, true, "Update complete", Leftover::LinkAtNew},
        UpdateCase{"LinkAtThePartialFile", Fault::None, Served::Good, true, "Update complete",
                   Leftover::LinkAtPartial},
        UpdateCase{"FolderAtTheNewData", Fault::None, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nRemove ", Leftover::FolderAtNew},
        UpdateCase{"ImmutableFileAtTheNewData", Fault::None, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nRemove ", Leftover::ImmutableAtNew},
        // Regression: what a writer of the data file killed before its rename left stayed for good.
        UpdateCase{"TemporariesOfTheDataFile", Fault::None, Served::Good, true, "Update complete",
                   Leftover::TemporariesOfTheDataFile},
        // Regression: data with a UTF-8 byte-order mark passed the check and was stored, and then
        // no reader of the tree took it: the first read threw, and the next start had no data.
        UpdateCase{"DataWithAByteOrderMark", Fault::None, Served::Marked, true, "Update complete"},
        // Regression: data in UTF-16 or in ISO-8859-1 was refused.
        UpdateCase{"DataInUtf16", Fault::None, Served::Utf16, true, "Update complete"},
        UpdateCase{"DataInIso88591", Fault::None, Served::Latin1, true, "Update complete"},
        // Regression: a second declaration, which the XML library refuses, was taken as the first
        // once the first was dropped: the data was stored, and read at the next start in the
        // encoding it named a second time ("Harbour SiÃ¨ge").
        UpdateCase{"ASecondDeclaration", Fault::None, Served::SecondDeclaration, false,
                   "The new data could not be read\r\n\r\nThe downloaded data is not a document: "},
        // Data converted once, in an encoding that grows twelvefold, and stored as it was read.
        UpdateCase{"DataInTscii", Fault::None, Served::Tscii, true, "Update complete"},
        // Regression: an element of 100,000 attributes, or of as many namespace declarations, was
        // parsed: 24 s with the window's loop still, and then taken.
        UpdateCase{"AnElementOf100000Attributes", Fault::None, Served::ManyAttributes, false,
                   "The new data could not be read\r\n\r\nThe downloaded data is not a document: an element has "
                   "more than 256 attributes"},
        UpdateCase{"AnElementOf100000NamespaceDeclarations", Fault::None, Served::ManyNamespaces, false,
                   "The new data could not be read\r\n\r\nThe downloaded data is not a document: an element has "
                   "more than 256 attributes"},
        // Regression: a text past the XML library's bound passed the check, "Update complete", and
        // the next start could not load the stored file.
        UpdateCase{"ATextPastTheBound", Fault::None, Served::LongText, false,
                   "The new data could not be read\r\n\r\nThe downloaded data is not a document: "}),
    [](const auto &info) { return std::string(info.param.name); });

// A data download onto a disk that has no room for it leaves nothing behind (the data in use stays,
// and the disk is not left full) and says why; a later update, once there is room, brings the data.
// Past a file-size limit a write fails with EFBIG; on a small disk of its own, with ENOSPC: there a
// body that fits the free space but not beside its validator's page fails while it is written, and
// a chunked one whose range is larger than the disk is refused before anything is written.
struct FullDiskCase {
    const char *name;
    bool smallDisk; // else a file-size limit of 256 KiB
    bool fitsTheCheck; // else 1 MiB
    testserver::Fault fault;
    const char *saying;
};
void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }

class FullDisk : public LatestData, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, LeavesNothingBehindAndSaysWhy)
{
    const FullDiskCase &c = GetParam();
    std::optional<testsupport::SmallDisk> disk;
    if (c.smallDisk) {
        // The data file on a disk of its own.
        const std::string folder = session.tmp.Path() + "/small";
        disk.emplace(folder, 256 * 1024);
        if (!disk->Made())
            GTEST_SKIP() << disk->Failure();
        fs::copy_file(AppDataFile(), folder + "/appdata.ks");
        session.client->Data().AppDataStore().SetDataFile(folder + "/appdata.ks");
    }
    const std::string before = Read(AppDataFile());
    const uint64_t free = disk ? disk->Free() : 0;
    testserver::TestServer files;
    // The version the server tells is kept beside the partial file.
    files.SetValidators(testserver::Validators::ETag);
    files.AddFile("/failing/data/appdata.ks", std::string(c.fitsTheCheck ? free - 100 : 1024 * 1024, 'x'));
    files.SetFault(c.fault);
    const std::string loginServer = session.client->Session().Server().host;
    session.client->Session().SetHost(files.Domain() + "/failing");
    const auto update = [&] {
        shell.Update().GetLatestData(true, false);
        return view.captions["lblGetLatest"] + (shell.fBusy ? "|busy|" : "|not busy|") +
               std::to_string(host.kit.errors.size()) + " boxes";
    };
    const std::string said = disk ? update() : testsupport::WithFileSizeLimitInProcess(256 * 1024, update);
    session.client->Session().SetHost(loginServer);

    EXPECT_EQ(files.RequestCount(), 1u);
    EXPECT_THAT(said, ::testing::StartsWith(c.saying + (c.fitsTheCheck || !disk ? PartialFile() + "': " : "")));
    EXPECT_THAT(said, ::testing::EndsWith("The data you have is kept: please try again later|not busy|0 boxes"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(PartialFile())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(PartialFile() + ".validator")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(session.client->Data().DownloadedApplicationData())));
    if (disk) {
        EXPECT_EQ(disk->Free(), free) << "the disk is left full";
    }
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-01-01 00:00:00");
    EXPECT_EQ(CreatedAtTheNextStart(), "2026-01-01 00:00:00");

    if (disk) {
        ASSERT_TRUE(disk->Grow(1024 * 1024));
    }
    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    EXPECT_EQ(CreatedAtTheNextStart(), "2026-03-01 10:00:00");
}

const FullDiskCase kFullDiskCases[] = {
    // Regression: a data download that failed on a full disk kept what it had received, and the disk
    // stayed full until a later update.
    {"FileSizeLimit", false, false, testserver::Fault::NoContentLength,
     "The new data could not be downloaded\r\n\r\nThe disk is full: Cannot write '"},
    // Regression: the validator kept beside the partial file stayed on the full disk.
    {"FullDisk", true, true, testserver::Fault::None,
     "The new data could not be downloaded\r\n\r\nThe disk is full: Cannot write '"},
    // Regression: without a Content-Length the body was written until the disk was full.
    {"RangeLargerThanTheDisk", true, false, testserver::Fault::NoContentLength,
     "The download did not complete\r\n\r\nThere is not enough free space on disk for this file\r\n\r\n"},
};
INSTANTIATE_TEST_SUITE_P(LatestData, FullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Regression: an update whose patch refresh failed still ended "Update complete".
TEST_F(LatestData, AFailedPatchRefreshIsNoCompleteUpdate)
{
    session.client->Data().GameDataStore().WriteData(ManyGames(3));
    view.onCaption = [&](std::string_view control, const std::string &text) {
        if (control == "lblGetLatest" && text.ends_with("Retrieving patch data for installed applications....."))
            session.server->SetReplyFault(testserver::ReplyFault::SoapFault);
    };
    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    session.server->SetReplyFault(testserver::ReplyFault::None);
    EXPECT_FALSE(shell.fBusy);
    const std::string &status = view.captions["lblGetLatest"];
    EXPECT_THAT(status, HasSubstr("Latest application version data downloaded\r\n\r\nThe patch data for installed "
                                  "applications could not be retrieved"));
    EXPECT_THAT(status, ::testing::EndsWith("The update did not finish: please try again later"));
    // The new data itself is in use.
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    EXPECT_EQ(CreatedAtTheNextStart(), "2026-03-01 10:00:00");
}

TEST_F(LatestData, AServerFaultOnTheHeaderKeepsTheDataAndClearsBusy)
{
    const std::string before = Read(AppDataFile());
    session.server->SetReplyFault(testserver::ReplyFault::SoapFault);
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("could not be checked"));
}

// Regression: the header's path was joined to the login server as text, so a path "@host/x"
// made `host` the server the data came from.
TEST_F(LatestData, AnAddressOffTheLoginServerIsRefused)
{
    const std::string before = Read(AppDataFile());
    testserver::TestServer other;
    other.AddFile("/data/appdata.ks", "not the server's data");
    session.server->SetReplyBody("<kst_connect><kst_getapplicationdata ignore_data=\"1\" created=\"2026-03-01 10:00:00\" "
                                 "url=\"@" + other.Domain() + "/data/appdata.ks\" encrypted=\"1\" compressed=\"1\"/>"
                                 "</kst_connect>");
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    session.server->SetReplyBody(std::nullopt);
    EXPECT_EQ(other.RequestCount(), 0u);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(view.captions["lblGetLatest"], "The server named an address for its data that is not on " +
                                                 session.client->Session().Server().host +
                                                 "\r\n\r\nNothing was downloaded and the data you have is kept");
}

TEST_F(LatestData, BusyOrLoggedOutChangesNothing)
{
    shell.fBusy = true;
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_EQ(shell.intScreen, ScreenIntroduction);
    shell.fBusy = false;

    UserLogout(*session.client);
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_THAT(session.dialogs.generic, ElementsAre("You must log in to get the latest application data"));
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(LatestData, ADownloadWithAutoRefreshStartsTheGamesRefresh)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    session.client->Settings().SetAutoRefresh(true);
    shell.Update().butGetLatest_Click();
    EXPECT_TRUE(shell.fBusy) << "the refresh has taken the window over";
    EXPECT_EQ(shell.intScreen, ScreenRefresh);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
}

// The automatic run's logout: only a run that downloaded nothing logs out here, and only with the
// window hidden and the tray icon shown.
struct AutomaticCase {
    const char *name;
    bool newData;
    bool hidden;
    bool loggedInAfter;
};

class AutomaticRun : public LatestData, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticRun, LogsOutOnlyWithoutADownload)
{
    if (!GetParam().newData) {
        session.client->Data().AppDataStore().WriteData(FixtureApplicationData("2026-03-01 10:00:00"));
        session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
    }
    shell.SetInTray(true);
    view.shown = !GetParam().hidden;
    shell.fAutomatedRun = true;
    shell.Update().GetLatestData(true, true);
    EXPECT_EQ(session.client->Session().Soap().SessionID() > 0, GetParam().loggedInAfter);
    EXPECT_FALSE(shell.fBusy);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutomaticRun,
                         ::testing::Values(AutomaticCase{"NoNewDataHidden", false, true, false},
                                           AutomaticCase{"NoNewDataShown", false, false, true},
                                           AutomaticCase{"DownloadHidden", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LatestData, MissingApplicationDataBeforeASearchIsFetchedFirst)
{
    session.client->Data().AppDataStore().WriteData("<kst_applicationdata/>");
    session.dialogs.answers = {6};
    shell.Search().butGamesSearch_Click();
    EXPECT_EQ(Downloads(), 1u);
    ASSERT_TRUE(RunToEnd());
    EXPECT_THAT(session.dialogs.generic.front(), HasSubstr("You must get the latest application data"));
    // The server's sample data knows both games.
    EXPECT_EQ(GameData().SelectNodes("//a").size(), 2u);
}

} // namespace
} // namespace Kestrune::test
