// The files the program ships (views, pictures, help) and their copies in the user's data folder.
#pragma once

#include <string>
#include <vector>

namespace Kestrune {

// Brings the copies under `to` up to the files shipped in `from`: those its list ".shipped-files"
// names (a path below `from` a line, written by the build), and no other file or folder there, for
// the client's own folder, with its Data and Patches, may be `from` itself; without the list nothing
// is copied, and its absence is reported. When `from` and `to` are one folder, nothing is copied. A missing copy is made; a copy the user has not changed since it
// was made is replaced when the shipped file differs (a newer release's view or help); a copy the
// user changed, or one whose making was not recorded and differs, is kept. What was copied is
// recorded in `to`/".shipped" (a line per file: a hash of the content copied, a space, the path
// below `to`). A link below `to`, at a copy or at a folder on the way to one, is never written
// through but left alone, as a copy the user changed; `to` itself may be a link. Returns the files
// that could not be read or written, each as its path, ": " and why.
std::vector<std::string> UpdateShippedFiles(const std::string &from, const std::string &to);

} // namespace Kestrune
