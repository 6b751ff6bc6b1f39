// installer-sample-disk FOLDER: writes the sample game disk's pictures and texts into FOLDER.
#include "sampledisk/sampledisk.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const installer::Status status = sampledisk::WriteSampleDisk(argv[1]);
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", argv[0], status.Error().c_str());
        return 1;
    }
    return 0;
}
