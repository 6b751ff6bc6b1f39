// Where the file layer looks for its drive table and the system's tables. Taken from the process
// once; tests fill it with a temporary folder and fixture files.
#pragma once

#include <optional>
#include <string>

namespace files {

struct Environment {
    // $KESTRUNE_DRIVES: "c:=/home/me/.wine/drive_c;d:=/media/cdrom". When set, it is the whole
    // drive table (z: is / all the same).
    std::optional<std::string> drives;
    // $WINEPREFIX, else $HOME/.wine: its dosdevices folder holds the drive links c: d: ...
    std::optional<std::string> winePrefix;
    std::optional<std::string> home;
    std::string mountTable = "/proc/self/mounts";
    std::string sysBlock = "/sys/block";

    static Environment FromProcess();
};

} // namespace files
