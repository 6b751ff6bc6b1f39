/*
 * Checks RegistryAccess, which keeps one current key of a Store. OpenKey opens only an existing
 * key, OpenOrCreateKey opens or makes one, Close drops it, and the value calls (ValueExists, Read,
 * ReadString, ReadDWord, Write) act on the current key. Failures raise com::Error, told apart by
 * Number: NotFoundError for a missing key or value, TypeMismatchError for a value that cannot be
 * read as the asked type. One test runs its steps with a folder mounted read-only and reports them
 * through a file.
 */
#include "registry/registry.h"

#include "com/error.h"
#include "testsupport/privatemounts.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using registry::Hive;
using registry::RegistryAccess;
using registry::Store;
using registry::Value;
using registry::ValueType;

TEST(RegistryAccess, OpensExistingKeysOnlyOrCreatesThem)
{
    testsupport::TempDir temp;
    RegistryAccess access{Store(temp.Path())};
    const char *settings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    try {
        // The key is missing, so this must throw NotFoundError with a description that names the
        // hive as HKEY_CURRENT_USER and gives the path.
        access.OpenKey(Hive::CurrentUser, settings);
        FAIL() << "a missing key must not open";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), registry::NotFoundError);
        EXPECT_NE(e.Description().find("HKEY_CURRENT_USER\\Software"), std::string::npos) << e.Description();
    }
    // A failed open leaves no current key.
    EXPECT_FALSE(access.HasCurrentKey());
    access.OpenOrCreateKey(Hive::CurrentUser, settings);
    // Closing and then calling OpenKey shows that the key made above was kept in the store, not
    // only held by this access.
    access.Close();
    access.OpenKey(Hive::CurrentUser, settings);
    EXPECT_FALSE(access.ValueExists("ProxyEnable"));
    // The key exists only in the hive it was made in.
    EXPECT_FALSE(access.GetStore().KeyExists(Hive::LocalMachine, settings));
}

// A hive kept as a link into a folder that cannot be written now (a read-only store of the user's
// dotfiles): its keys and values read as they are, a missing key opens unmade and holds no value,
// and only a write that would change the hive fails, naming that folder; the hive stays as it was.
TEST(RegistryAccess, AHiveThatCannotBeWrittenIsReadAndOpensKeysUnmade)
{
    namespace fs = std::filesystem;
    testsupport::TempDir temp;
    const fs::path dotfiles = temp / "dotfiles";
    fs::create_directories(dotfiles);
    Store store(temp / "registry");
    store.Write(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "Username", std::string("ann"));
    const fs::path link = store.HiveFile(Hive::LocalMachine);
    // The hive file is moved into dotfiles and a symlink to it is put in its place.
    fs::rename(link, dotfiles / link.filename());
    fs::create_symlink(dotfiles / link.filename(), link);
    const std::string before = testsupport::TempDir::ReadFile(dotfiles / link.filename());

    // Said by the child, a line a step.
    const fs::path said = temp / "said.txt";
    // InPrivateMounts runs the lambda with dotfiles mounted read-only and returns its code, or
    // kNoPrivateMounts when no such mount can be made. Each step's result goes to the file, which
    // is read once the call returns.
    const auto code = testsupport::InPrivateMounts({.readOnly = {dotfiles}}, [&] {
        std::ofstream out(said);
        // A com::Error becomes the step's recorded result, so later steps still run and the
        // failure text can be compared.
        const auto step = [&](const char *what, const std::function<std::string()> &body) {
            std::string result;
            try {
                result = body();
            } catch (const com::Error &e) {
                result = e.Description();
            }
            out << what << ": " << result << "\n";
        };
        RegistryAccess access{store};
        step("a missing key", [&] {
            // The Automation key is not in the hive; it becomes current without being written and
            // holds no value.
            access.OpenOrCreateKey(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune\\Automation");
            return std::string(access.HasCurrentKey() ? "current" : "none") +
                   (access.ValueExists("SystemTray") ? ", a value" : ", no value");
        });
        step("a write to it", [&] {
            access.Write("SystemTray", uint32_t{1});
            return std::string("written");
        });
        step("a key there", [&] {
            access.OpenOrCreateKey(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune");
            return access.ReadString("Username");
        });
        step("the value held", [&] {
            // Username already holds "ann", so nothing is written and the read-only folder is
            // never touched; "bob" below needs a write and fails.
            access.Write("Username", std::string("ann"));
            return std::string("written");
        });
        step("another value", [&] {
            access.Write("Username", std::string("bob"));
            return std::string("written");
        });
        return 0;
    });
    if (code == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    ASSERT_EQ(code, 0);
    // The failure names the folder the temporary file was to go in, then the hive by its link
    // path.
    const std::string cannot = "Cannot create a temporary file in " + dotfiles.string() + " for the registry hive " +
                               link.string() + ": Read-only file system";
    EXPECT_EQ(testsupport::TempDir::ReadFile(said), "a missing key: current, no value\n"
                                                    "a write to it: " + cannot + "\n"
                                                    "a key there: ann\n"
                                                    "the value held: written\n"
                                                    "another value: " + cannot + "\n");
    // The file behind the link is unchanged and the link itself remains.
    EXPECT_EQ(testsupport::TempDir::ReadFile(dotfiles / link.filename()), before);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(RegistryAccess, ValueCallsNeedACurrentKeyAndAnExistingValue)
{
    testsupport::TempDir temp;
    RegistryAccess access{Store(temp.Path())};
    // With no current key, value calls throw.
    EXPECT_THROW(access.ValueExists("x"), com::Error);
    EXPECT_THROW(access.Write("x", std::string()), com::Error);
    access.OpenOrCreateKey(Hive::LocalMachine, "SOFTWARE");
    try {
        access.ReadDWord("ProxyEnable");
        FAIL() << "a missing value has nothing to read";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), registry::NotFoundError);
    }
}

TEST(RegistryAccess, ReadsValuesAsTheAskedType)
{
    struct Case {
        Value stored;
        ValueType asked;
        std::optional<Value> expected; // nullopt: type mismatch
    };
    // A DWORD read as text gives its decimal digits, and text read as a DWORD drops surrounding
    // spaces. Negative text wraps to the unsigned value, so "-1" gives 4294967295. Yet
    // "-2147483649", one below the smallest 32-bit signed number, is refused, as are empty text
    // and any non-digit.
    const Case cases[] = {
        {std::string("abc"), ValueType::String, Value("abc")},
        {uint32_t{42}, ValueType::DWord, Value(uint32_t{42})},
        {uint32_t{4294967295u}, ValueType::String, Value("4294967295")},
        {std::string("42"), ValueType::DWord, Value(uint32_t{42})},
        {std::string(" 7 "), ValueType::DWord, Value(uint32_t{7})},
        {std::string("-1"), ValueType::DWord, Value(uint32_t{4294967295u})},
        {std::string("4294967295"), ValueType::DWord, Value(uint32_t{4294967295u})},
        {std::string("4294967296"), ValueType::DWord, std::nullopt},
        {std::string("-2147483649"), ValueType::DWord, std::nullopt},
        {std::string(""), ValueType::DWord, std::nullopt},
        {std::string("12abc"), ValueType::DWord, std::nullopt},
        {std::string("abc"), ValueType::DWord, std::nullopt},
    };
    testsupport::TempDir temp;
    RegistryAccess access{Store(temp.Path())};
    access.OpenOrCreateKey(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        // Each case overwrites the same value, replacing its type too.
        access.Write("Value", c.stored);
        if (c.expected) {
            EXPECT_EQ(access.Read("Value", c.asked), *c.expected);
        } else {
            try {
                access.Read("Value", c.asked);
                ADD_FAILURE() << "expected a type mismatch";
            } catch (const com::Error &e) {
                EXPECT_EQ(e.Number(), registry::TypeMismatchError);
            }
        }
    }
}
