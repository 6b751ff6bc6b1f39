#include "eventhandler_p.h"

#include "logger/eventlogger.h"

#include <memory>

namespace brcLocator {

namespace {

struct ThreadLogger {
    std::unique_ptr<logger::EventLogger> logger;
    long liveScopes = 0;
};

ThreadLogger &ThisThread()
{
    thread_local ThreadLogger state;
    return state;
}

} // namespace

int32_t HandleError(int32_t number, std::string_view description, int32_t eventType, std::string_view project,
                    std::string_view module, std::string_view procedure, bool display1, bool display2,
                    std::string_view source, int32_t reserved, bool goOn)
{
    auto &state = ThisThread();
    if (!state.logger) {
        state.logger = std::make_unique<logger::EventLogger>();
        state.logger->SetMode(logger::ModeCollect);
    }
    const int32_t answer = state.logger->Log(number, description, eventType, project, module, procedure, display1,
                                             display2, source, reserved);
    return goOn ? logger::ActionGoOn : answer;
}

void ReportWarning(int32_t number, std::string_view description, std::string_view module,
                   std::string_view procedure)
{
    HandleError(number, description, logger::EventWarning, ProjectName, module, procedure, true, true, "", 0, false);
}

logger::EventLogger *CurrentLogger() { return ThisThread().logger.get(); }

LoggerScope::LoggerScope() { ++ThisThread().liveScopes; }

LoggerScope::LoggerScope(const LoggerScope &) : LoggerScope() {}

LoggerScope::~LoggerScope()
{
    auto &state = ThisThread();
    if (--state.liveScopes == 0)
        state.logger.reset();
}

int32_t Procedure::Report(int32_t number, std::string_view description, std::string_view source)
{
    return HandleError(number, description, logger::EventError, ProjectName, m_module, m_procedure, false, false,
                       source, 0, !m_followAnswer);
}

int32_t Procedure::ReportOther(std::string_view description)
{
    return Report(com::UnspecifiedError, description, com::Source(ProjectName, m_module, m_procedure));
}

bool Procedure::Retry(int32_t action)
{
    if (action == logger::ActionRetry)
        return true;
    if (action != logger::ActionGoOn)
        m_left = true;
    return false;
}

} // namespace brcLocator
