// A file that the installer or the uninstaller must read and cannot: it is there, but it is a link,
// a named pipe, a device, a folder or too large (files/wholefile.h, NotPlainFile), or the read
// failed. What it would say is not known, so nothing that depends on it is done.
#pragma once

#include <string>
#include <system_error>

namespace installer {

struct UnreadFile {
    std::string path;
    std::error_code error;
    std::string reason = {}; // what the reader said, where it said more than the error

    std::string Reason() const { return reason.empty() ? error.message() : reason; }
};

} // namespace installer
