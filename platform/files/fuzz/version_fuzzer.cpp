// Arbitrary bytes as a program file: the readers must answer, never read outside the input.
#include "files/version.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    files::MemorySource source({data, size});
    (void)files::ReadPeVersion(source);
    (void)files::ReadElfPackageVersion(source);
    (void)files::ReadElfModuleVersion(source);
    return 0;
}
