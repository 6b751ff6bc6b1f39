#include "registry/registry.h"

#include "com/error.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/notplain.h"
#include "testsupport/privatemounts.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using registry::Hive;
using registry::Store;

namespace {

mode_t Mode(const std::filesystem::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

TEST(RegistryStore, KeepsHivesApartInPrivateFiles)
{
    testsupport::TempDir temp;
    Store store(temp / "home/kestrune");
    store.Write(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID", std::string("0"));
    store.Write(Hive::CurrentUser, "Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", uint32_t{96});

    EXPECT_EQ(Mode(store.HiveFile(Hive::LocalMachine)), 0600u);
    EXPECT_EQ(Mode(store.HiveFile(Hive::CurrentUser)), 0600u);
    EXPECT_EQ(Mode(temp / "home"), 0700u);
    EXPECT_FALSE(store.Read(Hive::CurrentUser, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID"));
    EXPECT_EQ(store.Read(Hive::LocalMachine, "software\\BRINDLECOTE\\kestrune\\", "skinid"), registry::Value("0"));
    EXPECT_NE(testsupport::TempDir::ReadFile(store.HiveFile(Hive::CurrentUser)).find("\"AppliedDPI\"=dword:96\n"), std::string::npos);
}

TEST(RegistryStore, WriteReplacesValueAndTypeWhileWriteIfMissingKeepsIt)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
    EXPECT_FALSE(store.KeyExists(Hive::LocalMachine, key));
    EXPECT_TRUE(store.WriteIfMissing(Hive::LocalMachine, key, "AutoLogin", uint32_t{0}));
    EXPECT_TRUE(store.KeyExists(Hive::LocalMachine, "SOFTWARE\\Brindlecote"));
    EXPECT_FALSE(store.WriteIfMissing(Hive::LocalMachine, key, "AUTOLOGIN", uint32_t{1}));
    EXPECT_EQ(store.Read(Hive::LocalMachine, key, "AutoLogin"), registry::Value(uint32_t{0}));
    store.Write(Hive::LocalMachine, key, "autologin", std::string("49"));
    EXPECT_EQ(store.Read(Hive::LocalMachine, key, "AutoLogin"), registry::Value("49"));
}

// A write of the value a key holds already, of its type, changes nothing and so writes nothing: a
// hive the user keeps read-only takes it. Another value, or the same digits as another type, is
// written.
TEST(RegistryStore, AWriteOfTheValueHeldWritesNothing)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
    store.Write(Hive::LocalMachine, key, "AutoLogin", uint32_t{0});
    const struct {
        const char *what;
        registry::Value value;
        bool written;
    } cases[] = {
        {"the value held", uint32_t{0}, false},
        {"its digits as text", std::string("0"), true},
        {"the text held", std::string("0"), false},
        {"another text", std::string("1"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Store::Stamp before = store.ChangeStamp(Hive::LocalMachine);
        store.Write(Hive::LocalMachine, "software\\brindlecote\\kestrune", "AUTOLOGIN", c.value);
        EXPECT_EQ(store.ChangeStamp(Hive::LocalMachine) != before, c.written);
        EXPECT_EQ(store.Read(Hive::LocalMachine, key, "AutoLogin"), c.value);
    }
    EXPECT_NE(testsupport::TempDir::ReadFile(store.HiveFile(Hive::LocalMachine)).find("\"AutoLogin\"=\"1\""),
              std::string::npos)
        << "the name keeps the case it was made with";
}

// A folder that takes no write now (a read-only store of dotfiles a hive is linked into, a settings
// folder mounted read-only, one that cannot be made): the store's failure is CannotWriteError, so a
// caller tells a setting it cannot keep from every other failure, and it names that folder.
TEST(RegistryStore, AFolderThatTakesNoWriteFailsAsCannotWrite)
{
    namespace fs = std::filesystem;
    const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
    const struct {
        const char *what;
        const char *folder; // the registry folder, under the test's own
        const char *readOnly; // mounted read-only, under the test's own
        bool linked; // the hive a link into the read-only folder
        std::function<void(Store &)> call;
        std::function<std::string(const fs::path &root)> said;
    } cases[] = {
        {"a hive linked into a read-only folder", "registry", "dotfiles", true,
         [&](Store &store) { store.Write(Hive::LocalMachine, key, "Username", std::string("bob")); },
         [](const fs::path &root) {
             return "Cannot create a temporary file in " + (root / "dotfiles").string() + " for the registry hive " +
                    (root / "registry/HKEY_LOCAL_MACHINE.reg").string() + ": Read-only file system";
         }},
        {"a missing value's default there", "registry", "dotfiles", true,
         [&](Store &store) { store.WriteIfMissing(Hive::LocalMachine, key, "SkinID", std::string("0")); },
         [](const fs::path &root) {
             return "Cannot create a temporary file in " + (root / "dotfiles").string() + " for the registry hive " +
                    (root / "registry/HKEY_LOCAL_MACHINE.reg").string() + ": Read-only file system";
         }},
        {"the registry folder read-only, no lock made in it yet", "registry", "registry", false,
         [&](Store &store) { store.Read(Hive::CurrentUser, key, "Username"); },
         [](const fs::path &root) {
             return "Cannot open the lock file " + (root / "registry/HKEY_CURRENT_USER.lock").string() +
                    ": Read-only file system";
         }},
        {"the registry folder not made, its parent read-only", "config/kestrune", "config", false,
         [&](Store &store) { store.Read(Hive::LocalMachine, key, "Username"); },
         [](const fs::path &root) {
             return "Cannot create the registry folder " + (root / "config/kestrune").string() + ": Read-only file system";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        Store store(temp / c.folder);
        fs::create_directories(temp / c.readOnly);
        if (c.linked) {
            store.Write(Hive::LocalMachine, key, "Username", std::string("ann"));
            testsupport::KeepAsLinks({store.HiveFile(Hive::LocalMachine)}, temp / c.readOnly);
        }
        const fs::path said = temp / "said.txt";
        const auto code = testsupport::InPrivateMounts({.readOnly = {temp / c.readOnly}}, [&] {
            std::ofstream out(said);
            try {
                c.call(store);
                out << "done";
            } catch (const com::Error &e) {
                out << (e.Number() == registry::CannotWriteError ? "CannotWriteError" : std::to_string(e.Number()))
                    << ": " << e.Description();
            }
            return 0;
        });
        if (code == testsupport::kNoPrivateMounts)
            GTEST_SKIP() << "no folder can be mounted read-only here";
        ASSERT_EQ(code, 0);
        EXPECT_EQ(testsupport::TempDir::ReadFile(said), "CannotWriteError: " + c.said(temp.Path()));
    }
}

TEST(RegistryStore, DeleteRemovesOnlyTheValueItWasToldOf)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    const char *game = "SOFTWARE\\Orrindale\\Tesselund";
    store.Write(Hive::CurrentUser, game, "InstallDir", std::string("/games/a"));
    store.Write(Hive::CurrentUser, game, "VersionString", std::string("1.0"));
    store.Write(Hive::CurrentUser, std::string(game) + "\\Options", "Music", uint32_t{1});
    const std::string before = testsupport::TempDir::ReadFile(store.HiveFile(Hive::CurrentUser));

    // Another value, or the same text as another type, is not the one asked for: nothing written.
    EXPECT_FALSE(store.Delete(Hive::CurrentUser, game, "installdir", registry::Value("/games/b")));
    EXPECT_FALSE(store.Delete(Hive::CurrentUser, game + std::string("\\Options"), "Music", registry::Value("1")));
    EXPECT_FALSE(store.Delete(Hive::CurrentUser, game, "Missing"));
    EXPECT_FALSE(store.Delete(Hive::CurrentUser, "SOFTWARE\\Nobody", "InstallDir"));
    EXPECT_EQ(testsupport::TempDir::ReadFile(store.HiveFile(Hive::CurrentUser)), before);

    EXPECT_TRUE(store.Delete(Hive::CurrentUser, game, "INSTALLDIR", registry::Value("/games/a")));
    EXPECT_FALSE(store.Read(Hive::CurrentUser, game, "InstallDir"));
    EXPECT_EQ(store.Read(Hive::CurrentUser, game, "VersionString"), registry::Value("1.0"));

    // A key with a key below it stays when its last value goes; an emptied key goes, its parents stay.
    EXPECT_TRUE(store.Delete(Hive::CurrentUser, game, "VersionString"));
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, game));
    EXPECT_TRUE(store.Delete(Hive::CurrentUser, game + std::string("\\Options"), "Music"));
    EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, game + std::string("\\Options")));
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, game));
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, "SOFTWARE\\Orrindale"));
}

TEST(RegistryStore, DamagedHiveFailsClearlyAndIsNeverOverwritten)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    const auto file = store.HiveFile(Hive::LocalMachine);
    {
        std::ofstream out(file);
        out << "[SOFTWARE]\n\"Kept\"=\"by hand\"\n\"Broken\"=dword:x\n";
    }
    const std::string before = testsupport::TempDir::ReadFile(file);
    try {
        store.Write(Hive::LocalMachine, "SOFTWARE", "New", std::string("v"));
        FAIL() << "a write over a damaged hive must fail";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), com::UnspecifiedError);
        EXPECT_EQ(e.Source(), "registry.Store.Write");
        EXPECT_NE(e.Description().find(file.string()), std::string::npos) << e.Description();
        EXPECT_NE(e.Description().find("line 3"), std::string::npos) << e.Description();
    }
    EXPECT_THROW(store.Read(Hive::LocalMachine, "SOFTWARE", "Kept"), com::Error);
    EXPECT_EQ(testsupport::TempDir::ReadFile(file), before);
}

// What is put at a hive's name in place of its file (a named pipe, a device, a folder, or a link to
// one) is an error at once, which names the hive, and stays as it is.
TEST(RegistryStore, AHiveThatIsNoPlainFileFailsAtOnce)
{
    const std::vector<std::pair<const char *, std::function<void(const std::filesystem::path &)>>> kinds = {
        {"a link to a named pipe", [](const std::filesystem::path &file) {
             ASSERT_EQ(::mkfifo((file.string() + ".real").c_str(), 0600), 0);
             std::filesystem::create_symlink(file.string() + ".real", file);
         }},
        {"a folder", [](const std::filesystem::path &file) { std::filesystem::create_directory(file); }},
        {"a device", [](const std::filesystem::path &file) {
             if (::mknod(file.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
                 GTEST_SKIP() << "no device can be made here";
         }},
        {"a named pipe", [](const std::filesystem::path &file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto &[what, plant] : kinds) {
        SCOPED_TRACE(what);
        testsupport::TempDir temp;
        Store store(temp.Path());
        const auto file = store.HiveFile(Hive::LocalMachine);
        std::filesystem::create_directories(file.parent_path());
        plant(file);
        if (!std::filesystem::exists(std::filesystem::symlink_status(file)))
            continue; // skipped
        try {
            (void)store.Read(Hive::LocalMachine, "SOFTWARE", "Kept");
            ADD_FAILURE() << "read";
        } catch (const com::Error &e) {
            EXPECT_NE(e.Description().find(file.string()), std::string::npos) << e.Description();
        }
        EXPECT_THROW(store.Write(Hive::LocalMachine, "SOFTWARE", "New", std::string("v")), com::Error);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    }
}

// The lock beside a hive is the store's own file: what else stands at its name (a link, even one
// to a file that is not there yet, a named pipe, a device, a folder) is neither followed, made nor
// waited on; the read and the write fail naming it, and the hive stays as it was.
TEST(RegistryStore, ALockThatIsNoPlainFileIsNeitherFollowedNorWaitedOn)
{
    namespace fs = std::filesystem;
    // Each kind of testsupport's, and a link to a file that is not there yet, which an open that
    // creates would make at the link's end.
    std::vector<std::optional<testsupport::NotPlain>> kinds(std::begin(testsupport::kNotPlain),
                                                            std::end(testsupport::kNotPlain));
    kinds.push_back(std::nullopt);
    const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind ? testsupport::NotPlainName(*kind) : "a link to a file not there");
        testsupport::TempDir temp;
        const fs::path folder = temp / "registry";
        fs::create_directories(folder);
        Store store(folder);
        const fs::path hive = store.HiveFile(Hive::CurrentUser);
        const std::string text = "[SOFTWARE\\Brindlecote\\Kestrune]\n\"SkinID\"=\"QM-001\"\n";
        std::ofstream(hive) << text;
        fs::path lock = hive;
        lock.replace_extension(".lock");
        const fs::path target = lock.string() + ".target";
        if (!kind)
            fs::create_symlink(target, lock);
        else if (!testsupport::PlantNotPlain(*kind, lock))
            continue; // no device can be made here
        const auto before = fs::symlink_status(lock).type();
        try {
            store.Write(Hive::CurrentUser, key, "DataPath", std::string("/data"));
            ADD_FAILURE() << "written";
        } catch (const com::Error &e) {
            EXPECT_NE(e.Description().find(lock.string()), std::string::npos) << e.Description();
        }
        EXPECT_THROW((void)store.Read(Hive::CurrentUser, key, "SkinID"), com::Error);
        EXPECT_EQ(testsupport::TempDir::ReadFile(hive), text);
        EXPECT_EQ(fs::symlink_status(lock).type(), before);
        if (kind == testsupport::NotPlain::Link)
            EXPECT_EQ(testsupport::TempDir::ReadFile(target), "plain");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
    }
}

// A hive kept as a link, as dotfile managers keep the user's settings (home-manager, GNU Stow): it
// is read through the link, and a write replaces the file at the link's end in that file's own
// folder, so the link stays and leads to the new hive. A damaged hive there is set aside where it
// is, and the next write makes it anew at the link's end.
TEST(RegistryStore, AHiveKeptAsALinkIsReadAndWrittenThroughIt)
{
    namespace fs = std::filesystem;
    const struct {
        const char *what;
        // Makes the link at `file` to a hive whose text is `text` in `dotfiles`; where the hive lies.
        std::function<fs::path(const fs::path &file, const fs::path &dotfiles, const std::string &text)> plant;
    } cases[] = {
        {"a link to the hive elsewhere",
         [](const fs::path &file, const fs::path &dotfiles, const std::string &text) {
             std::ofstream(dotfiles / "settings.reg") << text;
             fs::create_symlink(dotfiles / "settings.reg", file);
             return dotfiles / "settings.reg";
         }},
        {"relative links, one to another, through a linked folder",
         [](const fs::path &file, const fs::path &dotfiles, const std::string &text) {
             fs::create_directories(dotfiles / "kestrune");
             std::ofstream(dotfiles / "kestrune/machine.reg") << text;
             fs::create_directory_symlink(dotfiles / "kestrune", file.parent_path() / "linked");
             fs::create_symlink("linked/machine.reg", file.parent_path() / "second.reg");
             fs::create_symlink("second.reg", file);
             return dotfiles / "kestrune/machine.reg";
         }},
    };
    const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path folder = temp / "registry";
        const fs::path dotfiles = temp / "dotfiles";
        fs::create_directories(folder);
        fs::create_directories(dotfiles);
        Store store(folder);
        const fs::path file = store.HiveFile(Hive::LocalMachine);
        const fs::path hive = c.plant(file, dotfiles, "[SOFTWARE\\Brindlecote\\Kestrune]\n\"SkinID\"=\"QM-001\"\n");
        const std::string link = fs::read_symlink(file).string();

        ASSERT_NO_THROW(EXPECT_EQ(store.Read(Hive::LocalMachine, key, "SkinID"), registry::Value(std::string("QM-001"))));
        ASSERT_NO_THROW(store.Write(Hive::LocalMachine, key, "DataPath", std::string("/data")));
        EXPECT_EQ(fs::read_symlink(file).string(), link) << "the link stays";
        EXPECT_EQ(store.Read(Hive::LocalMachine, key, "DataPath"), registry::Value(std::string("/data")));
        EXPECT_NE(testsupport::TempDir::ReadFile(hive).find("\"DataPath\"=\"/data\""), std::string::npos)
            << "the hive where the link leads holds the write";
        for (const fs::path &where : {folder, hive.parent_path()}) {
            for (const auto &entry : fs::directory_iterator(where))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
        }

        std::ofstream(hive, std::ios::trunc) << "[SOFTWARE\n";
        const auto aside = store.SetAsideDamaged(Hive::LocalMachine);
        ASSERT_TRUE(aside);
        EXPECT_TRUE(fs::equivalent(aside->parent_path(), hive.parent_path())) << *aside;
        EXPECT_EQ(fs::read_symlink(file).string(), link) << "the link stays";
        store.Write(Hive::LocalMachine, key, "SkinID", std::string("0"));
        EXPECT_EQ(fs::read_symlink(file).string(), link) << "the link stays";
        EXPECT_EQ(store.Read(Hive::LocalMachine, key, "SkinID"), registry::Value(std::string("0")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hive))) << "made anew where the link leads";
    }
}

// A hive whose write fails for real (cut short, then refused, as on a full disk): every writing
// call raises it, and the hive keeps every value it had, with no temporary file beside it. A hive
// kept as a link is replaced whole where the link leads, never written over in place, so a write
// cut short there loses nothing either.
TEST(RegistryStore, AWriteThatFailsIsRaisedAndKeepsTheHive)
{
    namespace fs = std::filesystem;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a hive kept as a link" : "a plain hive");
        testsupport::TempDir temp;
        Store store(temp / "registry");
        const char *key = "SOFTWARE\\Brindlecote\\Kestrune";
        const fs::path link = store.HiveFile(Hive::LocalMachine);
        const fs::path where = linked ? fs::path(temp / "dotfiles") : link.parent_path();
        const fs::path file = where / link.filename();
        store.Write(Hive::LocalMachine, key, "SearchPath", std::string(48 * 1024, 'p'));
        if (linked) {
            fs::create_directories(where);
            fs::rename(link, file);
            fs::create_symlink(file, link);
        }
        const std::string before = testsupport::TempDir::ReadFile(file);
        const auto names = [&] {
            std::vector<std::string> found;
            for (const auto &entry : fs::directory_iterator(where))
                found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return found;
        };
        const auto namesBefore = names();

        const std::function<void()> calls[] = {
            [&] { store.Write(Hive::LocalMachine, key, "Username", std::string(32 * 1024, 'u')); },
            [&] { store.WriteIfMissing(Hive::LocalMachine, key, "Password", std::string(32 * 1024, 'w')); },
            [&] { store.CreateKey(Hive::LocalMachine, std::string(key) + "\\" + std::string(32 * 1024, 'k')); },
        };
        for (const auto &call : calls) {
            const std::string said = testsupport::WithFileSizeLimit(64 * 1024, [&] {
                try {
                    call();
                    return std::string("written");
                } catch (const com::Error &e) {
                    return e.Description();
                }
            });
            EXPECT_TRUE(said.starts_with("Cannot write " + (where / ".HKEY_LOCAL_MACHINE.reg.tmp.").string())) << said;
            EXPECT_TRUE(said.ends_with(": File too large")) << said;
            EXPECT_EQ(testsupport::TempDir::ReadFile(file), before);
            EXPECT_EQ(names(), namesBefore);
            if (linked) {
                EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
            }
        }
    }
}

TEST(RegistryStore, RejectsKeyPathsTheFileCannotHold)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    EXPECT_THROW(store.CreateKey(Hive::LocalMachine, "A\\\\B"), com::Error);
    EXPECT_THROW(store.Write(Hive::LocalMachine, "A\nB", "x", std::string()), com::Error);
}

TEST(RegistryStore, DefaultFolderFollowsTheEnvironment)
{
    // Each step sets what it needs; the caller's values come back at the end.
    testsupport::ScopedEnv kst("KESTRUNE_HOME", "/tmp/kst-home");
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    testsupport::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(registry::DefaultFolder(), "/tmp/kst-home");
    kst.Set(nullptr);
    xdg.Set("/tmp/xdg");
    EXPECT_EQ(registry::DefaultFolder(), "/tmp/xdg/kestrune");
    xdg.Set(nullptr);
    EXPECT_EQ(registry::DefaultFolder(), "/home/u/.config/kestrune");
}

TEST(RegistryStore, DamagedHiveIsKeptByteForByteUntilSetAside)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    store.Write(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID", std::string("3"));
    store.Write(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "Username", std::string("ann"));
    const auto file = store.HiveFile(Hive::LocalMachine);
    const std::string whole = testsupport::TempDir::ReadFile(file);
    const std::string cut = whole.substr(0, whole.find("\"Username\""));
    {
        std::ofstream damage(file, std::ios::trunc);
        damage << cut;
    }
    EXPECT_FALSE(store.Damage(Hive::CurrentUser)) << "a missing hive is an empty one";
    ASSERT_TRUE(store.Damage(Hive::LocalMachine));

    const std::function<void()> calls[] = {
        [&] { store.Read(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID"); },
        [&] { store.Write(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID", std::string("4")); },
        [&] { store.WriteIfMissing(Hive::LocalMachine, "SOFTWARE", "New", uint32_t{1}); },
        [&] { store.CreateKey(Hive::LocalMachine, "SOFTWARE\\Other"); },
    };
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "a damaged hive was used";
        } catch (const com::Error &e) {
            EXPECT_NE(e.Description().find(file.string()), std::string::npos) << e.Description();
            EXPECT_NE(e.Description().find("cut short"), std::string::npos) << e.Description();
        }
    }
    EXPECT_EQ(testsupport::TempDir::ReadFile(file), cut);

    const auto first = store.SetAsideDamaged(Hive::LocalMachine);
    ASSERT_TRUE(first);
    EXPECT_EQ(testsupport::TempDir::ReadFile(*first), cut);
    EXPECT_FALSE(store.Read(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "SkinID"));
    store.Write(Hive::LocalMachine, "SOFTWARE", "x", uint32_t{1});
    EXPECT_FALSE(store.SetAsideDamaged(Hive::LocalMachine)) << "a whole hive stays";

    { std::ofstream empty(file, std::ios::trunc); }
    const auto second = store.SetAsideDamaged(Hive::LocalMachine);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first) << "an earlier damaged file is never written over";
    EXPECT_EQ(testsupport::TempDir::ReadFile(*first), cut);
}
