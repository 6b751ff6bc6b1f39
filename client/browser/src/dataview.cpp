#include "browser/dataview.h"

#include "files/filedescriptor.h"
#include "files/filesystem.h"
#include "files/wholefile.h"
#include "xml/transform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace browser {

namespace {

// The value of one pseudo-attribute of a processing instruction's text.
std::optional<std::string> PseudoAttribute(std::string_view text, std::string_view name)
{
    size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' ||
                            text[at - 1] == '\r';
        size_t next = at + name.size();
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        if (starts && next < text.size() && text[next] == '=') {
            ++next;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                ++next;
            if (next < text.size() && (text[next] == '"' || text[next] == '\'')) {
                const size_t end = text.find(text[next], next + 1);
                if (end != std::string_view::npos)
                    return std::string(text.substr(next + 1, end - next - 1));
            }
            return std::nullopt;
        }
        at += name.size();
    }
    return std::nullopt;
}

// The data file's text up to its root element (where the header is), read a piece at a time: only
// from the regular file the client wrote, without waiting on it, and no further than a prolog goes.
std::optional<std::string> ReadProlog(const std::string &path, std::string &why)
{
    constexpr size_t kMaxPrologBytes = 1 << 20;
    files::FileDescriptor file;
    if (const std::error_code error = files::OpenPlainFileAt(AT_FDCWD, path, UINT64_MAX, file)) {
        why = error.message();
        return std::nullopt;
    }
    std::string text;
    char piece[4096];
    while (text.size() < kMaxPrologBytes) {
        const ssize_t n = ::read(file.Get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        const size_t from = text.size() > 0 ? text.size() - 1 : 0;
        text.append(piece, static_cast<size_t>(n));
        for (size_t at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1))
            if (at + 1 < text.size() && text[at + 1] != '?' && text[at + 1] != '!')
                return text.substr(0, at);
    }
    return text;
}

std::string FileNameOf(const std::string &href)
{
    const size_t slash = href.find_last_of("\\/");
    return slash == std::string::npos ? href : href.substr(slash + 1);
}

// Big enough that a large page takes few blocks, small enough that a small page wastes little.
constexpr size_t PageBlock = 64 * 1024;

} // namespace

void PageText::Append(std::string_view piece)
{
    while (!piece.empty()) {
        const size_t used = m_size % PageBlock;
        if (used == 0 && m_size / PageBlock == m_blocks.size())
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(PageBlock));
        const size_t count = std::min(piece.size(), PageBlock - used);
        std::memcpy(m_blocks.back().get() + used, piece.data(), count);
        m_size += count;
        piece.remove_prefix(count);
    }
}

size_t PageText::Read(size_t offset, char *out, size_t count) const
{
    size_t copied = 0;
    while (copied < count && offset < m_size) {
        const size_t within = offset % PageBlock;
        const size_t run = std::min({count - copied, PageBlock - within, m_size - offset});
        std::memcpy(out + copied, m_blocks[offset / PageBlock].get() + within, run);
        copied += run;
        offset += run;
    }
    return copied;
}

std::string PageText::Whole() const
{
    std::string text(m_size, '\0');
    Read(0, text.data(), m_size);
    return text;
}

std::optional<std::string> StyleSheetHref(std::string_view dataText)
{
    // The header comes before the root element, so only the prolog is searched.
    const size_t root = [&] {
        size_t at = 0;
        while ((at = dataText.find('<', at)) != std::string_view::npos) {
            if (at + 1 < dataText.size() && dataText[at + 1] != '?' && dataText[at + 1] != '!')
                return at;
            ++at;
        }
        return dataText.size();
    }();
    const std::string_view prolog = dataText.substr(0, root);
    const size_t start = prolog.find("<?xml-stylesheet");
    if (start == std::string_view::npos)
        return std::nullopt;
    const size_t end = prolog.find("?>", start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return PseudoAttribute(prolog.substr(start + 16, end - start - 16), "href");
}

std::string RenderDataFile(const std::string &path, const std::string &templateFolder, const PageSink &write)
{
    std::string why;
    const std::optional<std::string> prolog = ReadProlog(path, why);
    if (!prolog)
        return "The data file " + path + " cannot be read: " + why;
    const std::optional<std::string> href = StyleSheetHref(*prolog);
    const std::string name = href ? FileNameOf(*href) : std::string();
    if (name.empty() || name == "." || name == "..")
        return "The data names no view template";
    const std::filesystem::path sheetPath = std::filesystem::path(templateFolder) / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(sheetPath, error))
        return "The view template " + sheetPath.string() + " cannot be read";
    const std::string failure = xml::TransformFile(path, sheetPath.string(), write);
    return failure.empty() ? failure : "The view " + name + " of " + path + " failed: " + failure;
}

std::optional<std::string> DataFolderPicture(const std::string &dataFolder, const std::string &path)
{
    constexpr uint64_t kMaxPictureBytes = 16 << 20;
    std::error_code error;
    const std::filesystem::path images = std::filesystem::canonical(std::filesystem::path(dataFolder) / "images", error);
    if (error)
        return std::nullopt;
    // Links on the way are the user's to make; one at the picture's own name is not followed.
    const std::filesystem::path given(path);
    const std::filesystem::path file = std::filesystem::canonical(given.parent_path(), error) / given.filename();
    if (error || !given.has_filename())
        return std::nullopt;
    const std::filesystem::path inside = file.lexically_relative(images);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
        return std::nullopt;
    std::string bytes;
    if (files::ReadPlainFile(file, kMaxPictureBytes, bytes))
        return std::nullopt;
    return bytes;
}

RenderedView RenderDataFile(const std::string &path, const std::string &templateFolder)
{
    RenderedView view;
    view.error = RenderDataFile(path, templateFolder, [&](std::string_view piece) {
        view.html.Append(piece);
        return true;
    });
    if (!view.error.empty())
        view.html = {};
    return view;
}

RenderedView RenderDataFile(const std::string &path)
{
    return RenderDataFile(path, std::filesystem::path(path).parent_path().string());
}

std::optional<std::string> LocalDataPath(std::string_view url)
{
    if (url.starts_with("file://"))
        url.remove_prefix(7);
    if (url.starts_with("/"))
        return std::string(url);
    if (url.size() > 2 && url[1] == ':' && (url[2] == '\\' || url[2] == '/'))
        return files::FileSystem(files::Environment::FromProcess()).LinuxPath(std::string(url));
    return std::nullopt;
}

} // namespace browser
