// The case-insensitive walk from a Windows path to its Linux path, shared by FileSystem (which
// lists a folder again at every look-up) and PathResolver (which keeps what it listed).
#pragma once

#include "files/mounts.h"
#include "files/paths.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::detail {

std::string Join(const std::string &folder, std::string_view name);

// lstat: the entry itself is there, a broken link included.
bool Exists(const std::string &path);

// The entry of `folder` whose name equals `name` but for case (the byte-wise smallest when there
// are several); nothing when there is none or the folder cannot be read.
using FindEntry = std::function<std::optional<std::string>(const std::string &folder, std::string_view name)>;
std::optional<std::string> ListAndFind(const std::string &folder, std::string_view name);

// `base` followed by `components` from `first` on: each component in the case given when the
// folder holds it so, else the entry `find` gives; from the first component found in neither way
// on, the rest as given.
std::string Resolve(const std::string &base, const std::vector<std::string> &components, size_t first,
                    const FindEntry &find);

// The mount folder serving a UNC path and how many of its components the share takes.
std::optional<std::pair<std::string, size_t>> ShareFolder(const std::vector<Mount> &mounts, const ParsedPath &path);

} // namespace files::detail
