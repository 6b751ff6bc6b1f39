/*
 * Opens sound files as stdio streams for the decoders and picks a decoder from the text after the
 * last dot, ignoring case. That text must be wav or ogg; anything else gives no decoder.
 */
#include "sound/sounddecoder.h"

#include "files/wholefile.h"

#include <fcntl.h>
#include <strings.h>

namespace installer {

std::FILE *OpenSoundFile(const std::string &fileName)
{
    files::FileDescriptor fd;
    // Streamed, so of any size.
    if (files::OpenPlainFileAt(AT_FDCWD, fileName, UINT64_MAX, fd))
        return nullptr;
    std::FILE *file = ::fdopen(fd.Get(), "rb");
    if (file != nullptr)
        (void)fd.Release(); // the stream closes it
    return file;
}

std::unique_ptr<SoundDecoder> CreateSoundDecoder(const std::string &fileName)
{
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    // For folder.ogg/file the text is ogg/file, so no decoder is made.
    const char *extension = fileName.c_str() + dot + 1;
    if (::strcasecmp(extension, "wav") == 0)
        return std::make_unique<WavDecoder>();
    if (::strcasecmp(extension, "ogg") == 0)
        return std::make_unique<OggDecoder>();
    return nullptr;
}

} // namespace installer
