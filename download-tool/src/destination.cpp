/*
 * Decides where a download may be written and names its partial file. CheckDestination refuses
 * relative paths, paths that end in a folder, and any '.' or '..' step. For a patch it then
 * resolves links in both the patch folder and the destination's folder and tests containment step
 * by step with Inside. PartialFileOf rewrites only the last step of the destination.
 */
#include "destination_p.h"
#include "com/text.h"

#include <filesystem>

namespace ksdownload {
namespace {

namespace fs = std::filesystem;

// True when every step of folder matches the leading steps of path. The empty last step of a
// folder ending in '/' is skipped. Steps are compared whole, so /a/bc is not inside /a/b, and a
// path equal to the folder counts as inside.
bool Inside(const fs::path &path, const fs::path &folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing "/" of the folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// weakly_canonical resolves links in the part of the path that exists and normalises the rest. If
// it fails, the path is only normalised lexically and its links are left unresolved.
fs::path Resolved(const fs::path &path)
{
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

} // namespace

std::string CheckDestination(const std::string &destination, const std::string &type, const std::string &patchFolder)
{
    const fs::path path(destination);
    const std::string quoted = "'" + destination + "'";
    // has_filename is false for a path that ends in '/', such as /tmp/dir/.
    if (!path.is_absolute() || !path.has_filename())
        return "The destination " + quoted + " does not name a file by its full path";
    for (const fs::path &step : path) {
        if (step == "." || step == "..")
            return "The destination " + quoted + " leaves its folder";
    }
    if (com::Lower(type) == "patch") {
        const fs::path folder = Resolved(patchFolder);
        // An empty patch folder refuses every patch. The parent folder is resolved rather than the
        // file, which need not exist yet.
        if (patchFolder.empty() || !Inside(Resolved(path.parent_path()), folder))
            return "The destination " + quoted + " lies outside the patch folder '" + patchFolder + "'";
    }
    return {};
}

std::string PartialFileOf(const std::string &destination, const std::string &fileName)
{
    const size_t slash = destination.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // An empty file name would match at every position, so the destination is returned as it
    // stands.
    if (fileName.empty())
        return destination;
    const std::string replacement = "_" + fileName + ".ksd";
    std::string path = destination.substr(0, nameStart);
    const std::string name = destination.substr(nameStart);
    // Each occurrence in the last step is replaced, left to right and without overlap. For
    // /d/a.zip, the file name a.zip gives /d/_a.zip.ksd, and the file name a gives /d/_a.ksd.zip.
    for (size_t at = 0;;) {
        const size_t found = name.find(fileName, at);
        if (found == std::string::npos) {
            path += name.substr(at);
            return path;
        }
        path += name.substr(at, found - at) + replacement;
        at = found + fileName.size();
    }
}

} // namespace ksdownload
