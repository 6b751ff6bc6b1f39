// The data views: a data file whose style-sheet header names a view template, transformed into
// the HTML the pane shows. Plain code, so the views render the same in the pane and in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser {

struct RenderedView {
    std::string html;
    std::string error; // empty when html holds the view
};

// The template that the data text's "xml-stylesheet" header names, as written; nothing when the
// text has no such header.
std::optional<std::string> StyleSheetHref(std::string_view dataText);

// Transforms the data text with the template that its header names. The template is looked up by
// its file name alone in templateFolder, whatever folder the header puts in front of it, so a
// data file can only name one of the views shipped beside it.
RenderedView RenderDataText(std::string_view dataText, const std::string &templateFolder);

// The same for a data file (a Linux path); the templates are the ones beside it.
RenderedView RenderDataFile(const std::string &path);

// A local path as the window names a data file (a Linux path, a "file:" address, or a Windows
// path through the drive table) as a Linux path; nothing for an address of another kind.
std::optional<std::string> LocalDataPath(std::string_view url);

} // namespace browser
