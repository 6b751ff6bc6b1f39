// Data the service hands out in place of its samples: an application data document and patch
// entries keyed by application, given by a test or read from a folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testserver::detail {

// The text of a data file that must be an XML document. Throws std::runtime_error, naming the
// file, when it cannot be read or does not parse.
std::string ReadDataFile(const std::filesystem::path &file);
// The `created` attribute of the document's root; "" when there is none or the text is not XML.
std::string CreatedDate(const std::string &document);
// The markup of every `a` element of the document by its `a_id`, an application's entries joined
// in document order. Throws std::runtime_error when the text is not XML.
std::map<std::string, std::string> PatchEntries(const std::string &document);

} // namespace testserver::detail
