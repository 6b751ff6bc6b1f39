/*
 * Drives one download attempt for the tool's window. DownloadFile shows the window, clears an
 * existing destination, points the server session at the login server, announces the download to
 * get an identifier, and names the partial file. It then configures and runs the HTTP transfer and
 * waits while the transfer stays started. The private part receives the transfer's events: it
 * updates the view, reports progress to the server at each ten percent, and on stopping reports
 * the end, scans and opens a finished file, or offers to keep a partial one. The pause, cancel,
 * Escape and close handlers share the fCancel and fPaused flags with the attempt and with Stopped.
 */
#include "ksdownload/downloadsession.h"

#include "destination_p.h"
#include "handover_p.h"
#include "ksdownload/downloadhost.h"
#include "ksdownload/environment.h"
#include "ksdownload/format.h"

#include "session/downloadrequest.h"
#include "session/serversession.h"

#include "com/error.h"
#include "files/userfolders.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "qvxTransfer/http.h"
#include "xml/xml.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ksdownload {
namespace {

namespace fs = std::filesystem;
using Label = DownloadView::Label;

// The module name given to every error source and handler report from here.
constexpr std::string_view kModule = "frmDownload";
const std::string kBreak = "\r\n";
// Key code of the Escape key, the only key Form_KeyDown acts on.
constexpr int kEscape = 27;

// Passes the raw value unchanged between the two libraries' currency types.
kstSOAP::Currency ToServer(qvxTransfer::Currency value) { return kstSOAP::Currency::FromRaw(value.Raw()); }

// Raises the text as a ToolError from DownloadFile so that the host's handler reports it. Callers
// run it inside a step, so the host's answer decides what follows.
[[noreturn]] void Report(const std::string &text)
{
    throw com::Error(ToolError, com::Source(ProjectTitle, kModule, "DownloadFile"), text);
}

// The partial file goes with what the transfer keeps beside it (its validator), which would
// otherwise stay behind, taking room.
void RemovePartial(const std::string &partial)
{
    // Raising a filesystem_error lets the step's handler report both the path and the cause.
    if (const std::error_code failure = qvxTransfer::RemovePartialFile(partial))
        throw fs::filesystem_error("Cannot remove", partial, failure);
}

} // namespace

// Holds the attempt's state and receives the transfer's events. Load registers it with SetEvents,
// and the DownloadSession destructor detaches it.
class DownloadSession::Private : public qvxTransfer::HTTPEvents {
public:
    explicit Private(DownloadHost &h) : host(h) {}

    // A statement of a routine, which goes on regardless.
    bool Step(std::string_view procedure, const std::function<void()> &statement)
    {
        return ksdownload::Step(host, kModule, procedure, RoutineFlags, statement);
    }
    // A statement of an event handler: false when the handler must leave.
    bool Handler(std::string_view procedure, const std::function<void()> &statement)
    {
        return ksdownload::Step(host, kModule, procedure, HandlerFlags, statement);
    }
    // Throws ObjectNotSetError when no window was made, so a step that uses the view is reported
    // instead of dereferencing null.
    DownloadView &View()
    {
        if (!view)
            throw com::Error(com::ObjectNotSetError, com::Source(ProjectTitle, kModule, "View"),
                             "The download window is not loaded");
        return *view;
    }
    // Throws ObjectNotSetError when the session has no SOAP object, which turns a missing server
    // into a reported step.
    kstSOAP::SOAP &Server()
    {
        if (!host.Session().HasSoap())
            throw com::Error(com::ObjectNotSetError, com::Source(ProjectTitle, kModule, "SOAP"),
                             "Object variable or With block variable not set");
        return host.Session().Soap();
    }
    std::string Fit(Label label, const std::string &text)
    {
        // Starts from the full text, which stands unchanged if measuring the view fails.
        std::string fitted = text;
        Step("FitText", [&] {
            DownloadView &v = View();
            fitted = FitText(v.LabelWidth(label), [&](const std::string &t) { return v.TextWidth(t); }, text);
        });
        return fitted;
    }
    void ReleaseTransfer()
    {
        if (!http)
            return;
        if (transferRunning) {
            // Unloaded from inside the transfer: it stops unheard and goes once StartTransfer returns.
            http->SetEvents(nullptr);
            http->StopTransfer();
            // RunTransfer checks this flag after StartTransfer returns and destroys the object
            // then. Destroying it here would free it under its own running call.
            releaseAfterTransfer = true;
            return;
        }
        http.reset();
    }

    void Started(const std::string &, const std::string &, const std::string &, qvxTransfer::Currency totalBytes,
                 bool) override;
    void Update(qvxTransfer::Currency bytesReceived, qvxTransfer::Currency totalBytes, qvxTransfer::Currency rate,
                qvxTransfer::Currency time, int16_t percentage) override;
    void Stopped(qvxTransfer::Status status, qvxTransfer::Currency bytesReceived, qvxTransfer::Currency totalBytes,
                 qvxTransfer::Currency rate, qvxTransfer::Currency time) override;
    void Error(int32_t number, const std::string &message, const std::string &source) override;

    // The steps of DownloadFile. The window shows "Getting file information...".
    void ShowGettingInformation();
    // An existing destination is deleted once the user agrees; false when not.
    bool ClearDestination(const std::string &strDestination);
    // The server object on the client's session and the login server; false for this computer.
    bool PointAtLoginServer(const session::DownloadRequest &request);
    // DownloadStart and its download identifier; false when the server refuses.
    bool AnnounceDownload(const session::DownloadRequest &request);
    // The file name and the partial file; false when the source names no file.
    bool NameTheFiles(const session::DownloadRequest &request);
    // Sets the transfer's chunking and partial-file naming, then marks the status Started.
    void PrepareTransfer();
    bool DecideResume();
    void ShowSaving(const session::DownloadRequest &request, bool resuming);
    // Runs StartTransfer to its return, then finishes a deferred release or a raised failure.
    void RunTransfer(const session::DownloadRequest &request);
    // A failure the transfer raises instead of an event (a partial file that cannot be written: a
    // full disk) is shown as the transfer's Error events are, and the download ends as an
    // interrupted one: no Stopped follows it.
    void EndAfterFailure(const com::Error &failure);
    // Handles events until the transfer stops, the window unloads or the user cancels.
    void WaitWhileStarted();
    // Unloads the window, unless the download is paused.
    void EndAttempt(DownloadSession &session);

    DownloadHost &host;
    std::unique_ptr<DownloadView> view;
    std::unique_ptr<qvxTransfer::HTTP> http;
    // True from Load until Unload. unloading keeps Unload from running again when its own steps
    // call back into it.
    bool loaded = false;
    bool unloading = false;
    // Set only while StartTransfer runs, so that ReleaseTransfer knows to defer.
    bool transferRunning = false;
    bool releaseAfterTransfer = false;

    // Set by the cancel, pause and close handlers, and ends WaitWhileStarted's loop.
    bool fCancel = false;
    // A pause is a stop with this flag set. Stopped reports it as paused, EndAttempt keeps the
    // window, and the next DecideResume keeps the partial file and clears the flag.
    bool fPaused = false;
    // Started from PrepareTransfer until Stopped stores the transfer's final status.
    qvxTransfer::Status intTransferStatus = qvxTransfer::Status::Idle;
    // The server's identifier from DownloadStart, sent with each update and with the end.
    int32_t lngDownloadID = 0;
    std::string strFileName;
    // The last ten-percent mark reported to the server, so that each mark is sent once.
    int16_t intLastPercent = 0;
    // What the transfer's last Update told, for an end it does not tell itself.
    qvxTransfer::Currency lastReceived;
    qvxTransfer::Currency lastTotal;
};

DownloadSession::DownloadSession(DownloadHost &host) : d(std::make_unique<Private>(host)) {}

DownloadSession::~DownloadSession()
{
    // Detaching first means that destroying the transfer together with Private raises no events
    // into it while it is torn down.
    if (d->http)
        d->http->SetEvents(nullptr);
}

void DownloadSession::Load()
{
    // Each part is its own handler step, so failing to make the view does not stop the transfer
    // from being made. An existing view is kept, and loaded is set even when a step failed.
    d->Handler("Form_Load", [&] {
        if (!d->view && d->host.Environment().newView)
            d->view = d->host.Environment().newView(*this);
    });
    d->Handler("Form_Load", [&] {
        d->http = d->host.Environment().newHTTP();
        d->http->SetEvents(d.get());
    });
    d->loaded = true;
    d->unloading = false;
}

void DownloadSession::Unload()
{
    if (!d->loaded || d->unloading)
        return;
    // Set before the steps so that a call back into Unload from the view or the host returns at
    // once. Only the next Load clears it.
    d->unloading = true;
    d->Handler("Form_Unload", [&] {
        if (d->view)
            d->view->Close();
    });
    d->Handler("Form_Unload", [&] { d->host.CloseApp(); });
    d->Handler("Form_Unload", [&] { d->ReleaseTransfer(); });
    d->loaded = false;
}

bool DownloadSession::Loaded() const { return d->loaded; }
bool DownloadSession::Paused() const { return d->fPaused; }
DownloadView *DownloadSession::View() const { return d->view.get(); }

// The steps of one attempt, in order; a step that ends the attempt answers false.
void DownloadSession::DownloadFile(const session::DownloadRequest &request)
{
    // fCancel is cleared for each attempt. fPaused is kept, because DecideResume reads it to
    // resume a paused download.
    d->fCancel = false;
    d->ShowGettingInformation();
    if (d->ClearDestination(request.strDestination) && d->PointAtLoginServer(request) && d->AnnounceDownload(request) &&
        d->NameTheFiles(request)) {
        d->PrepareTransfer();
        d->ShowSaving(request, d->DecideResume());
        d->RunTransfer(request);
        d->WaitWhileStarted();
    }
    // Runs however the attempt ended, so a refused step also unloads the window unless the
    // download is paused.
    d->EndAttempt(*this);
}

void DownloadSession::Private::ShowGettingInformation()
{
    Step("DownloadFile", [&] {
        DownloadView &v = View();
        v.SetCaption("Kestrune Downloader");
        for (const Label label : {Label::Source, Label::Destination, Label::Time, Label::Rate})
            v.SetLabel(label, "");
        v.SetLabel(Label::StatusTitle, "Getting file information...");
        v.Show();
    });
    // Handles pending events so the window's new state takes effect before the next step.
    loop::ProcessPending();
}

bool DownloadSession::Private::ClearDestination(const std::string &strDestination)
{
    bool destinationExists = false;
    // symlink_status looks at a link itself, so a dangling link also counts as existing, and
    // remove deletes the link rather than its target.
    Step("DownloadFile", [&] { destinationExists = fs::exists(fs::symlink_status(strDestination)); });
    if (destinationExists) {
        const int32_t answer = host.MessageBox(
            strDestination + " already exists" + kBreak + kBreak + "Do you want to overwrite this file?", MessageYesNo,
            ProjectTitle);
        // Any answer but Yes ends the attempt and leaves the file as it is.
        if (answer != AnswerYes)
            return false;
        // A failed removal is reported, and the attempt still goes on.
        Step("DownloadFile", [&] { fs::remove(strDestination); });
    }
    loop::ProcessPending();
    return true;
}

bool DownloadSession::Private::PointAtLoginServer(const session::DownloadRequest &request)
{
    // Every statement is its own step, so one failing does not skip the rest.
    const auto step = [&](const std::function<void()> &statement) { Step("DownloadFile", statement); };
    step([&] { Server().SetSessionID(request.lngSessionID); });
    session::ServerSession &server = host.Session();
    server.SetServer(request.strServerURL);
    // A server URL without a host falls back to the environment's default login server.
    if (server.Server().host.empty())
        server.SetHost(host.Environment().defaultLoginServer);
    step([&] {
        const auto computerName = host.Environment().computerName;
        // Server() is called only to raise the not-set error before the session is used.
        Server();
        server.PointAtLoginServer(computerName ? computerName() : "");
    });
    step([&] {
        Server();
        server.ApplyConnectionSettings(*host.Settings());
    });
    // A download from this computer is refused: the user is told why, and the session identifier
    // is cleared before the attempt ends.
    if (!server.IsLocalServer())
        return true;
    step([&] { Report(session::ThisComputerMessage(server.Server(), "Kestrune")); });
    step([&] { Server().SetSessionID(0); });
    return false;
}

bool DownloadSession::Private::AnnounceDownload(const session::DownloadRequest &request)
{
    const auto step = [&](const std::function<void()> &statement) { Step("DownloadFile", statement); };
    std::string reply;
    step([&] { reply = Server().DownloadStart(request.lngURLID, request.strType, ""); });
    xml::Document document;
    bool loadedReply = false;
    // An empty reply counts as unloadable and is not parsed.
    step([&] { loadedReply = !reply.empty() && document.LoadXml(reply); });
    if (!loadedReply) {
        step([&] { Report("Unable to load download XML"); });
        step([&] { Server().SetSessionID(0); });
        return false;
    }

    lngDownloadID = 0;
    // The identifier must be a whole decimal number that fits in 32 bits. A missing attribute
    // makes stol throw on empty text, trailing characters such as "12x" or an out-of-range value
    // raise a type mismatch, and any failure leaves the identifier at 0.
    step([&] {
        const auto id = document.DocumentElement().GetAttribute("download_id");
        const std::string text = id.value_or("");
        size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX)
            throw com::Error(com::TypeMismatchError, com::Source(ProjectTitle, kModule, "DownloadFile"),
                             "Type mismatch");
        lngDownloadID = static_cast<int32_t>(value);
    });
    // Zero means the server refused. The reply's first message element, when there is one, is
    // shown to the user.
    if (lngDownloadID != 0)
        return true;
    std::string message;
    step([&] {
        if (const xml::Node node = document.SelectSingleNode("//message"))
            message = node.Text();
    });
    host.MessageBox(message, 0, ProjectTitle);
    step([&] { Server().SetSessionID(0); });
    return false;
}

bool DownloadSession::Private::NameTheFiles(const session::DownloadRequest &request)
{
    const std::string &strSource = request.strSource;
    // A source with no slash names no file, so the server is told the download ended with
    // EndNoFileName and a zero byte count.
    if (strSource.find('/') == std::string::npos) {
        Step("DownloadFile", [&] { Server().DownloadEnd(lngDownloadID, EndNoFileName, kstSOAP::Currency()); });
        Step("DownloadFile", [&] { Report("Invalid URL supplied - please try another link"); });
        Step("DownloadFile", [&] { Server().SetSessionID(0); });
        return false;
    }
    // The file name is everything after the last slash: a/b/setup.exe gives setup.exe.
    strFileName = strSource.substr(strSource.rfind('/') + 1);
    // PartialFileOf uses the same "_" prefix and ".ksd" suffix that PrepareTransfer gives the
    // transfer, so DecideResume and RemovePartial act on the transfer's own partial file.
    host.SetTempFile(PartialFileOf(request.strDestination, strFileName));
    return true;
}

void DownloadSession::Private::PrepareTransfer()
{
    Step("DownloadFile", [&] {
        // The prefix and suffix must stay equal to those in PartialFileOf, or the host's temp file
        // would no longer be the transfer's partial file.
        http->SetChunkSize(1024);
        http->SetRollback(4096);
        http->SetTempFilePrefix("_");
        http->SetTempFileSuffix(".ksd");
        http->SetTempFolder("");
        http->SetOverwrite(false);
        http->SetAutoResume(true);
    });
    loop::ProcessPending();
    // Set before the transfer starts, so WaitWhileStarted keeps waiting until a Stopped event
    // changes it.
    intTransferStatus = qvxTransfer::Status::Started;
}

// The transfer continues a partial file by itself (AutoResume): resuming is keeping it.
bool DownloadSession::Private::DecideResume()
{
    bool resuming = false;
    // A paused download resumes without asking.
    if (fPaused) {
        resuming = true;
    } else {
        bool partialExists = false;
        Step("DownloadFile", [&] { partialExists = fs::exists(fs::symlink_status(host.TempFile())); });
        if (partialExists) {
            const int32_t answer = host.MessageBox("A partially downloaded copy of this file already exists" + kBreak +
                                                       kBreak + "Do you want to try and resume the download?",
                                                   MessageYesNo, ProjectTitle);
            // Only an explicit No removes the partial file; any other answer keeps it for
            // resuming.
            if (answer == AnswerNo)
                Step("DownloadFile", [&] { RemovePartial(host.TempFile()); });
            else
                resuming = true;
        }
    }
    // The pause is used up here, so a later stop counts as a cancel unless the user pauses again.
    fPaused = false;
    return resuming;
}

void DownloadSession::Private::ShowSaving(const session::DownloadRequest &request, bool resuming)
{
    Step("DownloadFile", [&] {
        View().SetLabel(Label::StatusTitle, resuming ? "Resuming download..." : "Starting download...");
        View().SetLabel(Label::Source, "");
    });
    loop::ProcessPending();
    Step("DownloadFile", [&] { View().SetLabel(Label::StatusTitle, "Saving:"); });
    const std::string sourceText = Fit(Label::Source, strFileName + " from " + request.strServerTitle);
    Step("DownloadFile", [&] { View().SetLabel(Label::Source, sourceText); });
    const std::string destinationText = Fit(Label::Destination, request.strDestination);
    Step("DownloadFile", [&] { View().SetLabel(Label::Destination, destinationText); });
    loop::ProcessPending();
    // Progress reports to the server start over from 0% for this transfer.
    intLastPercent = 0;
}

void DownloadSession::Private::RunTransfer(const session::DownloadRequest &request)
{
    std::optional<com::Error> failure;
    // Cleared so that an early failure reports zero bytes rather than a previous transfer's
    // figures.
    lastReceived = lastTotal = qvxTransfer::Currency();
    Step("DownloadFile", [&] {
        transferRunning = true;
        // Clears transferRunning however StartTransfer leaves, whether by return or by throw.
        struct Running {
            Private &p;
            ~Running() { p.transferRunning = false; }
        } running{*this};
        try {
            http->StartTransfer(request.strSource, request.strDestination);
        } catch (const com::Error &e) {
            failure = e;
        }
    });
    // A release deferred by ReleaseTransfer happens now, after StartTransfer has returned, and any
    // failure is dropped because the window is gone.
    if (releaseAfterTransfer) {
        releaseAfterTransfer = false;
        http.reset();
    } else if (failure) {
        EndAfterFailure(*failure);
    }
}

void DownloadSession::Private::EndAfterFailure(const com::Error &failure)
{
    // Goes through the same handler path as a transfer's Error event, with a disk-full cause named
    // in the text.
    Error(failure.Number(),
          failure.Number() == qvxTransfer::kDiskFull ? "The disk is full: " + failure.Description()
                                                      : failure.Description(),
          failure.Source());
    // Its bytes stay in the partial file, which the next download continues.
    if (loaded && intTransferStatus == qvxTransfer::Status::Started)
        Stopped(qvxTransfer::Status::Interrupted, lastReceived, lastTotal, {}, {});
}

// An error without a Stopped leaves the status at Started: the window waits for cancel or close.
void DownloadSession::Private::WaitWhileStarted()
{
    while (intTransferStatus == qvxTransfer::Status::Started && loaded) {
        // The environment's wait is used when set; without one the loop handles pending events
        // with no pause between passes.
        if (host.Environment().waitForEvents)
            host.Environment().waitForEvents();
        else
            loop::ProcessPending();
        // Cancel, pause or close ends the wait even while the status is still Started.
        if (fCancel)
            break;
    }
}

void DownloadSession::Private::EndAttempt(DownloadSession &session)
{
    // A paused download keeps its window, so the pause button can resume it.
    if (!fPaused && loaded)
        session.Unload();
}

void DownloadSession::Private::Started(const std::string &, const std::string &, const std::string &,
                                       qvxTransfer::Currency totalBytes, bool)
{
    // The progress bar's maximum is the whole number of total bytes.
    Handler("objHTTP_Started", [&] { View().SetProgressMaximum(totalBytes.Whole()); });
}

void DownloadSession::Private::Update(qvxTransfer::Currency bytesReceived, qvxTransfer::Currency totalBytes,
                                      qvxTransfer::Currency rate, qvxTransfer::Currency time, int16_t percentage)
{
    const char *procedure = "objHTTP_Update";
    // Stored before the handlers run, so an end raised by EndAfterFailure uses the last update's
    // figures even when the view failed.
    lastReceived = bytesReceived;
    lastTotal = totalBytes;
    if (!Handler(procedure, [&] {
            View().SetProgressFigures(
                {time.ToDouble(), bytesReceived.ToDouble(), totalBytes.ToDouble(), rate.ToDouble(), percentage},
                strFileName);
        }))
        return;
    // Reports at 10, 20 … 100 percent, each mark once. Because intLastPercent starts at 0, 0% is
    // not sent on a fresh transfer. The mark is recorded only after the report step returns true.
    if (percentage % 10 == 0 && percentage != intLastPercent) {
        if (!Handler(procedure, [&] { Server().DownloadUpdate(lngDownloadID, ToServer(bytesReceived)); }))
            return;
        intLastPercent = percentage;
    }
    Handler(procedure, [&] { View().SetProgressValue(bytesReceived.Whole()); });
}

void DownloadSession::Private::Stopped(qvxTransfer::Status status, qvxTransfer::Currency bytesReceived,
                                       qvxTransfer::Currency totalBytes, qvxTransfer::Currency, qvxTransfer::Currency)
{
    const char *procedure = "objHTTP_Stopped";
    // The final status is stored first, which also ends WaitWhileStarted's loop.
    intTransferStatus = status;
    const auto show = [&](const std::string &text) {
        return Handler(procedure, [&] {
            View().SetLabel(Label::StatusTitle, "");
            View().SetLabel(Label::Source, text);
        });
    };
    // A stop by the user arrives as Cancelled, and fPaused tells a pause from a cancel both on
    // screen and to the server.
    if (status == qvxTransfer::Status::Cancelled) {
        if (!show(fPaused ? "Download paused by user!" : "Download cancelled by user!"))
            return;
        // No time remains to be counted while the download waits for the user.
        if (fPaused && !Handler(procedure, [&] {
                View().SetLabel(Label::Time,
                                DownloadView::PausedTimeText(bytesReceived.ToDouble(), totalBytes.ToDouble()));
            }))
            return;
        loop::ProcessPending();
        if (!Handler(procedure, [&] {
                Server().DownloadEnd(lngDownloadID, fPaused ? EndPaused : EndCancelled, ToServer(bytesReceived));
            }))
            return;
    } else if (status == qvxTransfer::Status::Complete) {
        if (!show("Download completed!"))
            return;
        loop::ProcessPending();
        if (!Handler(procedure, [&] { Server().DownloadEnd(lngDownloadID, EndCompleted, ToServer(bytesReceived)); }))
            return;
    } else {
        if (!show("Download interrupted!"))
            return;
        loop::ProcessPending();
    }

    const ToolEnvironment &environment = host.Environment();
    if (intTransferStatus == qvxTransfer::Status::Complete) {
        // The scanner gets the file as one argument of its own: no text in the path can change
        // what runs.
        if (!Handler(procedure, [&] {
                // The scan runs only when the settings ask for it and a launcher is set. A launch
                // failure is raised inside the handler, so the host decides whether opening still
                // follows.
                if (!host.Settings()->PluginsUseAVTool())
                    return;
                const std::string scanner = files::LocalPath(host.Settings()->PluginsAVToolPath());
                if (!environment.launcher)
                    return;
                if (const auto failure = StartScanner(*environment.launcher, scanner, host.DestinationFile()))
                    throw com::Error(com::CannotCreateObjectError, com::Source(ProjectTitle, kModule, procedure),
                                     "The virus scanner could not be started: " + *failure);
            }))
            return;
        loop::ProcessPending();
        if (!Handler(procedure, [&] {
                // The file is opened only when the host asks for it and a launcher is set.
                if (!host.OpenWhenDone() || !environment.launcher)
                    return;
                if (const auto failure = OpenWrittenFile(*environment.launcher, host.DestinationFile()))
                    throw com::Error(com::UnspecifiedError, com::Source(ProjectTitle, kModule, procedure),
                                     "The file could not be opened: " + *failure);
            }))
            return;
    } else if (bytesReceived.Raw() > 0 && !fPaused) {
        const int32_t answer =
            host.MessageBox("Do you want to resume this download at a later date?", MessageYesNo, ProjectTitle);
        loop::ProcessPending();
        if (answer == AnswerNo) {
            if (!Handler(procedure, [&] { RemovePartial(host.TempFile()); }))
                return;
        }
    }
    // The session identifier is cleared at the end of every path that reaches here; a handler that
    // returned earlier leaves it set.
    Handler(procedure, [&] { Server().SetSessionID(0); });
}

void DownloadSession::Private::Error(int32_t number, const std::string &message, const std::string &source)
{
    // Rethrows the transfer's error inside a handler so the host reports it like any other error.
    // The handler's answer is not used.
    Handler("objHTTP_Error", [&] { throw com::Error(number, source, message); });
}

void DownloadSession::butPause_Click()
{
    const char *procedure = "butPause_Click";
    // While paused the button resumes, handing the next attempt to the host's Main.
    if (d->fPaused) {
        if (!d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Resuming..."); }))
            return;
        d->Handler(procedure, [&] { d->host.Main(); });
        return;
    }
    if (!d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Cancelling..."); }))
        return;
    if (!d->Handler(procedure, [&] {
            if (d->http)
                d->http->StopTransfer();
        }))
        return;
    // Together the flags end the wait and make the stop count as a pause for EndAttempt and the
    // next DecideResume.
    d->fCancel = true;
    d->fPaused = true;
}

void DownloadSession::butCancel_Click()
{
    const char *procedure = "butCancel_Click";
    d->fCancel = true;
    // During a download with no error and no pause, Cancel stops the transfer and leaves the rest
    // to Stopped. After an error, or while paused, it unloads the window.
    if (!d->host.ErrorSeen() && !d->fPaused) {
        if (!d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Cancelling..."); }))
            return;
        d->fPaused = false;
        d->Handler(procedure, [&] {
            if (d->http)
                d->http->StopTransfer();
        });
        return;
    }
    d->Handler(procedure, [&] { Unload(); });
}

void DownloadSession::Form_KeyDown(int keyCode)
{
    // Only Escape acts, and it acts as a click on Cancel.
    if (keyCode != kEscape)
        return;
    butCancel_Click();
    loop::ProcessPending();
}

void DownloadSession::CloseZone()
{
    const char *procedure = "butControl_MouseUp";
    // Makes the same choice as Cancel, but fCancel is set after the handlers, even when a step
    // returned false.
    if (!d->host.ErrorSeen() && !d->fPaused) {
        if (d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Cancelling..."); }))
            d->Handler(procedure, [&] {
                if (d->http)
                    d->http->StopTransfer();
            });
    } else {
        d->Handler(procedure, [&] { Unload(); });
    }
    d->fCancel = true;
}

} // namespace ksdownload
