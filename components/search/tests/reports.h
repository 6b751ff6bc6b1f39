// A test fixture that sees what reaches the thread's error logger: every report made during the
// test, with its number, project, module, procedure, source and description.
#pragma once

#include "eventhandler_p.h"

#include "logger/eventlogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace brcLocator::testing {

struct Report {
    std::string type, number, project, module, procedure, source, description;
};

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CurrentLogger(), nullptr) << "a logger was left over by an earlier test";
        m_dir = std::filesystem::temp_directory_path() /
                ("brcLocator_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ReportWarning(0, "makes the logger", "test", "SetUp");
        CurrentLogger()->SetLogFile((m_dir / "error.log").string());
        (void)CurrentLogger()->Events();
        CurrentLogger()->ClearEvents();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Every report written since SetUp, from the log file the fixture gave the logger.
    std::vector<Report> Reports() const
    {
        std::vector<Report> reports;
        std::ifstream in(m_dir / "error.log");
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            for (size_t start = 0;;) {
                const size_t tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            if (fields.size() == 8)
                reports.push_back({fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
        }
        return reports;
    }

    std::filesystem::path m_dir;
    LoggerScope m_scope; // releases the logger when the test ends
};

} // namespace brcLocator::testing
