#include "codec/codec.h"
#include "codec/keysource.h"

#include "com/error.h"
#include "registry/registry.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
