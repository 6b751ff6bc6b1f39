// Linked into every test program. Each test gets its own settings folder, made before the test and
// removed after it: a setting one test leaves behind is never read by another, in one process or side
// by side under ctest. The folders lie under the program's KESTRUNE_HOME (the build's
// test-home/<program>), else the temporary folder.
// With KESTRUNE_NO_SKIP=1 (set by CI) a skipped test fails: there every skip condition (no web
// engine, no keyring, no nginx, no wide CRC) is a machine that cannot test what it must.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateHome : public ::testing::EmptyTestEventListener {
public:
    PrivateHome()
    {
        const char *home = std::getenv("KESTRUNE_HOME");
        m_base = home && *home ? home : (std::filesystem::temp_directory_path() / "kestrune-test-home").string();
        const char *noSkip = std::getenv("KESTRUNE_NO_SKIP");
        m_noSkip = noSkip && std::string(noSkip) == "1";
    }

private:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        std::filesystem::create_directories(m_base);
        std::string pattern = m_base + "/test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        m_folder = pattern;
        ::setenv("KESTRUNE_HOME", m_folder.c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        // The test is still the current one: the failure is recorded against it.
        if (test.result()->Skipped() && m_noSkip)
            ADD_FAILURE() << "Skipped, and KESTRUNE_NO_SKIP=1 makes a skip a failure";
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        ::setenv("KESTRUNE_HOME", m_base.c_str(), 1);
    }

    std::string m_base;
    std::string m_folder;
    bool m_noSkip = false;
};

// Before main: the listener is in place whichever main the program has.
const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateHome);
    return true;
}();

} // namespace
