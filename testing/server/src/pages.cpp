/*
 * Builds the web pages listed in the sample pages.txt and registers each with the downloads as a
 * fixed file, so the download faults apply to them as to any file. AddPages walks the list a line
 * at a time, Fields splits a line on '|', and Page turns the fields into one HTML document.
 */
#include "pages_p.h"

#include "data_p.h"
#include "downloads_p.h"

#include <string>
#include <vector>

namespace testserver::detail {

namespace {

// Empty fields are kept: "a||b" gives "a", "" and "b", and a line with no bar gives one field.
std::vector<std::string> Fields(std::string_view line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        fields.emplace_back(line.substr(start, bar - start));
        if (bar == std::string_view::npos)
            return fields;
        start = bar + 1;
    }
}

// The pages' texts are ours and hold no markup characters.
std::string Page(const std::vector<std::string> &fields)
{
    // Field 1 is both the title and the heading, field 2 the paragraph, and any further fields
    // become list items; the caller passes at least three fields.
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + fields[1] +
                       "</title><style>body{font-family:sans-serif;margin:16px;color:#1c2430}"
                       "h1{font-size:18px;color:#23466e}li{margin:4px 0}</style></head><body><h1>" +
                       fields[1] + "</h1><p>" + fields[2] + "</p>";
    if (fields.size() > 3) {
        html += "<ul>";
        for (size_t i = 3; i < fields.size(); ++i)
            html += "<li>" + fields[i] + "</li>";
        html += "</ul>";
    }
    return html + "</body></html>";
}

} // namespace

// pages.txt: one page a line, "path|title|paragraph|list item|...".
void AddPages(Downloads &downloads)
{
    const std::string_view list = SampleFile("pages.txt");
    size_t start = 0;
    while (start < list.size()) {
        // A last line with no newline ends at the text's end; start then passes the size and the
        // loop stops.
        const size_t end = std::min(list.find('\n', start), list.size());
        const std::vector<std::string> fields = Fields(list.substr(start, end - start));
        // Blank lines and lines with fewer than two bars are skipped.
        if (fields.size() >= 3)
            downloads.AddFixedFile(fields[0], Page(fields), "text/html; charset=utf-8");
        start = end + 1;
    }
}

} // namespace testserver::detail
