#pragma once

#include "files/filedate.h"

#include <sys/stat.h>

namespace files::detail {

// The birth time when the mask says the file system filled it in, else the modification time.
FileTime CreationTimeOf(const struct statx &info);

} // namespace files::detail
