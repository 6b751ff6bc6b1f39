// The data views: a data file whose style-sheet header names a view template, transformed into
// the HTML the pane shows. Plain code, so the views render the same in the pane and in tests, and
// on any thread: the pane renders off the window's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// A page's text as it was written, in blocks: each byte is stored once, never copied whole.
class PageText {
public:
    void Append(std::string_view piece);
    size_t Size() const { return m_size; }
    // Copies up to `count` bytes from `offset` into `out`; returns how many.
    size_t Read(size_t offset, char *out, size_t count) const;
    std::string Whole() const;

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_size = 0;
};

struct RenderedView {
    PageText html;
    std::string error; // empty when html holds the view
};

// The template that the data text's "xml-stylesheet" header names, as written; nothing when the
// text has no such header.
std::optional<std::string> StyleSheetHref(std::string_view dataText);

// Takes a page as it is written, a piece at a time; returning false stops the render.
using PageSink = std::function<bool(std::string_view piece)>;

// Transforms the data file (a Linux path) with the template that its header names, writing the page
// to `write` as it is made; returns why not, empty when the page was written whole. The template is
// looked up by its file name alone in templateFolder, whatever folder the header puts in front of
// it, so a data file can only name one of the views shipped beside it.
std::string RenderDataFile(const std::string &path, const std::string &templateFolder, const PageSink &write);
// The same into a page in memory; by default with the templates beside the data file.
RenderedView RenderDataFile(const std::string &path, const std::string &templateFolder);
RenderedView RenderDataFile(const std::string &path);

// The bytes of a picture that a written page names by its path in the data folder: only one of the
// folder's "images" folder (wherever links on the way lead), only the regular file at its name (never
// through a link there, never waited on), and none past 16 MiB; nothing otherwise.
std::optional<std::string> DataFolderPicture(const std::string &dataFolder, const std::string &path);

// A local path as the window names a data file (a Linux path, a "file:" address, or a Windows
// path through the drive table) as a Linux path; nothing for an address of another kind.
std::optional<std::string> LocalDataPath(std::string_view url);

} // namespace browser
