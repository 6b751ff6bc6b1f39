/*
 * Turns an installer path, which may use backslashes and any letter case, into a path on the local
 * file system. LocalPath normalises the separators, then walks the path one component at a time.
 * At each step FindEntry replaces the name with the entry that actually exists in the folder built
 * so far.
 */
#include "installer/mediapath.h"

#include "files/paths.h"

#include <filesystem>
#include <system_error>

namespace installer {

namespace {

// The entry of `folder` named `name` in any case; the name itself when there is none.
std::string FindEntry(const std::filesystem::path &folder, const std::string &name)
{
    std::error_code error;
    if (std::filesystem::exists(folder / name, error))
        return name;
    std::string best;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        // When several entries match, the lowest in byte order wins, so the choice does not depend
        // on listing order. A listing error ends the search with whatever was found.
        if (files::NamesEqual(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    return best.empty() ? name : best;
}

} // namespace

std::string LocalPath(std::string_view installerPath)
{
    std::string text;
    text.reserve(installerPath.size());
    for (const char c : installerPath) {
        const char separator = c == '\\' ? '/' : c;
        // Backslashes become slashes and runs of separators collapse to one, so a\\b and a//b both
        // give a/b.
        if (separator == '/' && !text.empty() && text.back() == '/')
            continue;
        text.push_back(separator);
    }

    if (text.empty())
        return text;
    std::filesystem::path resolved = text.starts_with('/') ? std::filesystem::path("/") : std::filesystem::path();
    size_t begin = text.starts_with('/') ? 1 : 0;
    while (begin <= text.size()) {
        const size_t end = std::min(text.find('/', begin), text.size());
        const std::string name = text.substr(begin, end - begin);
        // Empty, dot and dot-dot components are kept as written, since there is no entry to look
        // up for them.
        if (name.empty() || name == "." || name == "..")
            resolved /= name;
        else
            resolved /= FindEntry(resolved, name);
        begin = end + 1;
    }
    return resolved.string();
}

} // namespace installer
