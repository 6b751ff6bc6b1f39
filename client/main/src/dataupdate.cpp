// The data update: the server's application data header against the local data's date, the
// download of newer data through the window's transfer object, and the patch refresh after it.
#include "main/dataupdate.h"

#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/programhost.h"

#include "kiterrorentry_p.h"
#include "main/screens.h"
#include "main/searchrunhost.h"

#include "services/applicationdata.h"
#include "services/datastores.h"
#include "session/serversession.h"
#include "services/dates.h"

#include "inet/url.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "qvxTransfer/http.h"
#include "xml/xml.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

// Dates in the working format compare in time order as tuples.
bool Earlier(const DateTime &a, const DateTime &b)
{
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

int32_t Bytes(com::Currency value)
{
    return int32_t(std::clamp<int64_t>(value.Whole(), 0, INT32_MAX));
}

// Takes away what lies at the download's own names, left by an update that ended badly: a file or
// a link where the new data goes, a link where the transfer keeps what it has received (a partial
// file itself is continued). A link is removed, never followed. The path of what cannot go (a
// folder, say, or a file nobody may remove), else nothing.
std::optional<std::string> ClearTheWay(const std::string &downloaded, const std::string &partial)
{
    namespace fs = std::filesystem;
    const struct {
        const std::string &path;
        bool fileGoes;
    } names[] = {{downloaded, true}, {partial, false}};
    for (const auto &name : names) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(name.path, ec);
        if (name.path.empty() || ec || !fs::exists(status))
            continue;
        const bool kept = !name.fileGoes && fs::is_regular_file(status);
        const bool goes = fs::is_symlink(status) || (name.fileGoes && fs::is_regular_file(status));
        if (kept || (goes && fs::remove(name.path, ec) && !ec))
            continue;
        return name.path;
    }
    return std::nullopt;
}

} // namespace

// The transfer's events, each to its handler.
class DataUpdate::Listener final : public qvxTransfer::HTTPEvents {
public:
    explicit Listener(DataUpdate &update) : m_update(update) {}

    void Started(const std::string &source, const std::string &destination, const std::string &tempPath,
                 com::Currency totalBytes, bool resumed) override
    {
        m_update.kstFileTransfer_Started(source, destination, tempPath, totalBytes, resumed);
    }
    void Update(com::Currency bytesReceived, com::Currency totalBytes, com::Currency rate, com::Currency time,
                int16_t percentage) override
    {
        m_update.kstFileTransfer_Update(bytesReceived, totalBytes, rate, time, percentage);
    }
    void Stopped(qvxTransfer::Status status, com::Currency bytesReceived, com::Currency totalBytes,
                 com::Currency rate, com::Currency time) override
    {
        m_update.kstFileTransfer_Stopped(int16_t(status), bytesReceived, totalBytes, rate, time);
    }
    // Kept for the status text only: the window has no handler of the transfer's errors.
    void Error(int32_t, const std::string &message, const std::string &) override
    {
        m_update.m_run.transferError = message;
    }

private:
    DataUpdate &m_update;
};

DataUpdate::DataUpdate(MainState &state, ProgramHost &program, SearchRunHost &host, const RunObjects &objects,
                       MainView &view, MainScreens &screens, MainJobs &jobs)
    : m_state(state), m_program(program), m_host(host), m_objects(objects), m_view(view), m_screens(screens),
      m_jobs(jobs), m_listener(std::make_unique<Listener>(*this))
{
}

DataUpdate::~DataUpdate() = default;

void DataUpdate::Load(Procedure &load)
{
    load.Run([&] {
        qvxTransfer::Environment environment;
        environment.seconds = [this] { return m_program.Seconds(); };
        kstFileTransfer = std::make_unique<qvxTransfer::HTTP>(m_listener.get(), std::move(environment));
    });
}

void DataUpdate::Unload(Procedure &unload)
{
    unload.Run([&] { kstFileTransfer.reset(); });
}

void DataUpdate::butGetLatest_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butGetLatest_click", FollowAnswer);
    proc.Run([&] { GetLatestData(true, true); });
    if (proc.Left())
        m_state.fBusy = false;
}

bool DataUpdate::GetLatestData(bool fDownload, bool fRefresh)
{
    if (m_state.fBusy)
        return false;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "GetLatestData");

    bool loggedIn = false;
    proc.Run([&] { loggedIn = m_host.IsLoggedIn(); });
    if (!loggedIn) {
        proc.Run([&] { m_host.ShowGeneric("You must log in to get the latest application data", false); });
        return false;
    }

    ShowChecking(proc);
    const ServerData server = ReadServerData(proc);
    std::string status;
    const bool download = DecideDownload(proc, server, fDownload, status);
    proc.Run([&] { m_view.SetCaption("lblGetLatest", status); });
    const bool started = download && Download(proc, server);
    if (started) {
        proc.Run([&] {
            if (m_objects.settings.AutoRefresh() && fRefresh && m_jobs.butGamesRefresh_Click)
                m_jobs.butGamesRefresh_Click();
        });
    } else if (m_state.fAutomatedRun) {
        proc.Run([&] {
            if (!m_view.WindowVisible() && m_screens.InTray())
                m_host.UserLogout();
        });
    }
    EndCheck(proc);
    return started;
}

void DataUpdate::ShowChecking(Procedure &proc)
{
    proc.Run([&] { m_state.fBusy = true; }, [&] { loop::ProcessPending(); },
             [&] { m_screens.DisplayGraphics(ScreenDataUpdate); }, [&] { m_screens.ConnectionStatus(); },
             [&] {
                 m_view.SetCaption("lblGetLatest", "Checking " + m_objects.session.Server().host + " for new data...");
             },
             [&] { loop::ProcessPending(); });
}

DataUpdate::ServerData DataUpdate::ReadServerData(Procedure &proc)
{
    // A header that cannot be fetched or read leaves the data as it is.
    xml::Document header;
    bool headerRead = false;
    proc.Run([&] { headerRead = header.LoadXml(m_objects.session.Soap().GetApplicationData(false)); },
             [&] { loop::ProcessPending(); });
    const xml::Node root = headerRead ? header.DocumentElement() : xml::Node();
    ServerData server;
    server.read = bool(root);
    server.url = root ? root.GetAttribute("url").value_or("") : "";
    proc.Run([&] {
        const std::string local = m_host.LastDatabaseUpdate();
        const auto created = ParseDate(root ? root.GetAttribute("created").value_or("") : "");
        const auto localDate = ParseDate(local);
        server.fresh = local == "n/a" || !created || !localDate || Earlier(*localDate, *created);
    });
    // The header names a path on the login server; one that leads elsewhere ("@other.host/x") is refused.
    const session::LoginServer &login = m_objects.session.Server();
    server.address = inet::UrlOnServer(login.scheme, login.host, server.url);
    server.encrypted = root && root.GetAttribute("encrypted").value_or("") == "1";
    server.compressed = root && root.GetAttribute("compressed").value_or("") == "1";
    return server;
}

bool DataUpdate::DecideDownload(Procedure &proc, const ServerData &server, bool fDownload, std::string &status)
{
    if (!server.read || server.url.empty()) {
        status = "The server's data could not be checked\r\n\r\nThe data you have is kept: please try again later";
        return false;
    }
    if (!server.fresh) {
        status = "There is no new data to download\r\n\r\nUpdate complete";
        return false;
    }
    if (!server.address) {
        status = "The server named an address for its data that is not on " + m_objects.session.Server().host +
                 "\r\n\r\nNothing was downloaded and the data you have is kept";
        return false;
    }
    if (fDownload) {
        status = "Downloading new data...";
        return true;
    }
    int32_t answer = 7;
    proc.Run([&] {
        answer = m_host.ShowGeneric("New data is available but you haven't set your preferences to download it.\r\n\r\n"
                                    "Would you like to download it now?",
                                    true);
    });
    if (answer == 7) {
        status = "There is new data available, but you have chosen not to download it\r\n\r\nClick the 'Get "
                 "Latest Updates' button to make sure you have the latest patch information or update your "
                 "preferences to let " +
                 m_program.ProgramName() + " download updates automatically";
        return false;
    }
    int32_t always = 7;
    proc.Run([&] {
        always = m_host.ShowGeneric("Would you like to download new data automatically in future?", true);
    });
    if (always != 7)
        proc.Run([&] { m_objects.settings.SetAutoDownloadData(true); });
    return true;
}

bool DataUpdate::Download(Procedure &proc, const ServerData &server)
{
    const std::string downloaded = m_objects.data.DownloadedApplicationData();
    m_run = {server.encrypted, server.compressed, kstFileTransfer->TempPath(*server.address, downloaded), false, {}};
    // What an update that ended badly left at these names would fail every later one.
    if (const auto inTheWay = ClearTheWay(downloaded, m_run.partial)) {
        m_run.transferError = "Remove " + *inTheWay + ": it is in the way of the new data, and the update cannot "
                                                      "remove it";
        proc.Run([&] { ShowKept("The new data could not be downloaded"); });
        return false;
    }
    // The new data goes to a file of its own and takes the data file's place only once it has
    // loaded: whatever the server sends, the data in use stays until then. A server that stops
    // sending, or sends too slowly, ends the download after the server time-out.
    proc.Run([&] { m_progress.SetValue(0); }, [&] { m_view.SetVisible("prgGetLatest", true); },
             [&] { kstFileTransfer->SetOverwrite(true); }, [&] { kstFileTransfer->SetAutoResume(true); },
             [&] { kstFileTransfer->SetIdleTimeout(m_objects.settings.ConnectionSOAPTimeout()); },
             [&] { Transfer(*server.address, downloaded); });
    if (!m_run.transferStopped)
        proc.Run([&] { ShowKept("The new data could not be downloaded"); });
    return true;
}

void DataUpdate::Transfer(const std::string &address, const std::string &downloaded)
{
    try {
        kstFileTransfer->StartTransfer(address, downloaded);
    } catch (const com::Error &e) {
        m_run.transferError = e.Description();
        // What it received, and the validator beside it, take the room the disk does not have: the
        // next update starts afresh.
        if (e.Number() == qvxTransfer::kDiskFull) {
            qvxTransfer::RemovePartialFile(m_run.partial);
            m_run.transferError = "The disk is full: " + m_run.transferError;
        }
    }
}

void DataUpdate::ShowKept(const std::string &what)
{
    std::string text = what;
    if (!m_run.transferError.empty())
        text += "\r\n\r\n" + m_run.transferError;
    m_view.SetCaption("lblGetLatest", text + "\r\n\r\nThe data you have is kept: please try again later");
}

void DataUpdate::EndCheck(Procedure &proc)
{
    proc.Run([&] { m_host.UpdateAutomationData(m_program.Now()); },
             [&] {
                 // A refresh search started after the download has the window now.
                 if (m_state.intScreen == ScreenDataUpdate)
                     m_state.fBusy = false;
             });
}

void DataUpdate::kstFileTransfer_Started(const std::string &, const std::string &, const std::string &,
                                        com::Currency curTotalBytes, bool)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstFileTransfer_Started", FollowAnswer);
    proc.Run([&] { m_progress.SetMax(Bytes(curTotalBytes)); },
             [&] { m_progress.SetValue(0); });
}

void DataUpdate::kstFileTransfer_Update(com::Currency curBytesReceived, com::Currency, com::Currency, com::Currency,
                                       int16_t)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstFileTransfer_Update", FollowAnswer);
    proc.Run([&] { m_progress.SetValue(Bytes(curBytesReceived)); });
}

void DataUpdate::kstFileTransfer_Stopped(int16_t intStatus, com::Currency, com::Currency, com::Currency,
                                        com::Currency)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstFileTransfer_Stopped", FollowAnswer);
    m_run.transferStopped = true;
    proc.Run([&] { m_view.SetVisible("prgGetLatest", false); }, [&] { m_progress.SetValue(0); });
    if (intStatus == int16_t(qvxTransfer::Status::Complete))
        TakeNewData(proc);
    else
        proc.Run([&] { ShowKept("The download did not complete"); });
    proc.Run([&] { m_state.fBusy = false; });
}

void DataUpdate::TakeNewData(Procedure &proc)
{
    std::string unread;
    const char *heading = "The new data could not be read";
    // Said in the status line; any other failure goes to the error entry.
    const bool ran = proc.Run([&] {
        try {
            m_objects.data.TakeApplicationData(m_objects.data.DownloadedApplicationData(), m_run.encrypted,
                                               m_run.compressed);
        } catch (const DataNotKept &e) {
            unread = e.Description();
            heading = "The new data could not be saved";
        } catch (const com::Error &e) {
            unread = e.Description();
        }
    });
    if (!ran || !unread.empty()) {
        m_run.transferError = unread;
        proc.Run([&] { ShowKept(heading); });
        return;
    }
    std::string first;
    bool done = proc.Run(
        [&] {
            const size_t count = CountApplications(m_objects.data.AppDataDOM());
            first = "Data for " + std::to_string(count) +
                    " application versions found in database\r\nLatest application version data downloaded";
        },
        [&] { m_view.SetCaption("lblGetLatest", first + "\r\n\r\nRetrieving patch data for installed applications....."); },
        [&] { loop::ProcessPending(); });
    std::optional<int32_t> patches;
    const bool patched = proc.Run([&] { patches = m_host.UpdatePatches(m_state.intScreen); }) && patches;
    const std::string second = !patched ? "The patch data for installed applications could not be retrieved"
                                        : std::to_string(*patches) +
                                              (*patches == 1 ? " patch found for installed applications"
                                                             : " patches found for installed applications") +
                                              "\r\nLatest patch data downloaded";
    done = proc.Run([&] { loop::ProcessPending(); }) && done && patched;
    // Only an update whose every step ended says it is complete.
    proc.Run([&] {
        m_view.SetCaption("lblGetLatest", first + "\r\n\r\n" + second + "\r\n\r\n" +
                                              (done ? "Update complete" : "The update did not finish: please try again later"));
    });
}

} // namespace Kestrune
