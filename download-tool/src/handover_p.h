// What the tool hands the desktop once a download is complete: the file it has just written, to
// the virus scanner set in the settings and to the desktop's handler, and nothing else.
#pragma once

#include <optional>
#include <string>

namespace shell {
class Launcher;
}

namespace ksdownload {

// Starts the scanner with the file as its one argument, without waiting; why not, on failure.
std::optional<std::string> StartScanner(shell::Launcher &launcher, const std::string &scanner, const std::string &file);

// Opens the file with the desktop's handler; why not, on failure. The handler would also open web
// addresses and folders: only an existing local file, by its absolute path, reaches it.
std::optional<std::string> OpenWrittenFile(shell::Launcher &launcher, const std::string &file);

} // namespace ksdownload
