#include "sound/sounddecoder.h"

#include <strings.h>

namespace installer {

std::unique_ptr<SoundDecoder> CreateSoundDecoder(const std::string &fileName)
{
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    const char *extension = fileName.c_str() + dot + 1;
    if (::strcasecmp(extension, "wav") == 0)
        return std::make_unique<WavDecoder>();
    if (::strcasecmp(extension, "ogg") == 0)
        return std::make_unique<OggDecoder>();
    return nullptr;
}

} // namespace installer
