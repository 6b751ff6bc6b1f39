#include "inet/get.h"

#include "inet/authorities.h"
#include "inet/curlinit.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace inet {

namespace {

constexpr size_t kReadAhead = 256 * 1024;
constexpr long kNetworkRead = 64 * 1024;

// The white space passed over at a value's start. The library drops it at the end, but keeps some
// at the start: the blank before a value that goes on from a line of its own, and the CR of an
// empty first line.
constexpr std::string_view kLeadingWhiteSpace = " \t\r\n\v\f";

constexpr const char *kClosedInTheHead = "The server closed the connection before the end of the headers of its answer";

} // namespace

class Get::Private {
public:
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    std::string headerBlock;
    HeadLines lines;
    bool finished = false;
    bool paused = false;
    std::optional<std::string> failure;
    // Why the answer was given up on here, before the library saw anything wrong.
    std::optional<std::string> givenUp;

    // Body bytes read from the connection and not yet handed out: [readPos, buffer.size()).
    std::vector<std::byte> buffer;
    size_t readPos = 0;
    size_t wanted = 0;
    uint64_t received = 0;
    uint64_t heard = 0;

    size_t Buffered() const { return buffer.size() - readPos; }

    static size_t OnHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        const std::string_view line(data, size * count);
        p->heard += line.size();
        // Trailer fields after a chunked body are nothing the transfer reads.
        const bool inHead = !p->lines.HeadDone();
        if (!p->lines.Take(line, p->easy)) {
            p->givenUp = p->lines.Refusal();
            return 0;
        }
        if (inHead) {
            // Keep only the last head, the one of the real answer.
            if (p->lines.StatusLine())
                p->headerBlock.clear();
            p->headerBlock.append(line);
        }
        return line.size();
    }

    static size_t OnBody(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        // Pausing keeps the bytes inside the library until the caller asks for more, so memory
        // stays bounded: a chunk, or a short read-ahead when chunks are small (pausing costs a
        // copy inside the library, too dear to pay for every few small chunks).
        if (p->Buffered() >= std::max(p->wanted, kReadAhead)) {
            p->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (p->readPos > 0) {
            p->buffer.erase(p->buffer.begin(), p->buffer.begin() + static_cast<std::ptrdiff_t>(p->readPos));
            p->readPos = 0;
        }
        const auto *bytes = reinterpret_cast<const std::byte *>(data);
        p->buffer.insert(p->buffer.end(), bytes, bytes + size * count);
        p->received += size * count;
        p->heard += size * count;
        return size * count;
    }

    // What a caller moves the request on for: the answer's head, or `wanted` bytes of its body.
    enum class For { Head, Body };
    bool Awaited(For awaited) const { return awaited == For::Head ? lines.HeadDone() : Buffered() >= wanted; }

    // Moves the request on, then waits up to `wait` for the network unless the caller has what it
    // waits for. A paused connection is not watched, so the wait is then the whole step: a caller
    // that cannot take the held bytes (its head unread) waits on the clock, never spins.
    void Step(std::chrono::milliseconds wait, For awaited)
    {
        if (finished)
            return;
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc == CURLM_OK && running > 0 && !Awaited(awaited))
            mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (mc != CURLM_OK) {
            Finish(curl_multi_strerror(mc));
            return;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            const CURLcode rc = msg->data.result;
            // The library takes an answer cut off after a whole line of its head for a whole one.
            if (rc == CURLE_OK && !lines.HeadDone())
                Finish(std::string(kClosedInTheHead));
            else if (rc == CURLE_OK)
                Finish(std::nullopt);
            else
                Finish(Reason(rc));
        }
    }

    bool Reached() const
    {
        long requestSize = 0;
        curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
        return requestSize > 0 || heard > 0;
    }

    // What the server did, when it did something wrong; else the library's words.
    std::string Reason(CURLcode rc) const
    {
        if (givenUp)
            return *givenUp;
        const std::string library = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
        if (!Reached())
            return library;
        if (std::optional<std::string> bound = lines.LibraryRefusal(easy, library))
            return *bound;
        const bool answering = heard > 0;
        if (rc == CURLE_GOT_NOTHING)
            return "The server closed the connection without answering";
        if (rc == CURLE_PARTIAL_FILE)
            return "The server closed the connection before the end of its answer";
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNRESET && !answering)
            return "The server broke the connection off without answering";
        if (osError == ECONNRESET)
            return lines.HeadDone() ? "The server broke the connection off before the end of its answer"
                                    : "The server broke the connection off before the end of the headers of its answer";
        return library;
    }

    void Finish(std::optional<std::string> why)
    {
        finished = true;
        failure = std::move(why);
        // Headers cut off by a dropped connection are no answer.
        if (!lines.HeadDone())
            headerBlock.clear();
    }
};

Get::Get(const std::string &url, const std::vector<std::string> &headers, const std::string &trustedCaPem)
    : d(std::make_unique<Private>())
{
    if (!InitialiseCurl())
        throw std::runtime_error("The HTTP library could not be initialised");
    d->easy = curl_easy_init();
    d->multi = curl_multi_init();
    if (!d->easy || !d->multi)
        throw std::runtime_error("The HTTP request could not be created");
    for (const auto &h : headers) {
        curl_slist *grown = curl_slist_append(d->headers, h.c_str());
        if (!grown)
            throw std::runtime_error("The HTTP request could not be created");
        d->headers = grown;
    }
    curl_easy_setopt(d->easy, CURLOPT_URL, url.c_str());
    TrustAuthorities(d->easy, trustedCaPem);
    curl_easy_setopt(d->easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(d->easy, CURLOPT_HTTPHEADER, d->headers);
    curl_easy_setopt(d->easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(d->easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to the tunnel request is not the server's answer.
    curl_easy_setopt(d->easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Larger network reads: fewer calls into the library per byte; held memory stays bounded.
    curl_easy_setopt(d->easy, CURLOPT_BUFFERSIZE, kNetworkRead);
    curl_easy_setopt(d->easy, CURLOPT_ERRORBUFFER, d->errorText);
    curl_easy_setopt(d->easy, CURLOPT_HEADERFUNCTION, &Private::OnHeader);
    curl_easy_setopt(d->easy, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(d->easy, CURLOPT_WRITEFUNCTION, &Private::OnBody);
    curl_easy_setopt(d->easy, CURLOPT_WRITEDATA, d.get());
    curl_multi_add_handle(d->multi, d->easy);
}

Get::~Get()
{
    if (d->multi && d->easy)
        curl_multi_remove_handle(d->multi, d->easy);
    if (d->easy)
        curl_easy_cleanup(d->easy);
    if (d->multi)
        curl_multi_cleanup(d->multi);
    curl_slist_free_all(d->headers);
}

bool Get::StillExecuting(std::chrono::milliseconds step)
{
    if (!d->lines.HeadDone() && !d->finished)
        d->Step(step, Private::For::Head);
    return !d->lines.HeadDone() && !d->finished;
}

const std::string &Get::HeaderBlock() const { return d->headerBlock; }

long Get::Status() const { return d->headerBlock.empty() ? 0 : d->lines.Status(); }

std::optional<std::string> Get::Header(std::string_view name) const
{
    if (d->headerBlock.empty())
        return std::nullopt;
    // The library files the fields of every head it reads; those of the answer's own head (not an
    // interim answer's, nor the trailer's) are the ones of origin CURLH_HEADER.
    const std::string key(name);
    std::optional<std::string> value;
    curl_header *field = nullptr;
    for (size_t index = 0; curl_easy_header(d->easy, key.c_str(), index, CURLH_HEADER, -1, &field) == CURLHE_OK;
         ++index) {
        std::string_view text = field->value;
        text.remove_prefix(std::min(text.find_first_not_of(kLeadingWhiteSpace), text.size()));
        if (value)
            value->append(", ").append(text);
        else
            value.emplace(text);
    }
    return value;
}

size_t Get::ReadChunk(std::span<std::byte> into, const std::function<bool()> &idle)
{
    d->wanted = into.size();
    while (d->Buffered() < into.size() && !d->finished) {
        if (d->paused) {
            d->paused = false;
            // May hand the held bytes straight to OnBody, which pauses again when they fill the chunk.
            curl_easy_pause(d->easy, CURLPAUSE_CONT);
            continue;
        }
        d->Step(std::chrono::milliseconds(20), Private::For::Body);
        if (d->Buffered() >= into.size() || d->finished)
            break;
        if (idle && !idle())
            return 0;
    }
    const size_t n = std::min(into.size(), d->Buffered());
    if (n == 0)
        return 0; // the buffer may never have held a byte: no pointer to copy from
    std::memcpy(into.data(), d->buffer.data() + d->readPos, n);
    d->readPos += n;
    if (d->readPos == d->buffer.size()) {
        d->buffer.clear();
        d->readPos = 0;
    }
    return n;
}

uint64_t Get::Received() const { return d->received; }

uint64_t Get::Heard() const { return d->heard; }

std::optional<std::string> Get::Failure() const { return d->failure; }

bool Get::Reached() const { return d->Reached(); }

void Get::Cancel()
{
    if (d->finished)
        return;
    curl_multi_remove_handle(d->multi, d->easy);
    d->Finish(std::string("The request was cancelled"));
    d->buffer.clear();
    d->readPos = 0;
}

} // namespace inet
