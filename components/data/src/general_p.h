// File routines shared by the classes of the library.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace codec {
class KeySource;
}

namespace kstData {

// The file's whole content, decrypted and then decompressed as the flags say.
std::string ReadTextFile(const std::string &path, bool decrypt, bool decompress,
                         const std::shared_ptr<codec::KeySource> &keys);

// Replaces the file with the text, compressed and then encrypted as the flags say. The new content
// goes to a temporary file in the same folder that then is renamed over the old one, so the old
// file stays whole until the new one is complete on disk; what killed writers left goes first
// (TakeBackLeftovers). beforeReplace runs between the two steps (tests stop or fail the writer
// there).
bool WriteTextFile(const std::string &path, std::string_view text, bool encrypt, bool compress,
                   const std::shared_ptr<codec::KeySource> &keys,
                   const std::function<void()> &beforeReplace = {});

// Removes what writers of the file that died before their rename left beside it: files named
// exactly as its replace names its temporary files, and only files (a link or a folder of such a
// name stays). The folder's lock keeps every writer of this library out meanwhile.
void TakeBackLeftovers(const std::string &path);

// True when anything at all stands at path, a link to nothing included.
bool AnythingAt(const std::string &path);

// Removes the file; true when none is left.
bool DeleteTextFile(const std::string &path);

// The default when the value is missing or empty, else the value.
std::string FixNulls(const std::optional<std::string> &value, std::string_view defaultValue);

} // namespace kstData
