// A drive fixture for Search: a temporary folder holding the drive folders, a fake mount table (a
// cifs mount standing for \\SERVER\share) and the events a Search raises, in order.
#pragma once

#include "reports.h"

#include "brcLocator/search.h"
#include "files/environment.h"
#include "general_p.h"
#include "loop/loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace brcLocator::fixture {

// Every event as one line, in the order raised.
class EventRecorder : public SearchEvents {
public:
    void StatusUpdate(JobStatus status, int32_t totalFolders, int32_t folderCount, int32_t totalFiles,
                      int32_t fileCount, const std::string &fileList) override
    {
        lines.push_back("StatusUpdate " + std::to_string(static_cast<int>(status)) + " " +
                        std::to_string(totalFolders) + " " + std::to_string(folderCount) + " " +
                        std::to_string(totalFiles) + " " + std::to_string(fileCount));
        documents.push_back(fileList);
        if (onStatus)
            onStatus(status);
    }
    void SearchUpdate(const std::string &folder, int32_t totalFolders, int32_t folderCount, int32_t totalFiles,
                      int32_t fileCount) override
    {
        lines.push_back("SearchUpdate " + folder + " " + std::to_string(totalFolders) + " " +
                        std::to_string(folderCount) + " " + std::to_string(totalFiles) + " " +
                        std::to_string(fileCount));
        if (onSearch)
            onSearch(folder);
    }

    std::vector<std::string> lines;
    std::vector<std::string> documents; // fileList of each StatusUpdate
    std::function<void(JobStatus)> onStatus;
    std::function<void(const std::string &)> onSearch;
};

// A plain loop on a fake clock, installed as the thread's loop for one test: waiting for a timer
// moves the clock instead of sleeping.
class FakeClockLoop {
public:
    FakeClockLoop()
        : m_loop([this] { return m_now; }, [this](loop::Clock::time_point t) { m_now = t; })
    {
        loop::Install(&m_loop);
    }
    ~FakeClockLoop() { loop::Install(nullptr); }
    void Advance(std::chrono::milliseconds by)
    {
        m_now += by;
        m_loop.ProcessPending();
    }
    loop::PlainLoop &Loop() { return m_loop; }

private:
    loop::Clock::time_point m_now{};
    loop::PlainLoop m_loop;
};

class SearchTest : public ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        Folder("sys");
    }

    std::string Path(const std::string &relative) const { return m_temp / relative; }
    std::string Write(const std::string &relative, const std::string &content = "")
    {
        return m_temp.Write(relative, content);
    }
    std::string Folder(const std::string &relative) { return m_temp.Folder(relative); }

    // Drives "c:=<root>/c;..." from letter=folder pairs below the root, and a mount table with /,
    // the tmpfs <root>/ram, the share \\SERVER\share at <root>/share and a network mount whose
    // source names no server at <root>/broken, and a share of this computer at <root>/pub.
    files::Environment Environment(const std::vector<std::pair<char, std::string>> &drives)
    {
        files::Environment environment;
        std::string table;
        for (const auto &[letter, folder] : drives)
            table += std::string(1, letter) + ":=" + Path(folder) + ";";
        environment.drives = table;
        environment.mountTable = Write("mounts", "/dev/fixture-root / ext4 rw 0 0\n"
                                                 "tmpfs " + Path("ram") + " tmpfs rw 0 0\n"
                                                 "//SERVER/share " + Path("share") + " cifs rw 0 0\n"
                                                 "none " + Path("broken") + " cifs rw 0 0\n"
                                                 "//" + GetLocalName() + "/pub " + Path("pub") + " cifs rw 0 0\n");
        environment.sysBlock = Path("sys");
        return environment;
    }

    // The document with its time stamps and the local computer's name replaced by fixed text.
    static std::string Normalised(const std::string &document)
    {
        static const std::regex stamp("search_(start|end)=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"");
        std::string text = std::regex_replace(document, stamp, "search_$1=\"T\"");
        const std::string host = "\"" + GetLocalName() + "\"";
        for (size_t at = 0; (at = text.find(host, at)) != std::string::npos;)
            text.replace(at, host.size(), "\"HOST\"");
        return text;
    }
};

} // namespace brcLocator::fixture
