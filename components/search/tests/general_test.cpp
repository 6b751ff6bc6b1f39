#include "general_p.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brcLocator {
namespace {

struct EncodingCase {
    const char *name;
    const char *encoded;
    const char *decoded; // what decoding the encoded form gives back
};

constexpr EncodingCase kEncodingCases[] = {
    {"c:\\Games\\It's Here", "c:|Games|It&apos;s Here", "c:\\Games\\It's Here"},
    {"", "", ""},
    {"\\\\server\\share'\\'", "||server|share&apos;|&apos;", "\\\\server\\share'\\'"},
    {"a&b \"q\" <x>", "a&b \"q\" <x>", "a&b \"q\" <x>"},   // nothing else is escaped
    {"MiXeD", "MiXeD", "MiXeD"},                           // case is kept
    {"pipe|name", "pipe|name", "pipe\\name"},              // a bar comes back as a backslash
    {"x&apos;y", "x&apos;y", "x'y"},                       // so does an encoded apostrophe
    {"c:|a&apos;b", "c:|a&apos;b", "c:\\a'b"},             // encoding twice changes nothing
};

TEST(NameEncoding, EncodesAndDecodesEveryCase)
{
    for (const auto &c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeAttribute(c.name), c.encoded);
        EXPECT_EQ(EncodeAttribute(c.encoded), c.encoded);
        EXPECT_EQ(DecodeAttribute(c.encoded), c.decoded);
    }
}

TEST(FileExtension, IsThePartAfterTheLastDotUpperCased)
{
    const std::pair<const char *, const char *> cases[] = {
        {"setup.exe", "EXE"}, {"Data.Tar.gz", "GZ"}, {"readme", ""}, {"ends.", ""},
        {".profile", "PROFILE"}, {"", ""}, {"mod.pk3", "PK3"}, {"café.Dat", "DAT"},
        // Regression: Latin-1 letters were not upper-cased, so the walk's lower-cased "karte.ärg"
        // never matched the file type ÄRG of the application data.
        {"karte.ärg", "ÄRG"}, {"KARTE.ÄRG", "ÄRG"}, {"x.÷", "÷"},
    };
    for (const auto &[name, extension] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetFileExtension(name), extension);
    }
}

TEST(LocalName, IsTheComputerNameWithoutTheDomain)
{
    const std::string name = GetLocalName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('.'), std::string::npos) << name;
}

TEST(FixNulls, ReplacesOnlyAnAbsentValue)
{
    EXPECT_EQ(FixNulls(std::optional<std::string>{}, "default"), "default");
    EXPECT_EQ(FixNulls(std::optional<std::string>{""}, "default"), "");
    EXPECT_EQ(FixNulls(std::optional<int32_t>{}, 7), 7);
    EXPECT_EQ(FixNulls(std::optional<int32_t>{0}, 7), 0);
    EXPECT_EQ(FixNulls(std::optional<bool>{false}, true), false);
}

} // namespace
} // namespace brcLocator
