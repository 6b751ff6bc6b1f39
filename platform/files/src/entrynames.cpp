#include "files/entrynames.h"

namespace files {

namespace {

// Keeps empty parts, so "/a" yields "" and "a", and "a/" yields "a" and ""; callers skip the empty
// ones.
std::vector<std::string> Parts(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool HasDriveLetter(const std::string &path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

} // namespace

bool HasControlCharacter(const std::string &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool IsSafeEntryName(const std::string &name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || HasDriveLetter(name))
        return false;
    if (HasControlCharacter(name))
        return false;
    for (const std::string &part : Parts(name)) {
        if (part == "..")
            return false;
    }
    return true;
}

std::vector<std::string> EntryNameParts(const std::string &name) { return NameParts(name, "/\\"); }

std::vector<std::string> NameParts(const std::string &name, std::string_view separators)
{
    std::vector<std::string> parts;
    std::string part;
    // The first separator is appended so that the last part is flushed like the others. Empty and
    // "." parts are dropped, so "a//./b/" gives a and b.
    for (const char c : name + separators.front()) {
        if (separators.find(c) != std::string_view::npos) {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

bool IsSafeLinkTarget(const std::string &linkName, const std::string &target)
{
    if (!IsSafeEntryName(linkName) || target.empty() || target[0] == '/' || target[0] == '\\' ||
        HasDriveLetter(target) || HasControlCharacter(target))
        return false;
    // Depth below the destination: the link's folder, then the target's steps.
    std::vector<std::string> parts = Parts(linkName);
    int depth = 0;
    // The last part is the link itself, so only the parts before it count. For "a/b/l" with target
    // "../../x" the depth runs 2, 1, 0, 1 and the target passes, while "../../../x" reaches -1 and
    // is refused.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i] != ".")
            ++depth;
    }
    for (const std::string &part : Parts(target)) {
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return true;
}

} // namespace files
