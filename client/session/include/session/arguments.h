// The download tool's one argument: nine fields joined by "|", handed over in a file that only the
// user can read, because field 0 is the client's session identifier and a command line is readable
// by every local user.
//
// The client joins the fields and writes the file (WriteArgumentFile), then starts the tool with the
// file's path as its only argument; the tool reads it (ReadArgumentFile) each time it starts a
// download, so a restart with the same argument resumes. Nobody deletes the file: its name comes
// from the download, so a later download of the same link to the same place reuses it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace session {

inline constexpr size_t ArgumentFieldCount = 9;

// Splits at every "|", with no limit: "a||b" gives three fields, "" one empty field.
std::vector<std::string> SplitArguments(std::string_view text);

// The fields joined by "|". Throws std::invalid_argument unless there are exactly nine and none
// holds "|" or a line break (each would change the field count the tool sees).
std::string JoinArguments(const std::vector<std::string> &fields);

// Where argument files go: "$XDG_RUNTIME_DIR/kestrune" when the runtime folder is set, else
// "${XDG_DATA_HOME:-~/.local/share}/kestrune/downloads".
std::filesystem::path ArgumentFolder();

// Writes the joined fields to a file of mode 0600 in `folder` (made with mode 0700 when missing;
// refused when another user owns it or may read it), replacing it atomically, and returns its
// path. Throws std::invalid_argument for bad fields and std::system_error when it cannot write.
std::filesystem::path WriteArgumentFile(const std::vector<std::string> &fields,
                                        const std::filesystem::path &folder = ArgumentFolder());

// The text of an argument file, or why it is refused: missing or unreadable, not a regular file,
// a link, owned by another user, readable or writable by the group or others, or too large. One
// line break at the end (a file written by hand) is dropped.
struct ArgumentText {
    std::string text;
    std::string refusal; // empty when `text` may be used
};
ArgumentText ReadArgumentFile(const std::filesystem::path &path);

} // namespace session
