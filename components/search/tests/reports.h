// A test fixture that sees what reaches the thread's error logger: every report made during the
// test, with its number, project, module, procedure, source and description; and the events an
// events element holds.
#pragma once

#include "eventhandler_p.h"

#include "logger/eventlogger.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace brcLocator::fixture {

struct Report {
    std::string type, number, project, module, procedure, source, description;
};

// (type, description) of every event that `pattern` selects from `from`, each description as a
// reader of the events element sees it.
inline std::vector<std::pair<std::string, std::string>> EventsOf(const xml::Node &from,
                                                                 const std::string &pattern = "event")
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &event : from.SelectNodes(pattern))
        out.emplace_back(event.GetAttribute("type").value_or("?"),
                         logger::UnwrapDescription(event.SelectSingleNode("description").Text()));
    return out;
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CurrentLogger(), nullptr) << "a logger was left over by an earlier test";
        ReportWarning(0, "makes the logger", "test", "SetUp");
        CurrentLogger()->SetLogFile((m_dir / "error.log").string());
        (void)CurrentLogger()->Events();
        CurrentLogger()->ClearEvents();
    }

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

    testsupport::TempDir m_temp{"brcLocator"};
    std::filesystem::path m_dir = m_temp.Path();
    LoggerScope m_scope; // releases the logger when the test ends, before the folder goes
};

} // namespace brcLocator::fixture
