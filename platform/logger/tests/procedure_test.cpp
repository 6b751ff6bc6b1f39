/*
 * Tests that a Procedure runs the statements given to Run in order and reports each one that
 * throws to its ErrorEntry. By default it goes on past a failure, and Run returns false. In
 * FollowAnswer mode the entry's answer decides whether the failing statement is retried, skipped
 * or the procedure is left. Once the procedure is left, later Runs do nothing.
 */
#include "logger/eventlogger.h"
#include "logger/procedure.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace logger {
namespace {

// One HandleError call as the entry saw it, compared field by field through the defaulted
// operator== so whole report lists can be checked at once.
struct Failure {
    int32_t number;
    std::string description, source, module, procedure;
    bool goOn;
    bool operator==(const Failure &) const = default;
};

// Records every failure and answers from a script (ActionLeave once the script is spent).
class ScriptedEntry final : public ErrorEntry {
public:
    explicit ScriptedEntry(std::deque<int32_t> answers = {}) : m_answers(std::move(answers)) {}
    std::string_view Project() const override { return "kstTest"; }
    int32_t HandleError(int32_t number, std::string_view description, std::string_view source,
                        std::string_view module, std::string_view procedure, bool goOn) override
    {
        // Every call is recorded before it is answered, including those with goOn set, so a test
        // sees each report exactly once.
        failures.push_back({number, std::string(description), std::string(source), std::string(module),
                            std::string(procedure), goOn});
        // A goOn report never takes an answer from the script; the script is spent only on reports
        // that ask what to do.
        if (goOn)
            return ActionGoOn;
        if (m_answers.empty())
            return ActionLeave;
        const int32_t answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    std::vector<Failure> failures;

private:
    std::deque<int32_t> m_answers;
};

TEST(Procedure, GoesOnPastFailingStatementsAndReportsEachOnce)
{
    ScriptedEntry entry;
    std::vector<int> ran;
    Procedure proc(entry, "basGeneral", "Refresh");
    EXPECT_FALSE(proc.Run([&] { ran.push_back(1); },
                          [&] {
                              ran.push_back(2);
                              // A com::Error keeps its own number, description and source; only
                              // module and procedure come from the Procedure.
                              throw com::Error(com::ObjectError(7), "kstTest.Other.Place", "own failure");
                          },
                          [&] { ran.push_back(3); }));
    // True because none of its statements failed: an earlier failure does not make the procedure
    // left.
    EXPECT_TRUE(proc.Run([&] { ran.push_back(4); }));
    // A std::exception becomes UnspecifiedError with its what() text, and the source is built as
    // Project().module.procedure, here "kstTest.basGeneral.Refresh".
    EXPECT_FALSE(proc.Run([] { throw std::runtime_error("plain failure"); }));
    EXPECT_FALSE(proc.Run([] { throw 42; }));
    EXPECT_FALSE(proc.Left());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(entry.failures,
              (std::vector<Failure>{
                  {com::ObjectError(7), "own failure", "kstTest.Other.Place", "basGeneral", "Refresh", true},
                  {com::UnspecifiedError, "plain failure", "kstTest.basGeneral.Refresh", "basGeneral", "Refresh", true},
                  {com::UnspecifiedError, "Unknown error", "kstTest.basGeneral.Refresh", "basGeneral", "Refresh", true},
              }));
}

TEST(Procedure, FollowingTheAnswerRetriesGoesOnOrLeaves)
{
    struct Case {
        const char *name;
        std::deque<int32_t> answers;
        std::vector<int> ran;
        bool left;
    };
    // Each script holds one answer per failure. For example, "retry until it works" fails
    // statement 2 twice, and it succeeds on the third attempt, giving {1, 2, 2, 2, 3}.
    const Case cases[] = {
        {"retry until it works", {ActionRetry, ActionRetry}, {1, 2, 2, 2, 3}, false},
        {"go on", {ActionGoOn}, {1, 2, 3}, false},
        {"leave", {ActionLeave}, {1, 2}, true},
        {"retry, then leave", {ActionRetry, ActionLeave}, {1, 2, 2}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEntry entry(c.answers);
        std::vector<int> ran;
        int attempts = 0;
        Procedure proc(entry, "Search", "Class_Initialize", Procedure::OnError::FollowAnswer);
        proc.Run([&] { ran.push_back(1); },
                 [&] {
                     ran.push_back(2);
                     // attempts counts across retries, so the statement throws exactly
                     // answers.size() times and then succeeds.
                     if (++attempts <= static_cast<int>(c.answers.size()))
                         throw com::Error(5, "", "fails");
                 },
                 [&] { ran.push_back(3); });
        EXPECT_EQ(proc.Left(), c.left);
        // Once left, nothing more runs.
        EXPECT_EQ(proc.Run([&] { ran.push_back(4); }), !c.left);
        std::vector<int> expected = c.ran;
        if (!c.left)
            expected.push_back(4);
        EXPECT_EQ(ran, expected);
        // In FollowAnswer mode every report carries goOn false, so each answer comes from the
        // script.
        for (const auto &failure : entry.failures)
            EXPECT_FALSE(failure.goOn);
    }
}

} // namespace
} // namespace logger
