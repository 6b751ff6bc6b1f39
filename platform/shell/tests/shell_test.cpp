#include "shell/shell.h"

#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(CheckOpenTarget, OpensOnlyWebAddressesAndExistingLocalFiles)
{
    testsupport::TempDir tmp;
    const std::string file = tmp.Write("patch notes.txt", "x");
    struct Case {
        std::string text;
        std::string target; // empty: refused
    };
    const Case cases[] = {
        {"http://www.example.com/help.htm", "http://www.example.com/help.htm"},
        {"HTTPS://example.com/a?b=c&d", "HTTPS://example.com/a?b=c&d"},
        {file, file},
        {"file://" + tmp / "patch%20notes.txt", file},
        {"file://localhost" + file, file},
        {tmp.Path(), tmp.Path()},
        {"", ""},
        {"http://", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com/x", ""},
        {"mailto:a@b.c", ""},
        {"-x", ""},
        {"notes.txt", ""},
        {tmp / "missing.txt", ""},
        {"file://otherhost" + file, ""},
        {"file://" + tmp / "bad%zz", ""},
        {"http://example.com/\nx", ""},
        {"/usr/bin/true\t", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto checked = shell::CheckOpenTarget(c.text);
        EXPECT_EQ(checked.target, c.target);
        EXPECT_EQ(checked.refusal.empty(), !c.target.empty()) << checked.refusal;
    }
}

TEST(StartProgram, PassesEachArgumentAsWritten)
{
    testsupport::TempDir tmp;
    const std::string out = tmp / "out.txt";
    const std::string tricky = "a b; touch " + tmp / "pwned" + " $(id) `id` \"q\" 'q'";
    ASSERT_EQ(shell::StartProgram("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
                                               tricky, out}),
              std::nullopt);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(testsupport::TempDir::ReadFile(out), tricky);
    EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST(StartProgram, AMissingProgramIsAnError)
{
    const auto error = shell::StartProgram("/nonexistent/kestrune-no-such-program", {});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("kestrune-no-such-program"), std::string::npos);
}

TEST(Open, RefusesBeforeStartingAnything)
{
    const auto error = shell::Open("javascript:alert(1)");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("only web addresses and local files"), std::string::npos);
}

} // namespace
