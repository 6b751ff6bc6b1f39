#include "codec/codec.h"
#include "codec/keysource.h"

#include "com/error.h"
#include "registry/registry.h"
#include "testsupport/privatemounts.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The registry of this test alone: the key source finds it through KESTRUNE_HOME.
class RegistryKeyTest : public ::testing::Test {
protected:
    std::optional<registry::Value> Stored() const
    {
        return registry::Store(m_folder).Read(registry::Hive::LocalMachine, codec::KeyRegistryPath,
                                              codec::KeyRegistryValue);
    }

    testsupport::TempDir m_temp{"codec"};
    std::filesystem::path m_folder = m_temp.Path();
    testsupport::ScopedEnv m_home{"KESTRUNE_HOME", m_folder.string()};
};

} // namespace

TEST_F(RegistryKeyTest, FirstUseWritesARandomKeyThatEveryLaterUseShares)
{
    EXPECT_FALSE(Stored());
    const codec::Key key = codec::RegistryKeySource()->GetKey();
    ASSERT_TRUE(Stored());
    EXPECT_EQ(std::get<std::string>(*Stored()), codec::KeyToHex(key));
    EXPECT_EQ(codec::RegistryKeySource()->GetKey(), key);

    // Data sealed by one program opens in another that reads the same setting.
    const std::string sealed = codec::Encryptor().Encrypt("<kst_connect/>");
    EXPECT_EQ(codec::Encryptor(std::make_shared<codec::FixedKeySource>(key)).Decrypt(sealed), "<kst_connect/>");
}

TEST_F(RegistryKeyTest, ADamagedKeyIsReportedAndNeverReplaced)
{
    registry::Store(m_folder).Write(registry::Hive::LocalMachine, codec::KeyRegistryPath, codec::KeyRegistryValue,
                                    registry::Value(std::string("not a key")));
    try {
        codec::RegistryKeySource()->GetKey();
        FAIL() << "no error";
    } catch (const com::Error &e) {
        EXPECT_NE(e.Description().find("64 hexadecimal digits"), std::string::npos) << e.Description();
    }
    // Replacing it would make everything sealed with the old key unreadable.
    EXPECT_EQ(std::get<std::string>(*Stored()), "not a key");
}

// The settings kept as a link into a folder that cannot be written (a read-only store of dotfiles),
// without a key: no key is made up for the run, since what it sealed would never open again. Every
// use fails as the settings do (CannotWriteError), saying that there is no key and naming the folder.
TEST_F(RegistryKeyTest, AKeyThatCannotBeStoredIsNone)
{
    namespace fs = std::filesystem;
    registry::Store store(m_folder);
    store.Write(registry::Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune", "Username", registry::Value("ann"));
    const fs::path dotfiles = m_temp / "dotfiles";
    const fs::path hive = store.HiveFile(registry::Hive::LocalMachine);
    testsupport::KeepAsLinks({hive}, dotfiles);

    const fs::path said = m_temp / "said.txt";
    const auto code = testsupport::InPrivateMounts({.readOnly = {dotfiles}}, [&] {
        std::ofstream out(said);
        for (const auto &use : {std::function<void()>([] { codec::RegistryKeySource()->GetKey(); }),
                                std::function<void()>([] { codec::Encryptor().Encrypt("<kst_connect/>"); })}) {
            try {
                use();
                out << "a key\n";
            } catch (const com::Error &e) {
                out << (e.Number() == registry::CannotWriteError ? "CannotWriteError" : std::to_string(e.Number()))
                    << ": " << e.Description() << "\n";
            }
        }
        return 0;
    });
    if (code == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    ASSERT_EQ(code, 0);
    const std::string none = "CannotWriteError: There is no encryption key in "
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlecote\\Kestrune\\Codec Key, and none can be stored: "
                             "Cannot create a temporary file in " + dotfiles.string() + " for the registry hive " +
                             hive.string() + ": Read-only file system\n";
    EXPECT_EQ(testsupport::TempDir::ReadFile(said), none + none);
    EXPECT_FALSE(Stored());
}
