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

logger::ErrorEntry &LibraryErrorEntry()
{
    class Entry final : public logger::ErrorEntry {
    public:
        std::string_view Project() const override { return ProjectName; }
        int32_t HandleError(int32_t number, std::string_view description, std::string_view source,
                            std::string_view module, std::string_view procedure, bool goOn) override
        {
            return brcLocator::HandleError(number, description, logger::EventError, ProjectName, module, procedure,
                                           false, false, source, 0, goOn);
        }
    };
    static Entry entry;
    return entry;
}

} // namespace brcLocator
