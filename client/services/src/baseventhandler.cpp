#include "services/baseventhandler.h"

#include "kstConfig/settings.h"
#include "logger/eventlogger.h"
#include "registry/registry.h"
#include "services/client.h"
#include "services/desktop.h"

#include <filesystem>

namespace Kestrune {

namespace {

std::string LogFolder(Client &client)
{
    if (client.HasSettings()) {
        // The entry has no error path: a data folder that cannot be read leaves the log with the
        // program.
        try {
            std::string folder = client.Settings().DataPath();
            if (!folder.empty())
                return folder;
        } catch (...) {
        }
    }
    return client.Program().ProgramFolder();
}

} // namespace

int16_t HandleError(Client &client, int32_t number, std::string_view description, int32_t eventType,
                    std::string_view project, std::string_view module, std::string_view procedure, bool flag1,
                    bool flag2, std::string_view source, int32_t reserved, bool goOn)
{
    logger::EventLogger &log = client.Program().ErrorLog([&client] {
        auto log = std::make_unique<logger::EventLogger>();
        log->SetMode(logger::ModeAsk);
        const std::filesystem::path folder = LogFolder(client);
        std::error_code ignored; // an unwritable log is the logger's to note, not the entry's
        std::filesystem::create_directories(folder, ignored);
        log->SetLogFile((folder / "error.log").string());
        log->SetAnswerWindow([&desktop = client.desktop](const logger::Report &report) {
            return desktop.AskErrorAction(report);
        });
        return log;
    });
    client.desktop.RestoreCursor();
    // A setting that cannot be written is no failure of the step that wanted to keep it, and asking
    // to retry or leave it would not mend a read-only folder: the user is told once a run, with the
    // folder its description names, each one is logged, and the procedure goes on.
    if (number == registry::CannotWriteError) {
        log.Log(number, description, eventType, project, module, procedure, false, false, source, reserved);
        if (!client.Program().UnwritableSettingsSaid()) {
            client.Program().SetUnwritableSettingsSaid();
            client.desktop.ShowErrorMessage(std::string(UnwritableSettingsMessage) + "\r\n\r\n" + std::string(description),
                                            std::string(ProjectTitle));
        }
        return logger::ActionGoOn;
    }
    const int32_t answer =
        log.Log(number, description, eventType, project, module, procedure, flag1, flag2, source, reserved);
    if (goOn)
        return logger::ActionGoOn;
    return static_cast<int16_t>(answer);
}

std::string_view ClientErrorEntry::Project() const { return ProjectTitle; }

int32_t ClientErrorEntry::HandleError(int32_t number, std::string_view description, std::string_view source,
                                      std::string_view module, std::string_view procedure, bool goOn)
{
    const bool display = m_kind == ProcedureKind::EventHandler && !goOn;
    return Kestrune::HandleError(m_client, number, description, logger::EventError, ProjectTitle, module, procedure,
                                 display, display, source, 0, goOn);
}

} // namespace Kestrune
