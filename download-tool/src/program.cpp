/*
 * Program runs the tool once per Main. Main builds the settings and a SOAP object from the
 * environment, reads the single argument file, parses it into a download request, checks the
 * destination, and hands the request to one reused DownloadSession window. Each statement runs
 * through Step with the module and procedure name, and Main stops as soon as Step returns false.
 * CloseApp tears down, in order, the session ID, the window, the SOAP object, the settings and the
 * event logger. The SOAP object's session ID is zeroed before it is replaced or released.
 */
#include "ksdownload/program.h"

#include "destination_p.h"
#include "session/arguments.h"
#include "session/downloadrequest.h"
#include "session/serversession.h"
#include "ksdownload/downloadsession.h"

#include "com/error.h"
#include "files/userfolders.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "logger/eventlogger.h"
#include "loop/loop.h"

#include <optional>

namespace ksdownload {
namespace {

// Module name given to Step and passed on to the error entry.
constexpr std::string_view kModule = "basGeneral";
// Mode set on the event logger when HandleError first creates it.
constexpr int32_t kLoggerMode = 1;
// Line break used to build the heading of Main's message boxes.
const std::string kBreak = "\r\n";

} // namespace

// The program's state. The generic fields hold the current MessageBox call, errorSeen records any
// report since Main began, and closing guards CloseApp against running inside itself.
class Program::Private {
public:
    ToolEnvironment environment;
    std::unique_ptr<kstConfig::Settings> settings;
    session::ServerSession session;
    std::unique_ptr<logger::EventLogger> eventLogger;
    std::unique_ptr<DownloadSession> window;
    bool openWhenDone = false;
    std::string destinationFile;
    std::string tempFile;
    bool genericQuestion = false;
    std::string genericMessage;
    int32_t genericAnswer = 0;
    bool errorSeen = false;
    bool closing = false;

    // Sets SessionID to 0 before letting the object go, so the client's session is never logged out.
    void ReleaseSOAP()
    {
        if (!session.HasSoap())
            return;
        session.Soap().SetSessionID(0);
        session.ReleaseSoap();
    }
};

Program::Program(ToolEnvironment environment) : d(std::make_unique<Private>())
{
    d->environment = std::move(environment);
}

Program::~Program()
{
    // The window's logic goes first: it may still hold a transfer. The session is the client's.
    d->window.reset();
    d->ReleaseSOAP();
}

void Program::Main()
{
    // Cleared so that ErrorSeen reflects only this run of Main.
    d->errorSeen = false;
    // Returns Step's result, so each step below can end Main.
    const auto step = [&](const std::function<void()> &statement) {
        return Step(*this, kModule, "Main", HandlerFlags, statement);
    };
    if (!step([&] { d->settings = d->environment.newSettings(); }))
        return;
    if (!step([&] {
            // An earlier SOAP object, for example from a Main run to resume a download, has its ID
            // zeroed before a new one replaces it.
            d->ReleaseSOAP();
            d->session.SetSoap(d->environment.newSOAP());
        }))
        return;

    // The argument is the path of the file that holds the nine fields (never the fields themselves,
    // which carry the client's session).
    session::ArgumentText argument;
    const std::vector<std::string> &commandLine = d->environment.commandLine;
    if (!step([&] {
            // With no argument or several, argument stays empty, no request is parsed, and the
            // "Invalid parameters" box follows.
            if (commandLine.size() == 1)
                argument = session::ReadArgumentFile(commandLine.front());
        }))
        return;
    loop::ProcessPending();
    // The title followed by three line breaks, so each refusal appears under the title.
    const std::string heading = std::string(ProjectTitle) + kBreak + kBreak + kBreak;
    if (!argument.refusal.empty()) {
        MessageBox(heading + argument.refusal, MessageCritical, ProjectTitle);
        return;
    }
    std::optional<session::DownloadRequest> request;
    if (commandLine.size() == 1 && !step([&] { request = session::DownloadRequest::Parse(argument.text); }))
        return;
    if (!request) {
        MessageBox(heading + "Invalid parameters supplied", MessageCritical, ProjectTitle);
        return;
    }
    // Kept for the window, which reads them through OpenWhenDone and DestinationFile.
    d->openWhenDone = request->fOpenWhenDone;
    d->destinationFile = request->strDestination;

    std::string refusal;
    if (!step([&] {
            // Without settings the folder passed is empty, and the destination tests show a patch
            // is then refused.
            refusal = CheckDestination(request->strDestination, request->strType,
                                       d->settings ? files::LocalPath(d->settings->PatchPath()) : "");
        }))
        return;
    if (!refusal.empty()) {
        MessageBox(heading + refusal, MessageCritical, ProjectTitle);
        return;
    }

    step([&] {
        // The window is created once and loaded only if needed, so a later Main reuses the same
        // window.
        if (!d->window)
            d->window = std::make_unique<DownloadSession>(*this);
        if (!d->window->Loaded())
            d->window->Load();
        d->window->DownloadFile(*request);
    });
}

void Program::CloseApp()
{
    if (d->closing)
        return;
    // Reset at the end, so a later call can close again.
    d->closing = true;
    const auto step = [&](const std::function<void()> &statement) {
        Step(*this, kModule, "CloseApp", CloseAppFlags, statement);
    };
    step([&] {
        // The ID is zeroed first, before the window unloads.
        if (d->session.HasSoap())
            d->session.Soap().SetSessionID(0);
    });
    step([&] {
        if (d->window && d->window->Loaded())
            d->window->Unload();
    });
    step([&] { d->ReleaseSOAP(); });
    step([&] { d->settings.reset(); });
    step([&] { d->eventLogger.reset(); });
    d->closing = false;
}

int32_t Program::HandleError(int32_t number, const std::string &description, std::string_view module,
                             std::string_view procedure, ReportFlags flags, const std::string &source)
{
    // The logger is created on the first report, not in the constructor.
    if (!d->eventLogger) {
        d->eventLogger = std::make_unique<logger::EventLogger>();
        d->eventLogger->SetMode(kLoggerMode);
    }
    d->errorSeen = true;
    const int32_t action = d->eventLogger->Log(number, description, logger::EventError, ProjectTitle, module,
                                               procedure, flags.display, flags.display, source, 0);
    // The tool keeps no log file: a report meant for the user, or the tool's own, is shown, or
    // nobody would learn why the download stopped.
    if ((flags.display || number == ToolError) && d->environment.messages) {
        // Any exception from the message window is dropped, so reporting an error cannot itself
        // throw.
        try {
            d->environment.messages->ShowModal(description, false);
        } catch (...) {
        }
    }
    // goOn overrides whatever action the logger chose.
    return flags.goOn ? logger::ActionGoOn : action;
}

bool Program::ErrorSeen() const { return d->errorSeen; }

int32_t Program::MessageBox(const std::string &message, int32_t flags, std::string_view /*title*/)
{
    d->genericQuestion = (flags & MessageYesNo) != 0;
    d->genericMessage = message;
    // A window closed without an answer gives none, not the answer to the question before.
    d->genericAnswer = 0;
    // A missing message window throws inside Step, and genericAnswer stays 0.
    Step(*this, kModule, "MessageBox", RoutineFlags, [&] {
        if (!d->environment.messages)
            throw com::Error(com::ObjectNotSetError, com::Source(ProjectTitle, kModule, "MessageBox"),
                             "Object variable or With block variable not set");
        // A statement, or a window closed without Yes or No, gives no value and leaves the answer
        // at 0.
        if (const auto answer = d->environment.messages->ShowModal(d->genericMessage, d->genericQuestion))
            d->genericAnswer = *answer;
    });
    d->genericMessage.clear();
    return d->genericAnswer;
}

kstConfig::Settings *Program::Settings() const { return d->settings.get(); }
session::ServerSession &Program::Session() const { return d->session; }

bool Program::OpenWhenDone() const { return d->openWhenDone; }
const std::string &Program::DestinationFile() const { return d->destinationFile; }
const std::string &Program::TempFile() const { return d->tempFile; }
void Program::SetTempFile(std::string path) { d->tempFile = std::move(path); }
DownloadSession *Program::Window() const { return d->window.get(); }
// 0 once a window exists; 1 when Main stopped before creating one.
int Program::ExitStatus() const { return d->window ? 0 : 1; }
const ToolEnvironment &Program::Environment() const { return d->environment; }

} // namespace ksdownload
