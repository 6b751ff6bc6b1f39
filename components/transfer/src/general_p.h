// The transfer's helpers on names, paths, the file system and the answer's header block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qvxTransfer {

// The text after the last "/"; without any "/", after the last "\"; empty when neither is there.
std::string ExtractFilename(std::string_view path);

// Where the partial file lies: in `tempFolder` when it is set, else beside the destination, the
// destination's file name with every occurrence of `fileName` replaced by prefix + fileName +
// suffix (the destination itself when its name does not hold `fileName`).
std::string PartialPath(std::string_view destination, std::string_view fileName, std::string_view tempFolder,
                        std::string_view prefix, std::string_view suffix);

// Free bytes for an unprivileged writer on the file system that would hold `path` (its nearest
// existing folder); nothing when the system cannot tell.
std::optional<double> DiskFreeSpace(const std::string &path);

// The number of the error a failed write raises: kDiskFull when the file system, the user's quota
// or the process's file-size limit has no room for it (the system's "disk full"), so that callers
// can tell the user so and free the room; else an unspecified error.
int32_t WriteFailureNumber(const std::error_code &error);

// The answer check: an empty text accepts the answer, anything else says why it is refused.
std::string ValidHeader(int32_t status, std::string_view headerBlock);

// What a "Content-Range" value says after its unit, when the unit is bytes (a unit's name is read
// whatever its case, RFC 9110 14.1): "F-L/T", or "*/T" for a range that could not be satisfied.
std::optional<std::string_view> AfterBytesUnit(std::string_view value);

// A "Content-Range: bytes F-L/T" value; T is "*" when the server does not tell the length.
struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;
    std::optional<int64_t> complete;
};
// Nothing when the value is not of that form.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What tells one version of a served file from another: a strong ETag, else Last-Modified.
struct Validator {
    std::string name; // "ETag" or "Last-Modified"
    std::string value;
    bool operator==(const Validator &) const = default;
};
// The validator an answer carries that If-Range may send back (RFC 9110, 13.1.5): a strong ETag;
// without any ETag, a Last-Modified at least one second before the answer's Date, since a file
// changed again within its last second keeps the same date. A weak ETag ("W/...") names no exact
// version, and beside it the date may not be sent either: nothing then. A date is kept in the
// IMF-fixdate form whatever form the server used, since a sender of a date must use that form
// (RFC 9110, 5.6.7).
std::optional<Validator> ValidatorOf(const std::optional<std::string> &etag,
                                     const std::optional<std::string> &lastModified,
                                     const std::optional<std::string> &date);
// Seconds since 1970 of an HTTP date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); nothing when it is none of them.
std::optional<int64_t> ParseHttpDate(std::string_view text);
// Seconds since 1970 as an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string ImfFixdate(int64_t seconds);
// Kept beside the partial file, one "name: value" line; nothing when there is none or it is
// unreadable. A date kept in another form comes back as an IMF-fixdate.
std::optional<Validator> ReadValidator(const std::string &path);
// Replaces the file whole; throws com::Error when it cannot, the old one left as it was.
void WriteValidator(const std::string &path, const Validator &validator);

} // namespace qvxTransfer
