/*
 * Serves files over HTTP with byte ranges, either texts registered in memory by path or files
 * under a folder, and bends each answer as the switches' current fault says. Handle records the
 * request, answers a fault that needs only a status at once, then finds the content, sets
 * validators through Validate, cuts the asked range and hands the body to the HTTP library as a
 * provider built around one `send` lambda. Content hides both sources behind a read-by-offset
 * function, so the range, pacing and cut-short logic is shared by both. The registries sit behind
 * m_mutex, and the providers keep their content alive through a shared pointer after Handle
 * returns.
 */
#include "downloads_p.h"

#include "switches_p.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <functional>

namespace testserver::detail {

// The bytes of one served file, read by offset.
struct Content {
    // Fixed when the content is found; the read function can still return fewer bytes if the file
    // has since shrunk.
    uint64_t size = 0;
    std::string type = "application/octet-stream";
    // Copies up to `length` bytes from `offset` into `out`; returns how many.
    std::function<size_t(uint64_t offset, size_t length, char *out)> read;
    // The version of a file from the folder, as its own answers tell it: a strong ETag and the
    // time it was last changed. Nothing for a file in memory, whose version the switches tell.
    std::string etag;
    std::optional<std::time_t> modified;
};

namespace {

Content FromMemory(std::shared_ptr<const std::string> text)
{
    Content c;
    c.size = text->size();
    // Capturing the shared pointer keeps this text alive for a body still being sent after AddFile
    // has replaced it at its path.
    c.read = [text](uint64_t offset, size_t length, char *out) {
        const size_t n = std::min<uint64_t>(length, text->size() - offset);
        std::copy_n(text->data() + offset, n, out);
        return n;
    };
    return c;
}

std::optional<Content> FromFile(const std::filesystem::path &file)
{
    // O_NOFOLLOW refuses a symbolic link as the last component; O_NONBLOCK stops the open from
    // blocking on a FIFO, which the S_ISREG check below then rejects.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // The descriptor is shared by every copy of the read lambda and closed when the last one goes,
    // which also closes it on the early returns below.
    auto shared = std::shared_ptr<int>(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    Content c;
    c.size = static_cast<uint64_t>(info.st_size);
    // Another file at the path (renamed over it), another size or another change: another version.
    const auto hex = [](auto value) {
        char digits[24];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, uint64_t(value), 16).ptr);
    };
    c.etag = "\"" + hex(info.st_dev) + "-" + hex(info.st_ino) + "-" + hex(info.st_size) + "-" +
             hex(info.st_mtim.tv_sec) + "." + hex(info.st_mtim.tv_nsec) + "\"";
    c.modified = info.st_mtim.tv_sec;
    c.read = [shared](uint64_t offset, size_t length, char *out) {
        // pread reads at an absolute offset without moving a shared file position, so several
        // answers can read one descriptor at once; an error or end of file yields 0, which ends
        // the body.
        const ssize_t n = ::pread(*shared, out, length, static_cast<off_t>(offset));
        return n > 0 ? static_cast<size_t>(n) : size_t(0);
    };
    return c;
}

struct Range {
    uint64_t first = 0;
    // Absent for "bytes=N-", meaning to the end of the file.
    std::optional<uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; anything else (several ranges, suffix ranges) is not understood.
std::optional<Range> ParseRange(std::string_view header)
{
    if (!header.starts_with("bytes="))
        return std::nullopt;
    header.remove_prefix(6);
    const auto dash = header.find('-');
    // A dash in first place is a suffix range such as "bytes=-500", which is refused.
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    Range r;
    const auto first = header.substr(0, dash);
    // from_chars must consume the whole number: "bytes=100-199" gives first 100 and last 199,
    // while "bytes=10x-" and "bytes=200-100" (last before first) are refused.
    if (std::from_chars(first.data(), first.data() + first.size(), r.first).ptr != first.data() + first.size())
        return std::nullopt;
    const auto last = header.substr(dash + 1);
    if (!last.empty()) {
        uint64_t value = 0;
        if (std::from_chars(last.data(), last.data() + last.size(), value).ptr != last.data() + last.size() ||
            value < r.first)
            return std::nullopt;
        r.last = value;
    }
    return r;
}

// The block size of an unpaced body: each provider call writes at most 256 KiB.
constexpr size_t kSendBlock = 256 * 1024;

// As a web server's precompressed copy of a file: a gzip stream.
std::string Gzip(const std::string &bytes)
{
    z_stream stream{};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper;
    // deflateBound sizes the output so that the one Z_FINISH call fits it all.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

// Each call counts one more version, so the first AddFile of a path is version 1; Validate builds
// that path's ETag and Last-Modified from the count.
void Downloads::AddFile(const std::string &path, std::string content)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = std::make_shared<const std::string>(std::move(content));
    ++m_versions[path];
}

// No version is counted here, so Validate sends no validator for these paths and an If-Range never
// stops a range.
void Downloads::AddFixedFile(const std::string &path, std::string content, std::string type)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = std::make_shared<const std::string>(std::move(content));
    m_types[path] = std::move(type);
}

std::string Downloads::TypeOf(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    const auto type = m_types.find(path);
    return type != m_types.end() ? type->second : "application/octet-stream";
}

void Downloads::ServeFolder(const std::filesystem::path &root)
{
    std::lock_guard lock(m_mutex);
    // Made absolute once, against the working directory at the time of the call.
    m_folder = std::filesystem::absolute(root);
}

void Downloads::SetValidators(Validators validators)
{
    std::lock_guard lock(m_mutex);
    m_validators = validators;
}

void Downloads::SetPiece(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // A piece of zero bytes is raised to one.
    m_piece = std::max<size_t>(1, bytes);
}

std::optional<Content> Downloads::Find(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    // A file in memory hides a file of the same path in the folder.
    if (auto it = m_files.find(path); it != m_files.end())
        return FromMemory(it->second);
    if (!m_folder)
        return std::nullopt;
    // relative_path drops the leading "/" and lexically_normal folds "..": "/a/../../etc" becomes
    // "../etc", which would leave the folder and is refused.
    const auto relative = std::filesystem::path(path).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    const auto file = *m_folder / relative;
    if (!std::filesystem::is_regular_file(file))
        return std::nullopt;
    return FromFile(file);
}

namespace {

// A time as an HTTP date ("Tue, 14 Nov 2023 22:13:20 GMT").
std::string HttpDate(std::time_t when)
{
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// The first version's time; each later one a minute after the one before.
constexpr std::time_t kFirstVersion = 1700000000;

} // namespace

std::time_t Downloads::Now()
{
    std::lock_guard lock(m_mutex);
    // With LastModifiedSameSecond every answer is dated at the first version's time, so Date and
    // Last-Modified fall in one second.
    return m_validators == Validators::LastModifiedSameSecond ? kFirstVersion : std::time(nullptr);
}

// Tells the version of the file; false when the request's If-Range names another, so that the
// whole file is answered.
bool Downloads::Validate(const httplib::Request &request, httplib::Response &response, const Content &content,
                         std::time_t now)
{
    // A file from the folder sends both its own validators whatever m_validators is set to.
    if (content.modified) {
        // A change the clock puts after the answer is dated at the answer (RFC 9110, 8.8.2.1): the
        // date then names no one version, which a client can tell.
        const std::string modified = HttpDate(std::min(*content.modified, now));
        response.set_header("ETag", content.etag);
        response.set_header("Last-Modified", modified);
        const std::string asked = request.get_header_value("If-Range");
        // The If-Range value must equal the ETag or the sent date exactly; with no If-Range the
        // range is always honoured.
        return !request.has_header("If-Range") || asked == content.etag || asked == modified;
    }
    std::lock_guard lock(m_mutex);
    const auto version = m_versions.find(request.path);
    // With no validator to compare, any If-Range is ignored and the range is served.
    if (m_validators == Validators::None || version == m_versions.end() || !m_files.count(request.path))
        return true;
    // Version 2 of a 1000-byte file gives "v2-1000" in quotes, so a new content of another size
    // differs even at one version.
    const std::string tag =
        "\"v" + std::to_string(version->second) + "-" + std::to_string(m_files[request.path]->size()) + "\"";
    std::string name = "Last-Modified";
    std::string value;
    switch (m_validators) {
    case Validators::ETag:
        name = "ETag";
        value = tag;
        break;
    case Validators::LastModified:
        // Version 3 is dated 180 seconds after kFirstVersion, so each new AddFile moves the date
        // on a minute.
        value = HttpDate(kFirstVersion + 60 * static_cast<std::time_t>(version->second));
        break;
    case Validators::WeakETag:
        // The weak tag is sent, but only the fixed date is compared with If-Range below.
        response.set_header("ETag", "W/" + tag);
        value = HttpDate(kFirstVersion);
        break;
    case Validators::LastModifiedSameSecond:
    case Validators::None:
        value = HttpDate(kFirstVersion);
        break;
    }
    response.set_header(name, value);
    return !request.has_header("If-Range") || request.get_header_value("If-Range") == value;
}

void Downloads::Handle(const httplib::Request &req, httplib::Response &res)
{
    Handle(req, res, nullptr);
}

void Downloads::Handle(const httplib::Request &req, httplib::Response &res, std::shared_ptr<const std::string> bytes)
{
    // Record notes the request and returns the fault for this answer; under Hold nothing is
    // answered until the switches release it.
    const Fault now = m_switches.Record(req);
    if (now == Fault::Hold)
        m_switches.WaitForRelease();
    // The answer's range is ours to make: the library must not cut the body a second time.
    const_cast<httplib::Request &>(req).ranges.clear();
    // Taken once, so the Date header and Validate's clamp on Last-Modified use the same time.
    const std::time_t dated = Now();
    res.set_header("Date", HttpDate(dated));

    switch (now) {
    case Fault::NoContent:
        res.status = 204;
        return;
    case Fault::Unauthorized:
        res.status = 401;
        res.set_content("unauthorized", "text/plain");
        return;
    case Fault::NotFound:
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    case Fault::ServerError:
        res.status = 500;
        res.set_content("server error", "text/plain");
        return;
    case Fault::ErrorPage:
        res.status = 200;
        res.set_content("<!DOCTYPE html><html><head><title>Down for maintenance</title></head><body><h1>Down for "
                        "maintenance</h1><p>Please come back later.</p></body></html>",
                        "text/html; charset=utf-8");
        return;
    default:
        break;
    }

    // Bytes made on demand take the place of a lookup; the content type is still chosen by the
    // path.
    auto content = bytes ? std::optional<Content>(FromMemory(std::move(bytes))) : Find(req.path);
    if (!content) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    content->type = TypeOf(req.path);
    // The whole file, gzipped, as a 200 with no validators and no Accept-Ranges, whatever range
    // was asked for.
    if (now == Fault::CompressedCopy) {
        std::string bytes(content->size, '\0');
        bytes.resize(content->read(0, bytes.size(), bytes.data()));
        res.status = 200;
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(bytes), content->type);
        return;
    }
    uint64_t first = 0;
    uint64_t length = content->size;
    res.status = 200;
    res.set_header("Accept-Ranges", "bytes");
    const bool sameVersion = Validate(req, res, *content, dated);
    const bool whole = now == Fault::IgnoreRange || now == Fault::WholeCutShort;
    // Faults that send the whole file, a failed If-Range and a Range header ParseRange does not
    // understand all leave the 200 with the whole file.
    if (!whole && sameVersion && req.has_header("Range")) {
        if (auto range = ParseRange(req.get_header_value("Range"))) {
            if (range->first >= content->size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(content->size));
                return;
            }
            // For a 1000-byte file and "bytes=100-", first is 100, last 999 and length 900;
            // RangeOneByteLate starts at 101 and the Content-Range below says so.
            first = now == Fault::RangeFromStart ? 0 : range->first;
            if (now == Fault::RangeOneByteLate && first + 1 < content->size)
                ++first;
            // The last byte is clamped to the file: "bytes=0-5000" of 1000 bytes serves 0-999.
            uint64_t last = std::min(range->last.value_or(content->size - 1), content->size - 1);
            if (now == Fault::ShortRange)
                last = first + (last - first) / 2;
            length = last - first + 1;
            // SliceAs200 sends the slice and its Content-Range under status 200.
            res.status = now == Fault::SliceAs200 ? 200 : 206;
            res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                "/" + std::to_string(content->size));
        }
    }

    // Only when a range was actually cut; otherwise this fault sends an ordinary answer.
    if (now == Fault::MultipartRanges && res.status == 206) {
        // The one range as the one part of a multipart body, its Content-Range inside the body.
        std::string bytes(length, '\0');
        bytes.resize(content->read(first, bytes.size(), bytes.data()));
        const std::string range = res.get_header_value("Content-Range");
        res.headers.erase("Content-Range");
        res.set_content("--SEP\r\nContent-Type: " + content->type + "\r\nContent-Range: " + range + "\r\n\r\n" +
                            bytes + "\r\n--SEP--\r\n",
                        "multipart/byteranges; boundary=SEP");
        return;
    }

    // DropHalfway and WholeCutShort stop after half the bytes: 450 of a 900-byte range.
    const uint64_t sendable = now == Fault::DropHalfway || now == Fault::WholeCutShort ? length / 2 : length;
    // Providers are called after Handle returns, so the content moves into a shared pointer the
    // lambdas keep.
    auto source = std::make_shared<Content>(std::move(*content));
    const uint64_t half = length / 2;
    const bool holdHalfway = now == Fault::HoldHalfway;
    const bool paced = now == Fault::Paced;
    // Read once under the lock, so a later SetPiece does not change an answer already under way.
    const size_t piece = [this] {
        std::lock_guard lock(m_mutex);
        return m_piece;
    }();
    // Past the range: as many bytes again, three times over (a body that runs on).
    const uint64_t runOn = now == Fault::RangeRunsOn || now == Fault::LengthRunsOn ? 3 * length : 0;
    Switches &switches = m_switches;
    auto send = [&switches, source, first, sendable, half, holdHalfway, paced, piece,
                 runOn](uint64_t offset, httplib::DataSink &sink) {
        // Returning false makes the library stop the body, and the connection ends before the
        // announced length.
        if (offset >= sendable + runOn)
            return false; // closes the connection before the announced length
        if (offset >= sendable) {
            const std::string beyond(std::min<uint64_t>(kSendBlock, sendable + runOn - offset), '#');
            return sink.write(beyond.data(), beyond.size());
        }
        uint64_t upTo = sendable;
        // HoldHalfway caps the blocks at the halfway point, then once that is reached waits for
        // the switches' release; a failed wait ends the body.
        if (holdHalfway && offset < half)
            upTo = half;
        else if (holdHalfway && !switches.WaitForRelease())
            return false;
        // Paced answers send one piece per go from the switches and count each piece that was
        // written.
        if (paced && !switches.WaitForNext())
            return false;
        const uint64_t block = paced ? piece : kSendBlock;
        std::string bytes(std::min<uint64_t>(block, upTo - offset), '\0');
        // The library counts offsets from the start of the body, so the range's first byte is
        // added to reach the file.
        const size_t n = source->read(first + offset, bytes.size(), bytes.data());
        // Nothing read ends the body, as a failed write does.
        const bool sent = n > 0 && sink.write(bytes.data(), n);
        if (sent && paced)
            switches.CountPiece();
        return sent;
    };
    // WholeCutShort sends no length and no chunks: after half the bytes sink.done() ends the body,
    // and "Connection: close" lets the client see the end only as the connection closing.
    if (now == Fault::WholeCutShort) {
        // Neither a length nor chunks: the body ends where the connection does.
        res.set_header("Connection", "close");
        res.set_content_provider(source->type, [send](size_t offset, httplib::DataSink &sink) {
            if (!send(offset, sink))
                sink.done();
            return true;
        });
    } else if (now == Fault::NoContentLength || now == Fault::NoContentLengthEmpty || now == Fault::RangeRunsOn) {
        // NoContentLengthEmpty ends the chunked body at once; RangeRunsOn sends the range plus the
        // run-on under a Content-Range that names only the range.
        const uint64_t sent = now == Fault::NoContentLengthEmpty ? 0 : length + runOn;
        res.set_chunked_content_provider(source->type, [send, sent](size_t offset, httplib::DataSink &sink) {
            if (offset >= sent) {
                sink.done();
                return true;
            }
            return send(offset, sink);
        });
    } else if (length == 0) {
        // As web servers send an empty file: "Content-Length: 0" (the library sends no length for
        // an empty provider).
        res.set_content(std::string(), source->type);
    } else {
        // With LengthRunsOn the announced Content-Length includes the run-on, four times the range
        // in all.
        res.set_content_provider(static_cast<size_t>(length + runOn), source->type,
                                 [send](size_t offset, size_t, httplib::DataSink &sink) { return send(offset, sink); });
    }
}

} // namespace testserver::detail
