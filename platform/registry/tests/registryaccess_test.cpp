#include "registry/registry.h"

#include "com/error.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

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
        access.OpenKey(Hive::CurrentUser, settings);
        FAIL() << "a missing key must not open";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), registry::NotFoundError);
        EXPECT_NE(e.Description().find("HKEY_CURRENT_USER\\Software"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(access.HasCurrentKey());
    access.OpenOrCreateKey(Hive::CurrentUser, settings);
    access.Close();
    access.OpenKey(Hive::CurrentUser, settings);
    EXPECT_FALSE(access.ValueExists("ProxyEnable"));
    EXPECT_FALSE(access.GetStore().KeyExists(Hive::LocalMachine, settings));
}

TEST(RegistryAccess, ValueCallsNeedACurrentKeyAndAnExistingValue)
{
    testsupport::TempDir temp;
    RegistryAccess access{Store(temp.Path())};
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
