// Makes a large collection (see collection/collection.h):
//   kestrune-collection [--seed N] [--games N] [--files N] [--apps N] [--files-per-game N]
//                       [--threads N] [--shared-names N] <folder>
// The defaults are a large library: 500 games among 1,000,000 files, 20,000 applications. Prints
// what it wrote, how long it took, and the drive line for KESTRUNE_DRIVES.
#include "collection/collection.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Exit code 2 for a bad command line, apart from 1 for a failed generation.
int Usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--seed N] [--games N] [--files N] [--apps N] [--files-per-game N] [--threads N] [--shared-names N] <folder>\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    collection::Shape shape;
    std::string folder;
    try {
        // Each option takes the next argument as its value; the first word without "--" is the
        // folder, and an unknown option or a second folder ends in the usage.
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            // Consumes the next argument as a whole non-negative number; a missing value, trailing
            // characters ("12x") or a negative value throw invalid_argument.
            const auto number = [&]() -> long long {
                if (i + 1 >= argc)
                    throw std::invalid_argument(option);
                size_t used = 0;
                // std::stoll throws invalid_argument for text with no number and out_of_range for
                // one too large; both derive from logic_error and are caught below.
                const long long value = std::stoll(argv[++i], &used);
                if (used != std::strlen(argv[i]) || value < 0)
                    throw std::invalid_argument(option);
                return value;
            };
            if (option == "--seed")
                shape.seed = static_cast<uint64_t>(number());
            else if (option == "--games")
                shape.games = static_cast<int>(number());
            else if (option == "--files")
                shape.files = number();
            else if (option == "--apps")
                shape.applications = static_cast<int>(number());
            else if (option == "--files-per-game")
                shape.filesPerGame = static_cast<int>(number());
            else if (option == "--threads")
                shape.threads = static_cast<int>(number());
            else if (option == "--shared-names")
                shape.sharedNames = static_cast<int>(number());
            else if (!option.starts_with("--") && folder.empty())
                folder = option;
            else
                return Usage(argv[0]);
        }
    } catch (const std::logic_error &) {
        return Usage(argv[0]);
    }
    // A folder to write to is required.
    if (folder.empty())
        return Usage(argv[0]);

    // Any failure while generating is printed and ends with exit code 1.
    try {
        // Only Generate is timed, on the steady clock so clock changes do not skew it.
        const auto start = std::chrono::steady_clock::now();
        const collection::Summary s = collection::Generate(folder, shape);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Byte counts are divided by 1048576 to print MiB.
        std::printf("drive C: %lld files in %lld folders, %.1f MiB; C:\\Games %lld files, %d installations of %d games\n",
                    static_cast<long long>(s.files), static_cast<long long>(s.folders), s.bytes / 1048576.0,
                    static_cast<long long>(s.gameFiles), s.installations, shape.games);
        std::printf("application data: %d applications, %d versions, %.1f MiB; %d patches\n", s.applications,
                    s.versions, s.dataBytes / 1048576.0, s.updates);
        std::printf("written in %.2f s (seed %llu, %d writers)\n", seconds, static_cast<unsigned long long>(shape.seed),
                    shape.threads);
        // Drive C: lies in the "c" sub-folder of the output folder, printed as an absolute,
        // normalised path for the drive setting.
        std::printf("KESTRUNE_DRIVES=c:=%s/c\n", std::filesystem::absolute(folder).lexically_normal().c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
