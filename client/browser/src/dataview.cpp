#include "browser/dataview.h"

#include "files/filesystem.h"
#include "xml/xml.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

std::string FileNameOf(const std::string &href)
{
    const size_t slash = href.find_last_of("\\/");
    return slash == std::string::npos ? href : href.substr(slash + 1);
}

} // namespace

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

RenderedView RenderDataText(std::string_view dataText, const std::string &templateFolder)
{
    const std::optional<std::string> href = StyleSheetHref(dataText);
    if (!href || href->empty())
        return {{}, "The data names no view template"};
    const std::string name = FileNameOf(*href);
    if (name.empty() || name == "." || name == "..")
        return {{}, "The data names no view template"};
    const std::filesystem::path sheetPath = std::filesystem::path(templateFolder) / name;
    xml::Document sheet;
    if (!sheet.Load(sheetPath.string()))
        return {{}, "The view template " + sheetPath.string() + " cannot be read"};
    xml::Document data;
    if (!data.LoadXml(dataText))
        return {{}, "The data is not a well-formed document"};
    try {
        return {data.TransformNode(sheet), {}};
    } catch (const std::exception &failure) {
        return {{}, "The view template " + name + " failed: " + failure.what()};
    }
}

RenderedView RenderDataFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {{}, "The data file " + path + " cannot be read"};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return {{}, "The data file " + path + " cannot be read"};
    return RenderDataText(text.str(), std::filesystem::path(path).parent_path().string());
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
