// CRC-32 of one file as a whole process, for timing beside `rhash --crc32`: prints the checksum as
// eight hexadecimal digits, as rhash does.
//   crc_file <file>
#include "crc_p.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    brcLocator::CRC crc;
    const auto value = crc.CalculateFile(argv[1]);
    if (!value) {
        std::fprintf(stderr, "no checksum of %s\n", argv[1]);
        return 1;
    }
    std::printf("%08x\n", static_cast<unsigned>(*value));
    return 0;
}
