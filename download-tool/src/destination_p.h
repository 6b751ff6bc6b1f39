// Where the tool may write: the argument names the file, and a field that leaves the folder the
// client chose must not make the tool delete or write files elsewhere.
#pragma once

#include <string>

namespace ksdownload {

// Why the destination is refused, or "" when it may be used: it must be a full path naming a file,
// without "." or ".." steps; a patch (type "patch" in any case) must lie inside the patch folder,
// links in it resolved.
std::string CheckDestination(const std::string &destination, const std::string &type, const std::string &patchFolder);

// The partial file of a download: "_" + file name + ".ksd" in place of the file name in the
// destination's last step (a folder of the same name is left as it is), as the transfer names it.
std::string PartialFileOf(const std::string &destination, const std::string &fileName);

} // namespace ksdownload
