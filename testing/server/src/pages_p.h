// The login server's web pages that the client opens, listed in data/pages.txt. They are served as
// files, so the download faults apply to them too.
#pragma once

namespace testserver::detail {

class Downloads;

void AddPages(Downloads &downloads);

} // namespace testserver::detail
