/*
 * Checks that a ScopedEnv puts an environment variable back as the caller had it, set or unset,
 * when it goes, including values changed later through Set and nested scopes of one variable. Each
 * case puts the variable in its state before, opens a scope, checks the value during it, then
 * checks the value after.
 */
#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char *Name = "KESTRUNE_SCOPEDENV_TEST";

// Tells an unset variable (nullopt) apart from one set to an empty string, which the cases {"",
// "x"} and {"old", ""} depend on.
std::optional<std::string> Value()
{
    const char *value = std::getenv(Name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnv, PutsTheCallersValueOrItsAbsenceBack)
{
    struct Case {
        const char *before; // null: not set
        const char *during; // null: removed
    };
    const Case cases[] = {
        {nullptr, "x"}, {nullptr, nullptr}, {"old", "new"}, {"old", nullptr}, {"", "x"}, {"old", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.before ? c.before : "(unset)") << " -> "
                                          << (c.during ? c.during : "(unset)"));
        c.before ? ::setenv(Name, c.before, 1) : ::unsetenv(Name);
        {
            const testsupport::ScopedEnv env(Name, c.during);
            EXPECT_EQ(Value(), c.during ? std::optional<std::string>(c.during) : std::nullopt);
        }
        EXPECT_EQ(Value(), c.before ? std::optional<std::string>(c.before) : std::nullopt);
    }
    ::unsetenv(Name);
}

TEST(ScopedEnv, LaterChangesInTheScopeAreUndoneToo)
{
    ::setenv(Name, "caller", 1);
    {
        // Set takes null to remove the variable and a string to set it; what the scope puts back
        // is still the caller's value, not "first".
        testsupport::ScopedEnv env(Name, std::string("first"));
        env.Set(nullptr);
        EXPECT_EQ(Value(), std::nullopt);
        env.Set(std::string("second"));
        EXPECT_EQ(Value(), "second");
        {
            // Nested scopes of one variable unwind in order.
            const testsupport::ScopedEnv inner(Name, "inner");
            EXPECT_EQ(Value(), "inner");
        }
        EXPECT_EQ(Value(), "second");
    }
    EXPECT_EQ(Value(), "caller");
    ::unsetenv(Name);
}

} // namespace
