// The program as the download window's logic sees it: the reports its error entry took, the
// messages it showed with scripted answers, how often Main and CloseApp ran, and the settings and
// server session the test gives it.
#pragma once

#include "fakes.h"

#include "ksdownload/downloadhost.h"
#include "ksdownload/environment.h"

#include "session/serversession.h"

#include "com/error.h"
#include "kstConfig/settings.h"

#include <memory>
#include <string>
#include <vector>

namespace ksdownload::test {

class FakeHost : public DownloadHost {
public:
    struct Report {
        int32_t number;
        std::string description, procedure, source;
    };

    int32_t HandleError(int32_t number, const std::string &description, std::string_view,
                        std::string_view procedure, ReportFlags flags, const std::string &source) override
    {
        reports.push_back({number, description, std::string(procedure), source});
        return flags.goOn ? 5 : handlerAction;
    }
    bool ErrorSeen() const override { return !reports.empty(); }
    int32_t MessageBox(const std::string &message, int32_t flags, std::string_view) override
    {
        return messages.ShowModal(message, (flags & MessageYesNo) != 0).value_or(0);
    }
    kstConfig::Settings *Settings() const override { return settings.get(); }
    session::ServerSession &Session() const override { return session; }
    const std::string &DestinationFile() const override { return destination; }
    bool OpenWhenDone() const override { return openWhenDone; }
    const std::string &TempFile() const override { return tempFile; }
    void SetTempFile(std::string path) override { tempFile = std::move(path); }
    const ToolEnvironment &Environment() const override { return environment; }
    void Main() override { ++mains; }
    void CloseApp() override { ++closes; }

    // The action of the entry for a handler's report: 3 leave, 4 retry, 5 go on.
    int32_t handlerAction = 5;
    std::vector<Report> reports;
    FakeMessages messages;
    std::unique_ptr<kstConfig::Settings> settings;
    mutable session::ServerSession session;
    std::string destination;
    bool openWhenDone = false;
    std::string tempFile;
    ToolEnvironment environment;
    int mains = 0;
    int closes = 0;
};

} // namespace ksdownload::test
