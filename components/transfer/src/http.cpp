#include "qvxTransfer/http.h"

#include "answer_p.h"
#include "general_p.h"
#include "partialfile_p.h"

#include "com/error.h"
#include "files/wholefile.h"
#include "inet/get.h"
#include "loop/loop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <vector>

namespace qvxTransfer {

namespace fs = std::filesystem;

void HTTPEvents::Started(const std::string &, const std::string &, const std::string &, Currency, bool) {}
void HTTPEvents::Update(Currency, Currency, Currency, Currency, int16_t) {}
void HTTPEvents::Stopped(Status, Currency, Currency, Currency, Currency) {}
void HTTPEvents::Error(int32_t, const std::string &, const std::string &) {}

namespace {

constexpr std::string_view kComponent = "qvxTransfer";
constexpr std::string_view kClass = "Transfer";

std::string StartTransferSource() { return com::Source(kComponent, kClass, "StartTransfer"); }

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool FileExists(const std::string &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Replaces `to` by `from`; across file systems by a copy beside `to` first, so `to` is never half
// written and a copy that fails (a full disk) leaves nothing behind but the partial file.
void MoveOnto(const std::string &from, const std::string &to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        if (const auto failure = files::ReplaceFileWithCopy(to, from, {.plainSource = true}))
            throw com::Error(WriteFailureNumber(failure->error), StartTransferSource(),
                             "Cannot copy '" + from + "' onto '" + to + "': " + failure->file.string() + ": " +
                                 failure->error.message());
        fs::remove(from);
        return;
    }
    if (ec)
        throw com::Error(com::UnspecifiedError, StartTransferSource(),
                         "Cannot move '" + from + "' onto '" + to + "': " + ec.message());
}

// Beside the partial file: the validator of the version it holds.
std::string ValidatorPath(const std::string &partial) { return partial + ".validator"; }

void RemoveIfThere(const std::string &path)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        fs::remove(path);
}

// The partial file and what is known of its version go together.
void DropPartial(const std::string &partial)
{
    if (const std::error_code failure = RemovePartialFile(partial))
        throw fs::filesystem_error("Cannot remove the partial file", partial, failure);
}

} // namespace

std::error_code RemovePartialFile(const std::string &partial)
{
    std::error_code first;
    for (const std::string &path : {partial, ValidatorPath(partial)}) {
        std::error_code failure;
        fs::remove(path, failure);
        if (failure && !first)
            first = failure;
    }
    return first;
}

class HTTP::Private {
public:
    HTTPEvents *events = nullptr;
    Environment env;

    int32_t chunkSize = 1024;
    int32_t rollback = 4096;
    std::string tempFolder;
    std::string tempFilePrefix = "qvx_tmp_";
    std::string tempFileSuffix = ".tmp";
    bool overwrite = false;
    bool autoResume = false;
    int32_t idleTimeout = 0;
    int32_t lowSpeedLimit = 1024;

    bool cancel = false;
    bool running = false;

    // One transfer's figures, as the stop path reports them.
    struct Figures {
        int64_t start = 0;
        int64_t received = 0;
        int64_t total = 0;
        // The total is the file's real end: announced by Content-Length, or found when a body
        // without one ended normally.
        bool sized = false;
        // The server said the file is empty: a whole file with no byte received.
        bool empty = false;
        Currency rate;
        Currency time;
    };

    // What a transfer of the partial file held comes to.
    struct Attempt {
        bool resume = false;
        int64_t existing = 0;  // bytes in the partial file before the request
        std::optional<Validator> known; // the version the partial file holds
        bool announced = false; // Started has been raised for this StartTransfer
    };
    enum class Outcome { Done, StartAgain };

    void Yield() { loop::ProcessPending(); }
    // A yield, then whether a stop was asked for.
    bool Check()
    {
        Yield();
        return cancel;
    }

    void RaiseError(int32_t number, const std::string &message)
    {
        if (events)
            events->Error(com::ObjectError(number), message, StartTransferSource());
    }

    // One request of a StartTransfer: what it asked, its answer, and the partial file written.
    struct Request {
        Request(const std::string &s, const std::string &d, const std::string &p, Attempt &a)
            : source(s), destination(d), partial(p), attempt(a)
        {
        }
        const std::string &source;
        const std::string &destination;
        const std::string &partial;
        Attempt &attempt;
        Figures f;
        std::optional<Validator> known; // sent back in If-Range
        std::optional<PartialFile> file;
        std::optional<inet::Get> get;
        AnswerCheck answer;
        std::optional<Validator> answered; // the version the answer tells
        // When the request went: its answer's head must come whole within the idle time-out.
        double sent = 0;
        bool headArrived = false;
        // When the answer last grew, by a byte of any kind, and how far: the idle time-out counts
        // from there.
        double lastHeard = 0;
        uint64_t heard = 0;
        // The stretch of the idle time-out the low-speed limit is measured over: its start, and
        // how many bytes of the body had come then. Only the body is progress.
        double stretchStart = 0;
        uint64_t stretchReceived = 0;
        // Why the server is given up on.
        std::string lag;
    };

    void Run(const std::string &source, const std::string &destination);
    // Whether the partial file is continued; one that is not goes.
    Attempt DecideResume(const std::string &partial) const;
    Outcome Fetch(const std::string &source, const std::string &destination, const std::string &partial,
                  Attempt &attempt);
    // The steps of Fetch, in order.
    int64_t StartOffset(const Attempt &attempt) const;
    void SendRequest(Request &r);
    enum class Wait { Answered, Stopped, Lagging };
    Wait AwaitAnswer(Request &r);
    // Whether the server has sent nothing for the idle time-out (every byte starts it again), not
    // the whole head of its answer within it, or fewer bytes of the body than the low-speed limit
    // over a stretch of it; the reason goes to r.lag.
    bool Lagging(Request &r);
    // The end of a request the server does not keep up with: an Error, then Stopped once Started
    // was raised.
    Outcome GiveUp(Request &r);
    // The end of a request whose answer is refused, or broke off: the same.
    Outcome Refuse(Request &r, const std::string &message);
    // The end of a request whose body goes on past its range.
    Outcome BeyondRange(Request &r);
    // Nothing when the answer is taken; else what the request came to (a refusal was raised).
    std::optional<Outcome> TakeAnswer(Request &r);
    void SizeTheFile(Request &r);
    // False when the file would not fit (the error was raised).
    bool RoomOnDisk(Request &r);
    void OpenPartialFile(Request &r);
    void Announce(Request &r);
    Outcome ReceiveBody(Request &r);
    // The stop path: the partial file closed, moved onto the destination when whole, Stopped.
    Outcome Stop(Request &r);
};

void HTTP::Private::Run(const std::string &source, const std::string &destination)
{
    cancel = false;

    const bool destinationExists = FileExists(destination);
    if (destinationExists && !overwrite) {
        RaiseError(kDestinationExists, "File '" + destination + "' already exists");
        Yield();
        return;
    }
    if (Check())
        return;
    const std::string fileName = ExtractFilename(source);
    // "." and ".." would name a folder, not a file, once joined to the partial file's folder.
    if (fileName.empty() || fileName == "." || fileName == "..") {
        RaiseError(kNoFileName, "Cannot extract filename from source URL");
        Yield();
        return;
    }

    const std::string partial = PartialPath(destination, fileName, tempFolder, tempFilePrefix, tempFileSuffix);
    // Written in place, the old destination cannot be kept until the new one is complete.
    if (destinationExists && partial == destination)
        fs::remove(destination);
    if (Check())
        return;

    Attempt attempt = DecideResume(partial);
    // A partial file of another version of the file is dropped and the file fetched again from
    // its start, once: the fresh request has nothing left to compare.
    if (Fetch(source, destination, partial, attempt) == Outcome::StartAgain) {
        DropPartial(partial);
        attempt.resume = false;
        attempt.existing = 0;
        attempt.known.reset();
        Fetch(source, destination, partial, attempt);
    }
}

HTTP::Private::Attempt HTTP::Private::DecideResume(const std::string &partial) const
{
    Attempt attempt;
    if (std::error_code ec; fs::is_regular_file(partial, ec))
        attempt.existing = static_cast<int64_t>(fs::file_size(partial));
    if (attempt.existing != 0 && autoResume) {
        // Without the version it holds, a partial file cannot be shown to be the start of the file
        // the server has now (the roll-back compare sees only its last bytes): it is written over
        // from byte 0 once an answer is taken.
        attempt.known = ReadValidator(ValidatorPath(partial));
        attempt.resume = attempt.known.has_value();
    } else if (attempt.existing != 0) {
        DropPartial(partial);
    } else {
        RemoveIfThere(ValidatorPath(partial));
    }
    return attempt;
}

// One request, along the steps of a transfer: a step that ends the request takes the stop path
// itself or answers false for Fetch to take it.
HTTP::Private::Outcome HTTP::Private::Fetch(const std::string &source, const std::string &destination,
                                            const std::string &partial, Attempt &attempt)
{
    Request r(source, destination, partial, attempt);
    r.f.start = r.f.received = StartOffset(attempt);
    // Once Started has been raised, the caller waits for Stopped.
    if (Check())
        return attempt.announced ? Stop(r) : Outcome::Done;
    SendRequest(r);
    switch (AwaitAnswer(r)) {
    case Wait::Stopped: return Stop(r);
    case Wait::Lagging: return GiveUp(r);
    case Wait::Answered: break;
    }
    if (const auto refused = TakeAnswer(r))
        return *refused;
    if (Check())
        return Stop(r);
    SizeTheFile(r);
    if (!RoomOnDisk(r) || Check())
        return Stop(r);
    OpenPartialFile(r);
    if (Check())
        return Stop(r);
    Announce(r);
    return ReceiveBody(r);
}

int64_t HTTP::Private::StartOffset(const Attempt &attempt) const
{
    return attempt.resume ? std::max<int64_t>(0, attempt.existing - std::max<int32_t>(0, rollback)) : 0;
}

void HTTP::Private::SendRequest(Request &r)
{
    r.known = r.attempt.resume ? r.attempt.known : std::nullopt;
    // Without it a server may send the file compressed (RFC 9110: no Accept-Encoding accepts any).
    std::vector<std::string> headers{"Range: bytes=" + std::to_string(r.f.start) + "-", "Accept-Encoding: identity"};
    // A changed file then answers whole (200), which is written from byte 0.
    if (r.known)
        headers.push_back("If-Range: " + r.known->value);
    r.get.emplace(r.source, headers, env.trustedCaPem);
    r.sent = r.lastHeard = env.seconds();
}

HTTP::Private::Wait HTTP::Private::AwaitAnswer(Request &r)
{
    while (r.get->StillExecuting()) {
        if (Check())
            return Wait::Stopped;
        if (Lagging(r))
            return Wait::Lagging;
    }
    // The body's first stretch starts with it.
    r.headArrived = true;
    if (idleTimeout > 0) {
        r.stretchStart = env.seconds();
        r.stretchReceived = r.get->Received();
    }
    return Wait::Answered;
}

bool HTTP::Private::Lagging(Request &r)
{
    if (idleTimeout <= 0)
        return false;
    const double stretch = idleTimeout / 1000.0;
    const uint64_t heard = r.get->Heard();
    const double now = env.seconds();
    const bool arrived = heard != r.heard;
    if (arrived) {
        r.heard = heard;
        r.lastHeard = now;
    }
    // Interim answers and header lines bring nothing of the file: however they trickle, the head
    // comes whole within the time-out.
    if (!r.headArrived) {
        if (now - r.sent < stretch)
            return false;
        r.lag = heard > 0 ? HeadTooSlowMessage(idleTimeout) : SilenceMessage(idleTimeout);
        return true;
    }
    if (now - r.lastHeard >= stretch) {
        r.lag = SilenceMessage(idleTimeout);
        return true;
    }
    if (now - r.stretchStart < stretch)
        return false;
    // A stretch of the time-out has gone by: a server that kept up starts the next one. One that
    // did not is given up on when its next bytes come; one that stopped, for its silence.
    const uint64_t received = r.get->Received();
    if (lowSpeedLimit > 0 && received - r.stretchReceived < static_cast<uint64_t>(lowSpeedLimit)) {
        if (arrived)
            r.lag = SlowMessage(lowSpeedLimit, idleTimeout);
        return arrived;
    }
    r.stretchStart = now;
    r.stretchReceived = received;
    return false;
}

HTTP::Private::Outcome HTTP::Private::GiveUp(Request &r)
{
    r.get->Cancel();
    RaiseError(kAnswerRefused, r.lag);
    Yield();
    return r.attempt.announced ? Stop(r) : Outcome::Done;
}

HTTP::Private::Outcome HTTP::Private::Refuse(Request &r, const std::string &message)
{
    RaiseError(kAnswerRefused, message);
    // A transfer started again from byte 0 has raised Started: its caller waits for Stopped.
    return r.attempt.announced ? Stop(r) : Outcome::Done;
}

HTTP::Private::Outcome HTTP::Private::BeyondRange(Request &r)
{
    r.get->Cancel();
    RaiseError(kAnswerRefused, BeyondRangeMessage(r.answer.rangeNamed));
    Yield();
    return Stop(r);
}

std::optional<HTTP::Private::Outcome> HTTP::Private::TakeAnswer(Request &r)
{
    inet::Get &get = *r.get;
    const std::string &block = get.HeaderBlock();
    if (block.empty()) {
        // The reason (refused, certificate unknown, host name mismatch, expired) is what the user
        // needs to find the cause. A server that was reached did something else wrong, which the
        // reason alone says.
        const auto why = get.Failure();
        if (why && get.Reached())
            return Refuse(r, *why);
        return Refuse(r, "Cannot establish connection" + (why ? "\r\n\r\n" + *why : std::string()));
    }
    // The status is the library's reading of the line: it has refused an answer it cannot read.
    r.answer = CheckAnswer(AnswerHead{static_cast<int32_t>(get.Status()), block, get.Header("Content-Length"),
                                      get.Header("Content-Range"), get.Header("Content-Encoding"),
                                      get.Header("Transfer-Encoding"), get.Header("Content-Type")},
                           Asked{r.attempt.resume, r.f.start});
    if (!r.answer.refusal.empty()) {
        if (r.answer.dropPartial)
            DropPartial(r.partial);
        return Refuse(r, r.answer.refusal);
    }
    if (r.answer.askAgain)
        return Outcome::StartAgain;
    r.answered = ValidatorOf(get.Header("ETag"), get.Header("Last-Modified"), get.Header("Date"));
    // A server that ignores If-Range sends a range of the version it has now; one that no longer
    // tells the version cannot show that the range continues the partial file.
    if (r.attempt.resume && r.answered != r.known)
        return Outcome::StartAgain;
    return std::nullopt;
}

void HTTP::Private::SizeTheFile(Request &r)
{
    Figures &f = r.f;
    f.total = f.start + std::min(r.answer.length, std::numeric_limits<int64_t>::max() - f.start);
    f.sized = r.answer.hasLength || r.answer.emptyFile;
    f.empty = f.sized && f.total == 0;
}

bool HTTP::Private::RoomOnDisk(Request &r)
{
    // A body without a length is as long as the range it names.
    const int64_t size = r.answer.hasLength ? r.answer.length : r.answer.rangeEnd - r.f.start;
    if (size <= 0 || !env.freeSpace)
        return true;
    const auto free = env.freeSpace(r.partial);
    if (!free || static_cast<double>(size) <= *free)
        return true;
    RaiseError(kNoDiskSpace, "There is not enough free space on disk for this file");
    Yield();
    return false;
}

void HTTP::Private::OpenPartialFile(Request &r)
{
    if (const auto folder = fs::path(r.partial).parent_path(); !folder.empty() && !fs::exists(folder))
        fs::create_directory(folder);
    r.file.emplace(r.partial);
    // The roll-back bytes stay until the answer's copy of them has been compared.
    if (r.attempt.resume)
        r.file->MoveTo(r.f.start);
    else
        r.file->CutAt(0);
    // Written from byte 0, the partial file holds the answer's version, or one nobody can tell.
    if (!r.attempt.resume && r.answered)
        WriteValidator(ValidatorPath(r.partial), *r.answered);
    else if (!r.attempt.resume)
        RemoveIfThere(ValidatorPath(r.partial));
}

void HTTP::Private::Announce(Request &r)
{
    if (events)
        events->Started(r.source, r.destination, r.partial, Currency::FromInteger(r.f.total), r.attempt.resume);
    r.attempt.announced = true;
}

HTTP::Private::Outcome HTTP::Private::ReceiveBody(Request &r)
{
    Figures &f = r.f;
    const AnswerCheck &answer = r.answer;
    inet::Get &get = *r.get;
    const int64_t compareEnd = r.attempt.resume ? r.attempt.existing : 0;
    const double t0 = env.seconds() - 1;
    std::vector<std::byte> chunk(static_cast<size_t>(std::max<int32_t>(1, chunkSize)));
    bool lagging = false;
    const auto keepWaiting = [this, &r, &lagging] { return !Check() && !(lagging = Lagging(r)); };
    for (;;) {
        // The body of an empty file's answer is a page about the error, or nothing.
        const size_t n = answer.emptyFile ? 0 : get.ReadChunk(chunk, keepWaiting);
        if (Check())
            return Stop(r);
        if (lagging)
            return GiveUp(r);
        // Nothing past the range's end is written.
        const bool beyond = answer.rangeEnd >= 0 && f.received + static_cast<int64_t>(n) > answer.rangeEnd;
        const auto bytes = std::span(chunk).first(beyond ? static_cast<size_t>(answer.rangeEnd - f.received) : n);
        if (f.received < compareEnd && n > 0) {
            const auto compared =
                static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()), compareEnd - f.received));
            if (!r.file->Holds(f.received, bytes.first(compared))) {
                get.Cancel();
                r.file->Close();
                r.file.reset();
                return Outcome::StartAgain;
            }
        }
        r.file->Write(bytes);
        f.received += static_cast<int64_t>(bytes.size());
        if (beyond)
            return BeyondRange(r);
        // A body without length that ended normally is whole, when it brought bytes and reached
        // the end its range named.
        if (n == 0 && !answer.hasLength && !answer.emptyFile && !get.Failure() && f.received > f.start &&
            (answer.rangeEnd < 0 || f.received == answer.rangeEnd)) {
            f.total = f.received;
            f.sized = true;
        }

        const Progress progress = ProgressOf(f.start, f.received, f.total, env.seconds() - t0);
        f.rate = progress.rate;
        f.time = progress.time;
        if (Check())
            return Stop(r);
        if (events)
            events->Update(Currency::FromInteger(f.received), Currency::FromInteger(f.total), f.rate, f.time,
                           progress.percentage);
        // Only an empty read ends the body; a short one is just what the network had.
        if (n == 0)
            break;
    }
    // A body cut off (a reset, a hang-up, trailer fields without end) says why, and so does one that
    // ended as if whole before the end of its range.
    if (const auto why = answer.emptyFile ? std::nullopt : get.Failure()) {
        RaiseError(kAnswerRefused, *why);
        Yield();
    } else if (answer.rangeEnd >= 0 && f.received < answer.rangeEnd) {
        RaiseError(kAnswerRefused, ShortOfRangeMessage(f.received, answer.rangeNamed));
        Yield();
    }
    return Stop(r);
}

HTTP::Private::Outcome HTTP::Private::Stop(Request &r)
{
    const Figures &f = r.f;
    const std::string &partial = r.partial;
    std::optional<PartialFile> &file = r.file;
    // An answer that broke off is not whole, whatever it brought.
    const bool brokeOff = r.get && !r.answer.emptyFile && r.get->Failure();
    const bool whole = f.sized && f.received == f.total && (f.received > 0 || f.empty) && !brokeOff;
    if (file) {
        // A file that shrank on the server leaves compared old bytes behind its new end.
        if (whole && !cancel)
            file->CutAt(f.received);
        // Before a good old file is replaced, the new one must be on the disk: a crash right
        // after the rename must not leave an empty file in its place.
        if (whole && !cancel && partial != r.destination && FileExists(r.destination))
            file->Flush();
        file->Close();
        file.reset();
    }
    Yield();
    Status status = Status::Interrupted;
    if (cancel)
        status = Status::Cancelled;
    else if (whole)
        status = Status::Complete;

    if (status == Status::Complete) {
        if (partial != r.destination)
            MoveOnto(partial, r.destination);
        RemoveIfThere(ValidatorPath(partial));
    } else if (status == Status::Interrupted && f.received == 0) {
        DropPartial(partial);
    }

    if (events)
        events->Stopped(status, Currency::FromInteger(f.received), Currency::FromInteger(f.total), f.rate, f.time);
    return Outcome::Done;
}

HTTP::HTTP(HTTPEvents *events, Environment environment) : d(std::make_unique<Private>())
{
    d->events = events;
    d->env = std::move(environment);
    if (!d->env.seconds)
        d->env.seconds = MonotonicSeconds;
    if (!d->env.freeSpace)
        d->env.freeSpace = DiskFreeSpace;
}

HTTP::~HTTP()
{
    d->cancel = true;
    d->Yield();
}

void HTTP::SetEvents(HTTPEvents *events) { d->events = events; }

int32_t HTTP::ChunkSize() const { return d->chunkSize; }
void HTTP::SetChunkSize(int32_t size) { d->chunkSize = size; }
int32_t HTTP::Rollback() const { return d->rollback; }
void HTTP::SetRollback(int32_t rollback) { d->rollback = rollback; }
const std::string &HTTP::TempFolder() const { return d->tempFolder; }
void HTTP::SetTempFolder(const std::string &folder) { d->tempFolder = folder; }
const std::string &HTTP::TempFilePrefix() const { return d->tempFilePrefix; }
void HTTP::SetTempFilePrefix(const std::string &prefix) { d->tempFilePrefix = prefix; }
const std::string &HTTP::TempFileSuffix() const { return d->tempFileSuffix; }
void HTTP::SetTempFileSuffix(const std::string &suffix) { d->tempFileSuffix = suffix; }
bool HTTP::Overwrite() const { return d->overwrite; }
void HTTP::SetOverwrite(bool overwrite) { d->overwrite = overwrite; }
bool HTTP::AutoResume() const { return d->autoResume; }
void HTTP::SetAutoResume(bool resume) { d->autoResume = resume; }
int32_t HTTP::IdleTimeout() const { return d->idleTimeout; }
void HTTP::SetIdleTimeout(int32_t milliseconds) { d->idleTimeout = milliseconds; }
int32_t HTTP::LowSpeedLimit() const { return d->lowSpeedLimit; }
void HTTP::SetLowSpeedLimit(int32_t bytes) { d->lowSpeedLimit = bytes; }

std::string HTTP::TempPath(const std::string &source, const std::string &destination) const
{
    const std::string fileName = ExtractFilename(source);
    if (fileName.empty())
        return {};
    return PartialPath(destination, fileName, d->tempFolder, d->tempFilePrefix, d->tempFileSuffix);
}

bool HTTP::StartTransfer(const std::string &source, const std::string &destination)
{
    if (d->running)
        throw com::Error(com::UnspecifiedError, StartTransferSource(), "A transfer is already running on this object");
    d->running = true;
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{d->running};
    try {
        d->Run(source, destination);
    } catch (const com::Error &e) {
        throw com::Error(e.Number(), StartTransferSource(), e.Description());
    } catch (const std::exception &e) {
        throw com::Error(com::UnspecifiedError, StartTransferSource(), e.what());
    }
    return false;
}

bool HTTP::StopTransfer()
{
    d->cancel = true;
    d->Yield();
    return false;
}

} // namespace qvxTransfer
