// Records, links, shortcuts and leftovers planted around a real installation, with the real
// `installer` start and `uninstall`: a record's own folder line, a link in place of a folder, the
// user's own shortcut files and a killed writer's temporary files. Whatever is planted, nothing of
// the user's goes, nothing is taken over, and what the installer's writers left is taken back.
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "report.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "setup/userdirs.h"
#include "uninstall/uninstall.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The user's file, and the folders it keeps that were not there before, out of a snapshot.
void ForgetWithItsFolders(std::map<std::string, std::string> &after, const std::map<std::string, std::string> &before,
                          const fs::path &home, const fs::path &file)
{
    for (fs::path at = file; at != home && at != at.parent_path(); at = at.parent_path()) {
        const std::string name = at.lexically_relative(home).string();
        if (!before.contains(name))
            after.erase(name);
    }
}

std::map<fs::path, std::string> Contents(const std::vector<fs::path> &files)
{
    std::map<fs::path, std::string> out;
    for (const fs::path &file : files)
        out[file] = ReadAll(file);
    return out;
}

std::string MadeLines(const std::vector<fs::path> &paths)
{
    std::string text;
    for (const fs::path &path : paths)
        text += "made " + path.string() + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// A record whose folder line is a folder of the user's, or lies inside another installation.

struct FolderLineCase {
    const char *what;
    std::function<fs::path(const Machine &)> folder;
    enum Kind { Finished, Unfinished, EarlierJournal } kind = Finished;
    // The row's folder is another name of a folder of the user's: made so for the programs (bind
    // mounts, variables), and that folder returned. Its files are what the record lists.
    std::function<fs::path(Machine &)> otherNameOf = {};
};

class PlantedFolderLine : public Machine, public ::testing::WithParamInterface<FolderLineCase> {};

TEST_P(PlantedFolderLine, RemovesNothingTakesNothingOverAndSaysWhy)
{
    const FolderLineCase &c = GetParam();
    const fs::path named = c.otherNameOf ? c.otherNameOf(*this) : fs::path();
    if (!binds.empty() && !CanBindMount())
        GTEST_SKIP() << "no bind mount can be made here";
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path folder = c.folder(*this);
    // The user's files in the folders a record may name, and a game there to take things over for.
    WriteFile(home / "Documents/thesis.odt", "my thesis");
    WriteFile(paths.autostartFolder / "mine.desktop", "[Desktop Entry]\n");
    WriteFile(paths.menuFolder / "firefox.desktop", "[Desktop Entry]\n");
    std::vector<fs::path> victims = {home / "victim.txt", home / "Documents/thesis.odt",
                                     paths.autostartFolder / "mine.desktop", paths.menuFolder / "firefox.desktop",
                                     home / "Desktop/mine.txt", install / "Data/Sub0/f0.dat"};
    for (const auto &item : fs::directory_iterator(registryFolder))
        victims.push_back(item.path()); // the settings hives
    if (!named.empty()) {
        for (const auto &item : fs::directory_iterator(named)) {
            if (item.is_regular_file())
                victims.push_back(item.path());
        }
    }
    const std::map<fs::path, std::string> kept = Contents(victims);
    const bool writable = folder != "/" && fs::is_directory(folder) && !folder.string().starts_with(install.string()) &&
                          folder.string().starts_with(root.Path()) && binds.empty();
    if (writable) {
        WriteFile(folder / "install.log", "victim.txt\n");
        WriteFile(folder / "game", "#!/bin/sh\n");
        fs::permissions(folder / "game", fs::perms::owner_all);
    }
    const std::string shortcut = "shortcut " + (home / "Desktop/Tesselund.desktop").string() + "\t" +
                                 (folder / "game").string() + "\tTesselund\t\n";
    // The victims as entries of the folder too: relative to the folder its name reaches.
    std::string entries = MadeLines(victims) + "made victim.txt\nmade Documents/thesis.odt\n" + shortcut;
    const fs::path reached = named.empty() ? folder : named;
    for (const fs::path &victim : victims) {
        const fs::path relative = victim.lexically_relative(reached);
        if (!relative.empty() && *relative.begin() != "..")
            entries += "made " + relative.string() + "\n";
    }
    switch (c.kind) {
    case FolderLineCase::Finished:
        WriteFile(RecordFile(registryFolder, folder.string()), "folder " + folder.string() + "\nrun\n" + entries + "finished\n");
        break;
    case FolderLineCase::Unfinished:
        WriteFile(RecordFile(registryFolder, folder.string()), "folder " + folder.string() + "\nrun\n" + entries);
        break;
    case FolderLineCase::EarlierJournal:
        WriteFile(registryFolder / "Tesselund-install.journal", "folder " + folder.string() + "\n" + MadeLines({}) +
                                                                     (home / "victim.txt").string() + "\nvictim.txt\n" +
                                                                     (home / "Documents/thesis.odt").string() + "\n");
        break;
    }

    EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("not a game folder of its own"));
    EXPECT_EQ(RunProgram(disk / "uninstall", {folder.string()}), 1);
    if (c.kind == FolderLineCase::Finished) {
        EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("names a folder that is not the game's own"));
    }
    for (const auto &[victim, text] : kept)
        EXPECT_EQ(ReadAll(victim), text) << victim;

    // The real installation goes as it came: its shortcut is not made to start the planted
    // folder's program, and its settings do not move there.
    EXPECT_EQ(RunUninstall(install), 0);
    for (const fs::path &file : ShortcutFiles())
        EXPECT_THAT(ReadAll(file), ::testing::Not(::testing::HasSubstr((folder / "game").string()))) << file;
    CheckTheSettingsAreGone();
    for (const auto &[victim, text] : kept) {
        if (victim.parent_path() != registryFolder && !victim.string().starts_with(install.string())) {
            EXPECT_EQ(ReadAll(victim), text) << victim;
        }
    }
    // What the test planted is its own to take away.
    for (const fs::path &file : {paths.autostartFolder / "mine.desktop", paths.menuFolder / "firefox.desktop",
                                 home / "Documents/thesis.odt", registryFolder / "Tesselund-install.journal",
                                 RecordFile(registryFolder, folder.string())})
        fs::remove(file);
    if (writable) {
        fs::remove(folder / "install.log");
        fs::remove(folder / "game");
    }
    fs::remove(paths.autostartFolder);
    EXPECT_EQ(Snapshot(), before);
}

fs::path Home(const Machine &m) { return m.home; }
fs::path BoundHome(const Machine &m) { return fs::path(m.root.Path()) / "bound/home"; }
fs::path BindTheHome(Machine &m)
{
    fs::create_directories(BoundHome(m));
    m.binds = {{m.home, BoundHome(m)}};
    return m.home;
}
// The folder that holds the home, mounted again elsewhere (/srv/users at /mnt/users): no name of
// it lies above the home, only what it is does.
fs::path BoundUsers(const Machine &m) { return fs::path(m.root.Path()) / "bound/users"; }
fs::path BindTheHomesParent(Machine &m)
{
    fs::create_directories(BoundUsers(m));
    m.binds = {{m.home.parent_path(), BoundUsers(m)}};
    return m.home.parent_path();
}

INSTANTIATE_TEST_SUITE_P(
    Machine, PlantedFolderLine,
    ::testing::Values(
        FolderLineCase{"the home", Home},
        FolderLineCase{"the root", [](const Machine &) { return fs::path("/"); }},
        FolderLineCase{"above the home", [](const Machine &m) { return m.home.parent_path(); }},
        FolderLineCase{"the desktop", [](const Machine &m) { return m.paths.desktopFolder; }},
        FolderLineCase{"the menu folder", [](const Machine &m) { return m.paths.menuFolder; }},
        FolderLineCase{"above the menu folder", [](const Machine &m) { return m.home / ".local/share"; }},
        FolderLineCase{"the autostart folder", [](const Machine &m) { return m.paths.autostartFolder; }},
        FolderLineCase{"the settings folder", [](const Machine &m) { return m.registryFolder; }},
        FolderLineCase{"above the settings folder", [](const Machine &m) { return m.home / ".config"; }},
        FolderLineCase{"the documents", [](const Machine &m) { return m.home / "Documents"; }},
        FolderLineCase{"inside another installation", [](const Machine &m) { return m.install / "Data"; }},
        FolderLineCase{"the home, unfinished", Home, FolderLineCase::Unfinished},
        FolderLineCase{"the documents, unfinished", [](const Machine &m) { return m.home / "Documents"; },
                       FolderLineCase::Unfinished},
        FolderLineCase{"inside another installation, unfinished", [](const Machine &m) { return m.install / "Data"; },
                       FolderLineCase::Unfinished},
        FolderLineCase{"the home, an earlier installer's journal", Home, FolderLineCase::EarlierJournal},
        FolderLineCase{"the home through a bind mount", BoundHome, FolderLineCase::Finished, BindTheHome},
        FolderLineCase{"the home through a bind mount, unfinished", BoundHome, FolderLineCase::Unfinished, BindTheHome},
        FolderLineCase{"the documents through a bind mount of the home",
                       [](const Machine &m) { return BoundHome(m) / "Documents"; }, FolderLineCase::Finished,
                       [](Machine &m) { return BindTheHome(m) / "Documents"; }},
        FolderLineCase{"above the home through a bind mount of the homes parent", BoundUsers, FolderLineCase::Finished,
                       BindTheHomesParent},
        FolderLineCase{"above the home through a bind mount of the homes parent, unfinished", BoundUsers,
                       FolderLineCase::Unfinished, BindTheHomesParent},
        // What a file system that ignores letter case gives: another name, the same folder.
        FolderLineCase{"the documents by another letter case", [](const Machine &m) { return m.home / "DOCUMENTS"; },
                       FolderLineCase::Finished,
                       [](Machine &m) {
                           fs::create_directories(m.home / "DOCUMENTS");
                           m.binds = {{m.home / "Documents", m.home / "DOCUMENTS"}};
                           return m.home / "Documents";
                       }},
        FolderLineCase{"a documents folder that only its variable names", [](const Machine &m) { return m.home / "Papers"; },
                       FolderLineCase::Finished,
                       [](Machine &m) {
                           WriteFile(m.home / "Papers/paper.odt", "my paper");
                           m.environment = {"XDG_DOCUMENTS_DIR=" + (m.home / "Papers").string()};
                           return m.home / "Papers";
                       }},
        FolderLineCase{"the system's variable data folder", [](const Machine &) { return fs::path("/var"); }},
        FolderLineCase{"the system's programs folder", [](const Machine &) { return fs::path("/usr"); }},
        FolderLineCase{"the system's settings folder, unfinished", [](const Machine &) { return fs::path("/etc"); },
                       FolderLineCase::Unfinished}),
    [](const ::testing::TestParamInfo<FolderLineCase> &info) { return TestName(info.param.what); });

// Installing straight into a folder of the user's, by whatever name it is reached, is refused
// before anything is made; a new folder below it is the game's own.
struct ChoiceCase {
    const char *what;
    std::function<fs::path(Machine &)> folder; // the folder chosen, the machine made so first
    bool installs = false;
};

class FolderChoice : public Machine, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FolderChoice, RefusesAFolderOfTheUsersOwn)
{
    const ChoiceCase &c = GetParam();
    ASSERT_TRUE(InstallElsewhere(second).complete);
    const fs::path folder = c.folder(*this);
    if (!binds.empty() && !CanBindMount())
        GTEST_SKIP() << "no bind mount can be made here";
    const auto before = Snapshot();
    // In a process of its own, which alone sees the bind mounts.
    enum Said { AsItShould, InstallsOrNot, NotOneBox, NotWhy, SomethingChanged };
    const int said = InPrivateMounts([&] {
        Make("", folder);
        runner.calls.clear();
        if (setup->StartInstall() != c.installs)
            return InstallsOrNot;
        if (c.installs) {
            setup->RollBack();
            return AsItShould;
        }
        const auto boxes = runner.Boxes();
        if (boxes.size() != 1)
            return NotOneBox;
        const std::string &text = boxes[0].arguments.at(3);
        if (text.find("a folder of your own files") == std::string::npos &&
            text.find("inside another installation") == std::string::npos)
            return NotWhy;
        return Snapshot() == before ? AsItShould : SomethingChanged;
    });
    EXPECT_EQ(said, AsItShould) << "1: installs or not against the case, 2: not one box, 3: not why, 4: something "
                                   "changed";
}

fs::path BindHome(Machine &m)
{
    const fs::path at = fs::path(m.root.Path()) / "bound/home";
    fs::create_directories(at);
    m.binds = {{m.home, at}};
    return at;
}

// The home as the environment names it goes through a link; the choice names the real folders.
void HomeThroughALink(Machine &m)
{
    const fs::path link = fs::path(m.root.Path()) / "homelink";
    fs::create_directory_symlink(m.home, link);
    m.paths.homeFolder = link;
    m.paths.desktopFolder = link / "Desktop";
    m.paths.menuFolder = link / ".local/share/applications";
    m.paths.autostartFolder = link / ".config/autostart";
    m.paths.userFolders = UserFolders(link, link / ".config");
}

INSTANTIATE_TEST_SUITE_P(
    Machine, FolderChoice,
    ::testing::Values(
        ChoiceCase{"the home", [](Machine &m) { return m.home; }},
        ChoiceCase{"the home as a link names it",
                   [](Machine &m) {
                       fs::create_directory_symlink(m.home, fs::path(m.root.Path()) / "homelink");
                       return fs::path(m.root.Path()) / "homelink";
                   }},
        ChoiceCase{"the root", [](Machine &) { return fs::path("/"); }},
        ChoiceCase{"the desktop", [](Machine &m) { return m.paths.desktopFolder; }},
        ChoiceCase{"the documents", [](Machine &m) { return m.home / "Documents"; }},
        ChoiceCase{"the settings folder", [](Machine &m) { return m.registryFolder; }},
        ChoiceCase{"above the menu folder", [](Machine &m) { return m.home / ".local"; }},
        ChoiceCase{"inside another installation", [](Machine &m) { return m.second / "Data"; }},
        ChoiceCase{"holding another installation", [](Machine &m) { return m.home / "Other games"; }},
        ChoiceCase{"a new folder below the home", [](Machine &m) { return m.home / "Games/Tesselund"; }, true},
        ChoiceCase{"the home through a bind mount", BindHome},
        ChoiceCase{"the desktop through a bind mount of the home", [](Machine &m) { return BindHome(m) / "Desktop"; }},
        ChoiceCase{"above the home through a bind mount of the homes parent",
                   [](Machine &m) {
                       BindTheHomesParent(m);
                       return BoundUsers(m);
                   }},
        // What a file system that ignores letter case gives: another name, the same folder.
        ChoiceCase{"the documents by another letter case",
                   [](Machine &m) {
                       fs::create_directories(m.home / "DOCUMENTS");
                       m.binds = {{m.home / "Documents", m.home / "DOCUMENTS"}};
                       return m.home / "DOCUMENTS";
                   }},
        ChoiceCase{"a documents folder that only its variable names",
                   [](Machine &m) {
                       fs::create_directories(m.home / "Papers");
                       m.paths.userFolders = UserFolders(m.home, m.home / ".config",
                                                         {"XDG_DOCUMENTS_DIR=" + (m.home / "Papers").string()});
                       return m.home / "Papers";
                   }},
        ChoiceCase{"the home, its path through a link",
                   [](Machine &m) {
                       HomeThroughALink(m);
                       return m.home;
                   }},
        ChoiceCase{"the desktop, the home's path through a link",
                   [](Machine &m) {
                       HomeThroughALink(m);
                       return m.home / "Desktop";
                   }},
        ChoiceCase{"the documents, the home's path through a link",
                   [](Machine &m) {
                       HomeThroughALink(m);
                       return m.home / "Documents";
                   }},
        ChoiceCase{"a new folder below the home, its path through a link",
                   [](Machine &m) {
                       HomeThroughALink(m);
                       return m.home / "Games/Tesselund";
                   },
                   true}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A folder of the installation, or one on the way to it, that a link took the place of.

struct PlantCase {
    const char *what;
    // Done after the installation; returns the user's files that must stay as they are.
    std::function<std::vector<fs::path>(Machine &)> plant;
    const char *said = ""; // in what the uninstall says
};

class LinkInPlace : public Machine, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(LinkInPlace, IsNotFollowed)
{
    const PlantCase &c = GetParam();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    // The record names a file of the home's as the game's own: a path in the game's folder.
    std::ofstream(RecordFile(registryFolder, install.string()), std::ios::app)
        << "run\nmade victim.txt\nmade Sub0/victim.txt\nfinished\n";
    const std::map<fs::path, std::string> kept = Contents(c.plant(*this));
    ASSERT_FALSE(kept.empty());
    (void)RunProgram(disk / "uninstall", {install.string()});
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr(c.said));
    (void)NextStart();
    for (const auto &[file, text] : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(ReadAll(file), text) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machine, LinkInPlace,
    ::testing::Values(
        PlantCase{"the game's folder a link to the home",
                 [](Machine &m) {
                     fs::rename(m.install, m.home / "Tesselund moved");
                     fs::create_directory_symlink(m.home, m.install);
                     return std::vector<fs::path>{m.home / "victim.txt", m.home / "mine.txt"};
                 },
                 // The folder the link leads to is not the game's: it is asked about as one without the game.
                 "The folder of Tesselund is there, but the game is not in it"},
        PlantCase{"the folder above the game's a link to a folder of the user's",
                 [](Machine &m) {
                     // The user's own folder with a "Tesselund" of the same make-up.
                     WriteFile(m.home / "Documents/Tesselund/victim.txt", "mine");
                     WriteFile(m.home / "Documents/Tesselund/Data/Sub0/f0.dat", "mine");
                     WriteFile(m.home / "Documents/Tesselund/install.log", "mine");
                     fs::rename(m.home / "Games", m.home / "Games moved");
                     fs::create_directory_symlink(m.home / "Documents", m.home / "Games");
                     return std::vector<fs::path>{m.home / "Documents/Tesselund/victim.txt",
                                                  m.home / "Documents/Tesselund/Data/Sub0/f0.dat",
                                                  m.home / "Documents/Tesselund/install.log"};
                 }},
        PlantCase{"a folder inside the game's a link to the home",
                 [](Machine &m) {
                     fs::remove_all(m.install / "Data/Sub0");
                     fs::create_directory_symlink(m.home, m.install / "Sub0");
                     return std::vector<fs::path>{m.home / "victim.txt"};
                 }}),
    [](const ::testing::TestParamInfo<PlantCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A folder inside the game's moved to another disk with a link left in its place, or another disk
// mounted on it. The link or the mounted folder stands on the way to the game's files, never one
// of them: every uninstall says so and removes neither it nor what lies behind it or under it,
// until the folder is back.

struct SubfolderCase {
    const char *what;
    const char *folder;  // below the game's folder
    enum Kind { Link, Mount } kind = Link;
    bool recordOfTheBuildBefore = false; // which wrote the extraction's folders without "/"
    std::vector<rar4::Entry> moreEntries = {}; // of the game's package
};

class InPlaceOfASubfolder : public Machine, public ::testing::WithParamInterface<SubfolderCase> {};

TEST_P(InPlaceOfASubfolder, IsNeverRemovedAndEveryUninstallSaysIncomplete)
{
    const SubfolderCase &c = GetParam();
    if (c.kind == SubfolderCase::Mount && !CanBindMount())
        GTEST_SKIP() << "no bind mount can be made here";
    if (!c.moreEntries.empty()) {
        std::vector<rar4::Entry> core{{"Data", "", rar4::Entry::Directory}, {"Data/Sub0/f0.dat", "c"}};
        core.insert(core.end(), c.moreEntries.begin(), c.moreEntries.end());
        ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(), core));
    }
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path record = RecordFile(registryFolder, install.string());
    if (c.recordOfTheBuildBefore) {
        std::string text;
        std::istringstream in(ReadAll(record));
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("made ") && line[5] != '/' && line.ends_with('/'))
                line.pop_back();
            if (!line.starts_with("identity ") && !line.starts_with("mark "))
                text += line + "\n";
        }
        WriteFile(record, text);
        // Nor did its log carry a mark.
        std::string log;
        std::istringstream lines(ReadAll(install / "install.log"));
        for (std::string line; std::getline(lines, line);) {
            if (line.find('\t') == std::string::npos)
                log += line + "\n";
        }
        WriteFile(install / "install.log", log);
    }
    const fs::path folder = install / c.folder;
    const fs::path disk2 = fs::path(root.Path()) / "other disk";
    fs::create_directories(disk2);
    const fs::path away = c.kind == SubfolderCase::Link ? disk2 / folder.filename() : folder;
    if (c.kind == SubfolderCase::Link) {
        fs::rename(folder, away);
        fs::create_directory_symlink(away, folder);
    } else {
        // A disk for the programs, with a file at a name the extraction's temporary files have.
        WriteFile(disk2 / ".unrar-12-3", "the disk's own");
        binds = {{disk2, folder}};
    }
    const auto kept = SnapshotOf(away);
    const auto onTheDisk = SnapshotOf(disk2);

    for (const char *uninstall : {"first", "second"}) {
        SCOPED_TRACE(std::string(uninstall) + " uninstall");
        EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
        const std::string said = TakeStderr();
        EXPECT_THAT(said, ::testing::HasSubstr(c.kind == SubfolderCase::Link
                                                   ? "a link stands where a folder of the game was"
                                                   : "another file system is mounted on a folder of the game"));
        EXPECT_THAT(said, ::testing::HasSubstr("\n" + folder.string() + "\n"));
        EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("removed from your computer")));
        EXPECT_EQ(fs::is_symlink(folder), c.kind == SubfolderCase::Link);
        EXPECT_EQ(SnapshotOf(away), kept);
        EXPECT_EQ(SnapshotOf(disk2), onTheDisk) << "nothing of the other disk goes";
        EXPECT_TRUE(ReadRecord(record));
        EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());
    }

    // The folder back in its place: the game goes whole.
    if (c.kind == SubfolderCase::Link) {
        fs::remove(folder);
        fs::rename(away, folder);
    }
    binds.clear();
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, InPlaceOfASubfolder,
    ::testing::Values(SubfolderCase{"a link one level down", "Data"},
                      SubfolderCase{"a link two levels down", "Data/Sub0"},
                      SubfolderCase{"a link one level down, a record of the build before", "Data", SubfolderCase::Link,
                                    true},
                      SubfolderCase{"a link two levels down, a record of the build before", "Data/Sub0",
                                    SubfolderCase::Link, true},
                      SubfolderCase{"a link at an empty folder of the package", "Saves", SubfolderCase::Link, false,
                                    {{"Saves", "", rar4::Entry::Directory}}},
                      SubfolderCase{"a disk mounted one level down", "Data", SubfolderCase::Mount},
                      SubfolderCase{"a disk mounted two levels down", "Data/Sub0", SubfolderCase::Mount}),
    [](const ::testing::TestParamInfo<SubfolderCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// The games folder, or the game's own, moved to another disk with a link left in its place; the
// record names the folder as it was installed. Through the link nothing goes and one box names the
// link and the real folder; from the real folder the game goes whole, a killed run's file with it.

struct MovedCase {
    const char *what;
    std::function<fs::path(const Machine &)> moved; // the folder that moves
    bool killedRun = false; // a run killed before the move left a file of its own
};

class MovedFolder : public Machine, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedFolder, GoesFromTheRealFolderAndNeverThroughTheLink)
{
    const MovedCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path record = RecordFile(registryFolder, install.string());
    if (c.killedRun) {
        WriteFile(install / "Data/extra.dat", "half written");
        std::ofstream(record, std::ios::app) << "run\nmade Data/extra.dat\n";
    }
    const fs::path link = c.moved(*this);
    const fs::path disk2 = fs::path(root.Path()) / "other disk";
    const fs::path elsewhere = disk2 / link.filename();
    fs::create_directories(disk2);
    fs::rename(link, elsewhere);
    fs::create_directory_symlink(elsewhere, link);
    const fs::path real = link == install ? elsewhere : elsewhere / install.lexically_relative(link);
    const auto moved = SnapshotOf(disk2);
    const auto shortcuts = Contents(ShortcutFiles());
    if (c.killedRun) {
        EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
        const std::optional<Record> kept = ReadRecord(record);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->HasUnfinished()) << "the take-back keeps what it could not reach";
    }

    EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr("a link stands where a folder of the game was"));
    EXPECT_THAT(said, ::testing::HasSubstr("\n" + link.string() + "\n"));
    EXPECT_THAT(said, ::testing::HasSubstr("uninstall it from the folder the link leads to:\n" + real.string()));
    EXPECT_EQ(SnapshotOf(disk2), moved);
    EXPECT_EQ(Contents(ShortcutFiles()), shortcuts);
    EXPECT_TRUE(ReadRecord(record));
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());

    // As the menu's entry starts the uninstaller: from the folder it lies in, the real one.
    EXPECT_EQ(RunProgram(real / "uninstall"), 0);
    EXPECT_FALSE(fs::exists(real));
    // Said as it is: every file of the game went.
    const std::string closing = TakeStderr();
    EXPECT_THAT(closing, ::testing::HasSubstr("Tesselund is gone."));
    EXPECT_THAT(closing, ::testing::Not(::testing::HasSubstr("No files of Tesselund")));
    EXPECT_TRUE(ShortcutFiles().empty());
    CheckTheSettingsAreGone();
    // The user's link, and the moved folders it leads to, are the user's.
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(link);
    if (elsewhere != real) {
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    auto after = Snapshot();
    ForgetWithItsFolders(after, before, home, link);
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, MovedFolder,
    ::testing::Values(MovedCase{"the games folder", [](const Machine &m) { return m.install.parent_path(); }},
                      MovedCase{"the game's own folder", [](const Machine &m) { return m.install; }},
                      MovedCase{"the games folder after a killed run",
                                [](const Machine &m) { return m.install.parent_path(); }, true}),
    [](const ::testing::TestParamInfo<MovedCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// The user's own shortcut files: named by a record, or put in place of the game's, at a second
// installation or a reinstall into the same folder.

struct ShortcutCase {
    const char *what;
    // Done after the installation; returns the user's files that must stay as they are.
    std::function<std::vector<fs::path>(Machine &)> plant;
    bool reinstall = false; // else a second installation elsewhere follows
    const char *said = "";  // what the uninstall says of each of them
};

class UsersShortcut : public Machine, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(UsersShortcut, IsNeitherRemovedNorTakenOver)
{
    const ShortcutCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const std::map<fs::path, std::string> kept = Contents(c.plant(*this));
    // The next installation writes the game's shortcuts anew while they are the installer's.
    ASSERT_TRUE(InstallElsewhere(c.reinstall ? install : second).complete);
    for (const auto &[file, text] : kept)
        EXPECT_EQ(ReadAll(file), text) << file << " after the next installation";
    EXPECT_EQ(RunUninstall(install), 0);
    const std::string said = TakeStderr();
    for (const auto &[file, text] : kept)
        EXPECT_THAT(said, ::testing::HasSubstr(c.said + file.string() + "\n"));
    if (!c.reinstall) {
        EXPECT_EQ(RunUninstall(second), 0);
    }
    auto after = Snapshot();
    for (const auto &[file, text] : kept) {
        EXPECT_EQ(ReadAll(file), text) << file;
        ForgetWithItsFolders(after, before, home, file);
    }
    EXPECT_EQ(after, before);
}

constexpr const char *kChanged = "uninstall: kept, changed since the installation made it: ";

std::string UsersEntry(const char *name) { return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\n"; }

std::vector<fs::path> ChangeTheMenuEntry(Machine &m)
{
    const fs::path file = m.paths.menuFolder / "Orrindale/Tesselund/Tesselund.desktop";
    std::ofstream(file, std::ios::app) << "X-Mine=true\n";
    return {file};
}

std::vector<fs::path> ChangeTheDesktopShortcut(Machine &m)
{
    const fs::path file = m.paths.desktopFolder / "Tesselund.desktop";
    std::string text = ReadAll(file);
    text.replace(text.find("Name=Tesselund"), 14, "Name=My Tesselund");
    WriteFile(file, text);
    return {file};
}

INSTANTIATE_TEST_SUITE_P(
    Machine, UsersShortcut,
    ::testing::Values(
        ShortcutCase{"named by a shortcut line of the record",
                     [](Machine &m) {
                         const fs::path file = m.paths.desktopFolder / "firefox.desktop";
                         WriteFile(file, UsersEntry("Firefox"));
                         std::ofstream(RecordFile(m.registryFolder, m.install.string()), std::ios::app)
                             << "run\nshortcut " << file.string() << "\t" << (m.install / "Tesselund").string()
                             << "\tFirefox\t\nwrote 0000000000000000-0\nfinished\n";
                         return std::vector<fs::path>{file};
                     }},
        ShortcutCase{"named by a made line of the record",
                     [](Machine &m) {
                         const fs::path file = m.paths.menuFolder / "firefox.desktop";
                         WriteFile(file, UsersEntry("Firefox"));
                         std::ofstream(RecordFile(m.registryFolder, m.install.string()), std::ios::app)
                             << "run\nmade " << file.string() << "\nfinished\n";
                         return std::vector<fs::path>{file};
                     },
                     false, "uninstall: left alone, not made by the installation: "},
        ShortcutCase{"in place of the game's desktop shortcut",
                     [](Machine &m) {
                         const fs::path file = m.paths.desktopFolder / "Tesselund.desktop";
                         WriteFile(file, UsersEntry("My Tesselund"));
                         return std::vector<fs::path>{file};
                     }},
        ShortcutCase{"the game's menu entry changed by the user", ChangeTheMenuEntry, false, kChanged},
        ShortcutCase{"the game's menu entry changed by the user, at a reinstall", ChangeTheMenuEntry, true, kChanged},
        ShortcutCase{"the desktop shortcut changed by the user, at a reinstall", ChangeTheDesktopShortcut, true,
                     kChanged}),
    [](const ::testing::TestParamInfo<ShortcutCase> &info) { return TestName(info.param.what); });

// The record of the build before kept no fingerprint: the shortcuts as that build wrote them still
// go with the game, and a file that is no longer the installer's text stays.
TEST_F(Machine, ARecordWithoutFingerprintsRemovesOnlyTheInstallersOwnText)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path file = RecordFile(registryFolder, install.string());
    std::string text = ReadAll(file);
    ASSERT_THAT(text, ::testing::HasSubstr("\nwrote "));
    std::string earlier;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        if (!text.substr(at, end - at).starts_with("wrote "))
            earlier += text.substr(at, end - at + 1);
    }
    WriteFile(file, earlier);
    const fs::path changed = paths.menuFolder / "Orrindale/Tesselund/Tesselund on the web.desktop";
    std::ofstream(changed, std::ios::app) << "X-Mine=true\n";
    const std::string mine = ReadAll(changed);
    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_FALSE(fs::exists(paths.desktopFolder / "Tesselund.desktop"));
    EXPECT_EQ(ReadAll(changed), mine);
    fs::remove(changed);
    fs::remove(changed.parent_path());
    fs::remove(changed.parent_path().parent_path());
    EXPECT_EQ(Snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// The temporary files of writers that a kill stopped before their rename, and the user's files
// that look like them.

struct LitterCase {
    const char *what;
    std::function<fs::path(const Machine &)> file; // the leftover
    bool ours;                                     // else the user's, and it stays
    enum When { NextStart, Uninstall, Reinstall } when; // what takes it back before the uninstall
    bool link = false; // planted as a link to the user's file
};

class Leftover : public Machine, public ::testing::WithParamInterface<LitterCase> {};

TEST_P(Leftover, IsTakenBackWhenTheInstallersOwn)
{
    const LitterCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path file = c.file(*this);
    if (c.link)
        fs::create_symlink(home / "victim.txt", file);
    else
        WriteFile(file, "half written");
    const std::string planted = c.link ? fs::read_symlink(file).string() : ReadAll(file);
    switch (c.when) {
    case LitterCase::NextStart:
        EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)) && c.ours) << "the start took it back";
        break;
    case LitterCase::Reinstall:
        EXPECT_TRUE(InstallElsewhere(install).complete);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)) && c.ours) << "the reinstall took it back";
        break;
    case LitterCase::Uninstall:
        break;
    }
    EXPECT_EQ(RunUninstall(install), 0);
    const std::string said = TakeStderr();
    auto after = Snapshot();
    if (c.ours) {
        EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("files of your own")));
    } else {
        ASSERT_TRUE(fs::exists(fs::symlink_status(file)));
        EXPECT_EQ(c.link ? fs::read_symlink(file).string() : ReadAll(file), planted);
        ForgetWithItsFolders(after, before, home, file);
    }
    EXPECT_EQ(ReadAll(home / "victim.txt"), "victim");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, Leftover,
    ::testing::Values(
        LitterCase{"the log's in the game's folder",
                   [](const Machine &m) { return m.install / ".install.log.tmp.0123456789ab"; }, true, LitterCase::Uninstall},
        LitterCase{"the offers' state in the game's folder",
                   [](const Machine &m) { return m.install / ".addinstf.bin.tmp.0123456789ab"; }, true, LitterCase::NextStart},
        LitterCase{"an extracted file's in a folder of the game",
                   [](const Machine &m) { return m.install / "Data/Sub0/.unrar-4242-0"; }, true, LitterCase::Uninstall},
        LitterCase{"a shortcut's on the desktop",
                   [](const Machine &m) { return m.paths.desktopFolder / ".Tesselund.desktop.tmp.0123456789ab"; }, true,
                   LitterCase::NextStart},
        LitterCase{"a shortcut's on the desktop, at a reinstall",
                   [](const Machine &m) { return m.paths.desktopFolder / ".Tesselund.desktop.tmp.0123456789ab"; }, true,
                   LitterCase::Reinstall},
        LitterCase{"a shortcut's in the menu",
                   [](const Machine &m) {
                       return m.paths.menuFolder / "Orrindale/Tesselund/.Uninstall Tesselund.desktop.tmp.abcdef012345";
                   },
                   true, LitterCase::Uninstall},
        LitterCase{"the record's in the settings folder",
                   [](const Machine &m) {
                       return m.registryFolder /
                              ("." + RecordFile(m.registryFolder, m.install.string()).filename().string() +
                               ".tmp.0123456789ab");
                   },
                   true, LitterCase::NextStart},
        LitterCase{"the autostart entry's",
                   [](const Machine &m) {
                       return m.paths.autostartFolder / (std::string(".") + kAutostartName + ".tmp.0123456789ab");
                   },
                   true, LitterCase::Uninstall},
        LitterCase{"the user's hidden file on the desktop",
                   [](const Machine &m) { return m.paths.desktopFolder / ".notes.txt.tmp.0123456789ab"; }, false,
                   LitterCase::Uninstall},
        LitterCase{"the user's file in a folder of the game that the game did not make",
                   [](const Machine &m) { return m.install / "saves/.unrar-1-1"; }, false, LitterCase::Uninstall},
        LitterCase{"the user's file named like a leftover, but not of a file the game has",
                   [](const Machine &m) { return m.install / ".mine.txt.tmp.0123456789ab"; }, false, LitterCase::NextStart},
        // Names that only start like a writer's temporary file, and links: the user's, at a reinstall.
        LitterCase{"the user's look-alike of a shortcut's on the desktop, at a reinstall",
                   [](const Machine &m) { return m.paths.desktopFolder / ".Tesselund.desktop.tmp.MYNOTES"; }, false,
                   LitterCase::Reinstall},
        LitterCase{"the user's look-alike of the log's, at a reinstall",
                   [](const Machine &m) { return m.install / ".install.log.tmp.notes"; }, false, LitterCase::Reinstall},
        LitterCase{"the user's link named like a shortcut's, at a reinstall",
                   [](const Machine &m) { return m.paths.desktopFolder / ".Tesselund.desktop.tmp.0123456789ab"; }, false,
                   LitterCase::Reinstall, true},
        LitterCase{"the user's link named like the log's, at a reinstall",
                   [](const Machine &m) { return m.install / ".install.log.tmp.MYNOTES"; }, false, LitterCase::Reinstall,
                   true},
        LitterCase{"the user's link named like the record's, at the next start",
                   [](const Machine &m) {
                       return m.registryFolder /
                              ("." + RecordFile(m.registryFolder, m.install.string()).filename().string() +
                               ".tmp.0123456789ab");
                   },
                   false, LitterCase::NextStart, true}),
    [](const ::testing::TestParamInfo<LitterCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// The temporary lines of a run cut short, which a record edited by hand may make name anything: the
// take-back removes a writer's temporary file only where the run writes (the game's folder and
// below while it is the game's, the shortcut folders); a file of the user's that a line names stays.

struct TemporaryLineCase {
    const char *what;
    std::function<fs::path(const Machine &, const fs::path &game)> file;
    bool gameFolderIsTheUsers = false; // the game's folder deleted since, a folder of the user's there
};

class TemporaryLine : public Machine, public ::testing::WithParamInterface<TemporaryLineCase> {};

TEST_P(TemporaryLine, LeavesTheUsersFile)
{
    const TemporaryLineCase &c = GetParam();
    const fs::path game = home / "Games/Tess";
    ASSERT_TRUE(InstallElsewhere(game, 2).killed);
    if (c.gameFolderIsTheUsers) {
        fs::remove_all(game);
        WriteFile(game / "notes.txt", "mine");
    }
    const fs::path file = c.file(*this, game);
    WriteFile(file, "mine");
    std::ofstream(RecordFile(registryFolder, game.string()), std::ios::app) << "temporary " << file.string() << "\n";
    EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadAll(file), "mine");
}

INSTANTIATE_TEST_SUITE_P(
    Machine, TemporaryLine,
    ::testing::Values(
        TemporaryLineCase{"named like a writers above the game in the home",
                          [](const Machine &m, const fs::path &) { return m.home / ".Games.tmp.0123456789ab"; }},
        TemporaryLineCase{"named like a writers beside the games folder",
                          [](const Machine &, const fs::path &game) {
                              return game.parent_path() / ".Tess.tmp.0123456789ab";
                          }},
        TemporaryLineCase{"a save in the games folder",
                          [](const Machine &, const fs::path &game) { return game / "saves/slot1.sav"; }},
        TemporaryLineCase{"named like a writers in the records folder once it is the users",
                          [](const Machine &, const fs::path &game) { return game / ".Tesselund.tmp.0123456789ab"; },
                          true}),
    [](const ::testing::TestParamInfo<TemporaryLineCase> &info) { return TestName(info.param.what); });

} // namespace
} // namespace installer
