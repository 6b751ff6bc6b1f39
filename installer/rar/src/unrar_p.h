// What tests reach of the extraction beyond its entry points: the unnamed files a reinstall's entry
// is written to before it takes the name of the file it replaces.
#pragma once

#include "rar/unrar.h"

#include <functional>

namespace unrar {

struct UnnamedFiles {
    // An unnamed file in the folder, or -1 (errno says why).
    std::function<int(int folder)> open;
    // Gives the unnamed file the name in the folder: 0, or -1 (errno says why).
    std::function<int(int file, int folder, const char *name)> link;

    // The system's, as the files layer makes and names them (files/wholefile.h).
    static UnnamedFiles System();
};

// The unnamed files that the archive's entries over existing files are written to from now on.
void SetUnnamedFiles(Archive *archive, UnnamedFiles files);

} // namespace unrar
