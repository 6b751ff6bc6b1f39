#include "general_p.h"

#include <sys/statvfs.h>

#include <charconv>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvxTransfer {

std::string ExtractFilename(std::string_view path)
{
    auto cut = path.rfind('/');
    if (cut == std::string_view::npos)
        cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(cut + 1));
}

std::string PartialPath(std::string_view destination, std::string_view fileName, std::string_view tempFolder,
                        std::string_view prefix, std::string_view suffix)
{
    std::string partialName = std::string(prefix) + std::string(fileName) + std::string(suffix);
    if (!tempFolder.empty()) {
        std::string path(tempFolder);
        if (path.back() != '/')
            path += '/';
        return path + partialName;
    }
    // Only the file's own name is changed: a folder of the same name stays where it is.
    const auto slash = destination.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string path(destination.substr(0, nameStart));
    const std::string_view name = destination.substr(nameStart);
    if (fileName.empty())
        return std::string(destination);
    for (size_t at = 0;;) {
        const auto found = name.find(fileName, at);
        if (found == std::string_view::npos) {
            path.append(name.substr(at));
            break;
        }
        path.append(name.substr(at, found - at)).append(partialName);
        at = found + fileName.size();
    }
    return path;
}

std::optional<double> DiskFreeSpace(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
    if (ec)
        return std::nullopt;
    // The partial file's folder may not exist yet; its free space is that of the nearest one that does.
    while (!fs::is_directory(folder, ec) && folder.has_relative_path())
        folder = folder.parent_path();
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

std::optional<int32_t> StatusOf(std::string_view headerBlock)
{
    if (!headerBlock.starts_with("HTTP/"))
        return std::nullopt;
    const auto space = headerBlock.find(' ');
    if (space == std::string_view::npos || headerBlock.size() < space + 4)
        return std::nullopt;
    const std::string_view code = headerBlock.substr(space + 1, 3);
    int32_t status = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), status);
    if (ec != std::errc() || end != code.data() + code.size())
        return std::nullopt;
    return status;
}

std::string ValidHeader(int32_t status, std::string_view headerBlock)
{
    switch (status) {
    case 206:
        return {};
    case 200:
        return "The server is unable to resume this download";
    case 204:
        return "Nothing to download - no content found";
    case 401:
        return "Authorization failed";
    case 404:
        return "The requested link was not found";
    default:
        break;
    }
    const auto cr = headerBlock.find('\r');
    return "The server returned the following response:\r\n\r\n" +
           (cr == std::string_view::npos ? std::string("<nothing>") : std::string(headerBlock.substr(0, cr + 1)));
}

std::optional<ContentRange> ParseContentRange(std::string_view value)
{
    if (!value.starts_with("bytes "))
        return std::nullopt;
    value.remove_prefix(6);
    // Reads a number up to `stop`; the rest of the value stays in `value`.
    const auto number = [&value](char stop) -> std::optional<int64_t> {
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end == value.data() + value.size() || *end != stop || n < 0)
            return std::nullopt;
        value.remove_prefix(static_cast<size_t>(end - value.data()) + 1);
        return n;
    };
    const auto first = number('-');
    const auto last = first ? number('/') : std::nullopt;
    if (!last || *last < *first)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    if (value == "*")
        return range;
    int64_t complete = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), complete);
    if (ec != std::errc() || end != value.data() + value.size() || complete <= *last)
        return std::nullopt;
    range.complete = complete;
    return range;
}

std::optional<Validator> ValidatorOf(const std::optional<std::string> &etag,
                                     const std::optional<std::string> &lastModified)
{
    if (etag && !etag->empty() && !etag->starts_with("W/"))
        return Validator{"ETag", *etag};
    if (lastModified && !lastModified->empty())
        return Validator{"Last-Modified", *lastModified};
    return std::nullopt;
}

std::optional<Validator> ReadValidator(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    const auto colon = line.find(": ");
    if (colon == std::string::npos)
        return std::nullopt;
    Validator v{line.substr(0, colon), line.substr(colon + 2)};
    // A line we did not write is no validator: sending it could ask for anything.
    if ((v.name != "ETag" && v.name != "Last-Modified") || v.value.empty() ||
        v.value.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    return v;
}

void WriteValidator(const std::string &path, const Validator &validator)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << validator.name << ": " << validator.value << '\n';
    out.close();
    if (!out)
        throw std::system_error(errno, std::generic_category(), "Cannot write '" + path + "'");
}

int64_t LeadingNumber(std::string_view value)
{
    int64_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number < 0 ? 0 : number;
}

} // namespace qvxTransfer
