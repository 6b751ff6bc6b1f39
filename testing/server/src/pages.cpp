#include "pages_p.h"

#include "data_p.h"
#include "downloads_p.h"

#include <string>

namespace testserver::detail {

void AddPages(Downloads &downloads)
{
    const std::string_view list = SampleFile("pages.txt");
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = std::min(list.find('\n', start), list.size());
        const std::string page(list.substr(start, end - start));
        if (!page.empty())
            downloads.AddFixedFile(page, "<html><body><h1>" + page + "</h1></body></html>");
        start = end + 1;
    }
}

} // namespace testserver::detail
