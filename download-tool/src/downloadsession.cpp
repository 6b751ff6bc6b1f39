#include "ksdownload/downloadsession.h"

#include "destination_p.h"
#include "handover_p.h"
#include "ksdownload/format.h"
#include "ksdownload/program.h"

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

namespace ksdownload {
namespace {

namespace fs = std::filesystem;
using Label = DownloadView::Label;

constexpr std::string_view kModule = "frmDownload";
const std::string kBreak = "\r\n";
constexpr int kEscape = 27;

kstSOAP::Currency ToServer(qvxTransfer::Currency value) { return kstSOAP::Currency::FromRaw(value.Raw()); }

[[noreturn]] void Report(const std::string &text)
{
    throw com::Error(ToolError, com::Source(ProjectTitle, kModule, "DownloadFile"), text);
}

} // namespace

class DownloadSession::Private : public qvxTransfer::HTTPEvents {
public:
    explicit Private(Program &p) : program(p) {}

    bool Step(std::string_view procedure, ReportFlags flags, const std::function<void()> &statement)
    {
        return program.Step(kModule, procedure, flags, statement);
    }
    // A statement of an event handler: false when the handler must leave.
    bool Handler(std::string_view procedure, const std::function<void()> &statement)
    {
        return Step(procedure, HandlerFlags, statement);
    }
    DownloadView &View()
    {
        if (!view)
            throw com::Error(com::ObjectNotSetError, com::Source(ProjectTitle, kModule, "View"),
                             "The download window is not loaded");
        return *view;
    }
    kstSOAP::SOAP &Server()
    {
        if (!program.SOAP())
            throw com::Error(com::ObjectNotSetError, com::Source(ProjectTitle, kModule, "SOAP"),
                             "Object variable or With block variable not set");
        return *program.SOAP();
    }
    std::string Fit(Label label, const std::string &text)
    {
        std::string fitted = text;
        Step("FitText", RoutineFlags, [&] {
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

    Program &program;
    std::unique_ptr<DownloadView> view;
    std::unique_ptr<qvxTransfer::HTTP> http;
    bool loaded = false;
    bool unloading = false;
    bool transferRunning = false;
    bool releaseAfterTransfer = false;

    bool fCancel = false;
    bool fPaused = false;
    qvxTransfer::Status intTransferStatus = qvxTransfer::Status::Idle;
    int32_t lngDownloadID = 0;
    std::string strFileName;
    int16_t intLastPercent = 0;
};

DownloadSession::DownloadSession(Program &program) : d(std::make_unique<Private>(program)) {}

DownloadSession::~DownloadSession()
{
    if (d->http)
        d->http->SetEvents(nullptr);
}

void DownloadSession::Load()
{
    d->Handler("Form_Load", [&] {
        if (!d->view && d->program.Environment().newView)
            d->view = d->program.Environment().newView(*this);
    });
    d->Handler("Form_Load", [&] {
        d->http = d->program.Environment().newHTTP();
        d->http->SetEvents(d.get());
    });
    d->loaded = true;
    d->unloading = false;
}

void DownloadSession::Unload()
{
    if (!d->loaded || d->unloading)
        return;
    d->unloading = true;
    d->Handler("Form_Unload", [&] {
        if (d->view)
            d->view->Close();
    });
    d->Handler("Form_Unload", [&] { d->program.CloseApp(); });
    d->Handler("Form_Unload", [&] { d->ReleaseTransfer(); });
    d->loaded = false;
}

bool DownloadSession::Loaded() const { return d->loaded; }
bool DownloadSession::Paused() const { return d->fPaused; }
DownloadView *DownloadSession::View() const { return d->view.get(); }

void DownloadSession::DownloadFile(const session::DownloadRequest &request)
{
    Program &program = d->program;
    const std::string &strSource = request.strSource;
    const std::string &strDestination = request.strDestination;
    const std::string &strServerTitle = request.strServerTitle;
    const std::string &strType = request.strType;
    const auto step = [&](const std::function<void()> &statement) {
        d->Step("DownloadFile", RoutineFlags, statement);
    };
    const auto end = [&] {
        if (!d->fPaused && d->loaded)
            Unload();
    };

    d->fCancel = false;
    step([&] {
        DownloadView &v = d->View();
        v.SetCaption("Kestrune Downloader");
        for (const Label label : {Label::Source, Label::Destination, Label::Time, Label::Rate})
            v.SetLabel(label, "");
        v.SetLabel(Label::StatusTitle, "Getting file information...");
        v.Show();
    });
    loop::ProcessPending();

    bool destinationExists = false;
    step([&] { destinationExists = fs::exists(fs::symlink_status(strDestination)); });
    if (destinationExists) {
        const int32_t answer = program.MessageBox(
            strDestination + " already exists" + kBreak + kBreak + "Do you want to overwrite this file?",
            MessageYesNo, ProjectTitle);
        if (answer != AnswerYes)
            return end();
        step([&] { fs::remove(strDestination); });
    }
    loop::ProcessPending();

    step([&] { d->Server().SetSessionID(request.lngSessionID); });
    session::ServerSession &server = program.Session();
    server.strLoginServer = request.strServerURL;
    if (server.strLoginServer.host.empty())
        server.strLoginServer.host = program.Environment().defaultLoginServer;
    server.fLocalServer = false;
    step([&] {
        const auto computerName = program.Environment().computerName;
        d->Server();
        server.PointAtLoginServer(computerName ? computerName() : "");
    });
    step([&] {
        d->Server();
        server.ApplyConnectionSettings(*program.Settings());
    });
    if (server.fLocalServer) {
        step([&] { Report(session::ThisComputerMessage(server.strLoginServer, "Kestrune")); });
        step([&] { d->Server().SetSessionID(0); });
        return end();
    }

    std::string reply;
    step([&] { reply = d->Server().DownloadStart(request.lngURLID, strType, ""); });
    xml::Document document;
    bool loadedReply = false;
    step([&] { loadedReply = !reply.empty() && document.LoadXml(reply); });
    if (!loadedReply) {
        step([&] { Report("Unable to load download XML"); });
        step([&] { d->Server().SetSessionID(0); });
        return end();
    }

    d->lngDownloadID = 0;
    step([&] {
        const auto id = document.DocumentElement().GetAttribute("download_id");
        const std::string text = id.value_or("");
        size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX)
            throw com::Error(com::TypeMismatchError, com::Source(ProjectTitle, kModule, "DownloadFile"),
                             "Type mismatch");
        d->lngDownloadID = static_cast<int32_t>(value);
    });
    if (d->lngDownloadID == 0) {
        std::string message;
        step([&] {
            if (const xml::Node node = document.SelectSingleNode("//message"))
                message = node.Text();
        });
        program.MessageBox(message, 0, ProjectTitle);
        step([&] { d->Server().SetSessionID(0); });
        return end();
    }

    if (strSource.find('/') == std::string::npos) {
        step([&] { d->Server().DownloadEnd(d->lngDownloadID, EndNoFileName, kstSOAP::Currency()); });
        step([&] { Report("Invalid URL supplied - please try another link"); });
        step([&] { d->Server().SetSessionID(0); });
        return end();
    }

    d->strFileName = strSource.substr(strSource.rfind('/') + 1);
    program.SetTempFile(PartialFileOf(strDestination, d->strFileName));

    step([&] {
        qvxTransfer::HTTP &http = *d->http;
        http.SetChunkSize(1024);
        http.SetRollback(4096);
        http.SetTempFilePrefix("_");
        http.SetTempFileSuffix(".ksd");
        http.SetTempFolder("");
        http.SetOverwrite(false);
        http.SetAutoResume(true);
    });
    loop::ProcessPending();
    d->intTransferStatus = qvxTransfer::Status::Started;

    bool resuming = false;
    if (d->fPaused) {
        resuming = true;
    } else {
        bool partialExists = false;
        step([&] { partialExists = fs::exists(fs::symlink_status(program.TempFile())); });
        if (partialExists) {
            const int32_t answer = program.MessageBox("A partially downloaded copy of this file already exists" +
                                                          kBreak + kBreak + "Do you want to try and resume the download?",
                                                      MessageYesNo, ProjectTitle);
            if (answer == AnswerNo)
                step([&] { fs::remove(program.TempFile()); });
            else
                resuming = true;
        }
    }
    d->fPaused = false;

    step([&] {
        d->View().SetLabel(Label::StatusTitle, resuming ? "Resuming download..." : "Starting download...");
        d->View().SetLabel(Label::Source, "");
    });
    loop::ProcessPending();
    step([&] { d->View().SetLabel(Label::StatusTitle, "Saving:"); });
    const std::string sourceText = d->Fit(Label::Source, d->strFileName + " from " + strServerTitle);
    step([&] { d->View().SetLabel(Label::Source, sourceText); });
    const std::string destinationText = d->Fit(Label::Destination, strDestination);
    step([&] { d->View().SetLabel(Label::Destination, destinationText); });
    loop::ProcessPending();
    d->intLastPercent = 0;

    step([&] {
        d->transferRunning = true;
        struct Running {
            Private &p;
            ~Running() { p.transferRunning = false; }
        } running{*d};
        d->http->StartTransfer(strSource, strDestination);
    });
    if (d->releaseAfterTransfer) {
        d->releaseAfterTransfer = false;
        d->http.reset();
    }

    while (d->intTransferStatus == qvxTransfer::Status::Started && d->loaded) {
        if (program.Environment().waitForEvents)
            program.Environment().waitForEvents();
        else
            loop::ProcessPending();
        if (d->fCancel)
            break;
    }
    end();
}

void DownloadSession::Private::Started(const std::string &, const std::string &, const std::string &,
                                       qvxTransfer::Currency totalBytes, bool)
{
    Handler("objHTTP_Started", [&] { View().SetProgressMaximum(totalBytes.Whole()); });
}

void DownloadSession::Private::Update(qvxTransfer::Currency bytesReceived, qvxTransfer::Currency totalBytes,
                                      qvxTransfer::Currency rate, qvxTransfer::Currency time, int16_t percentage)
{
    const char *procedure = "objHTTP_Update";
    if (!Handler(procedure, [&] {
            View().SetProgressFigures(
                {time.ToDouble(), bytesReceived.ToDouble(), totalBytes.ToDouble(), rate.ToDouble(), percentage},
                strFileName);
        }))
        return;
    if (percentage % 10 == 0 && percentage != intLastPercent) {
        if (!Handler(procedure, [&] { Server().DownloadUpdate(lngDownloadID, ToServer(bytesReceived)); }))
            return;
        intLastPercent = percentage;
    }
    Handler(procedure, [&] { View().SetProgressValue(bytesReceived.Whole()); });
}

void DownloadSession::Private::Stopped(qvxTransfer::Status status, qvxTransfer::Currency bytesReceived,
                                       qvxTransfer::Currency, qvxTransfer::Currency, qvxTransfer::Currency)
{
    const char *procedure = "objHTTP_Stopped";
    intTransferStatus = status;
    const auto show = [&](const std::string &text) {
        return Handler(procedure, [&] {
            View().SetLabel(Label::StatusTitle, "");
            View().SetLabel(Label::Source, text);
        });
    };
    if (status == qvxTransfer::Status::Cancelled) {
        if (!show(fPaused ? "Download paused by user!" : "Download cancelled by user!"))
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

    const ToolEnvironment &environment = program.Environment();
    if (intTransferStatus == qvxTransfer::Status::Complete) {
        // The scanner gets the file as one argument of its own: no text in the path can change
        // what runs.
        if (!Handler(procedure, [&] {
                if (!program.Settings()->PluginsUseAVTool())
                    return;
                const std::string scanner = files::LocalPath(program.Settings()->PluginsAVToolPath());
                if (!environment.launcher)
                    return;
                if (const auto failure = StartScanner(*environment.launcher, scanner, program.DestinationFile()))
                    throw com::Error(com::CannotCreateObjectError, com::Source(ProjectTitle, kModule, procedure),
                                     "The virus scanner could not be started: " + *failure);
            }))
            return;
        loop::ProcessPending();
        if (!Handler(procedure, [&] {
                if (!program.OpenWhenDone() || !environment.launcher)
                    return;
                if (const auto failure = OpenWrittenFile(*environment.launcher, program.DestinationFile()))
                    throw com::Error(com::UnspecifiedError, com::Source(ProjectTitle, kModule, procedure),
                                     "The file could not be opened: " + *failure);
            }))
            return;
    } else if (bytesReceived.Raw() > 0 && !fPaused) {
        const int32_t answer =
            program.MessageBox("Do you want to resume this download at a later date?", MessageYesNo, ProjectTitle);
        loop::ProcessPending();
        if (answer == AnswerNo) {
            if (!Handler(procedure, [&] { fs::remove(program.TempFile()); }))
                return;
        }
    }
    Handler(procedure, [&] { Server().SetSessionID(0); });
}

void DownloadSession::Private::Error(int32_t number, const std::string &message, const std::string &source)
{
    Handler("objHTTP_Error", [&] { throw com::Error(number, source, message); });
}

void DownloadSession::butPause_Click()
{
    const char *procedure = "butPause_Click";
    if (d->fPaused) {
        if (!d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Resuming..."); }))
            return;
        d->Handler(procedure, [&] { d->program.Main(); });
        return;
    }
    if (!d->Handler(procedure, [&] { d->View().SetLabel(Label::StatusTitle, "Cancelling..."); }))
        return;
    if (!d->Handler(procedure, [&] {
            if (d->http)
                d->http->StopTransfer();
        }))
        return;
    d->fCancel = true;
    d->fPaused = true;
}

void DownloadSession::butCancel_Click()
{
    const char *procedure = "butCancel_Click";
    d->fCancel = true;
    if (!d->program.ErrorSeen() && !d->fPaused) {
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
    if (keyCode != kEscape)
        return;
    butCancel_Click();
    loop::ProcessPending();
}

void DownloadSession::CloseZone()
{
    const char *procedure = "butControl_MouseUp";
    if (!d->program.ErrorSeen() && !d->fPaused) {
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
