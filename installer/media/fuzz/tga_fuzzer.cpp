// Arbitrary bytes as a TGA file: the loader must accept or refuse, never read outside the file or
// the pixels; what it accepts must blit into a back buffer at any place without leaving it.
#include "installer/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/installer_tga_fuzzer-" + std::to_string(::getpid()) + ".tga";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    installer::Image image;
    if (!image.LoadTga(path))
        return 0;
    installer::Image target;
    target.Create(64, 48, installer::kFormatBGR24, true);
    const int32_t x = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    const int32_t y = size > 1 ? static_cast<int8_t>(data[1]) : 0;
    (void)target.Blit(image, x, y, 0.5f, {0, 0, 64, 48});
    (void)target.BlitRect(image, x, y, {x, y, 40, 40}, 1.0f, {-8, -8, 100, 100});
    return 0;
}
