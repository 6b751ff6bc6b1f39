/*
 * Builds an Environment from process variables: the drive list, Wine prefix and home folder are
 * each set only when their variable exists, and stay unset otherwise.
 */
#include "files/environment.h"

#include <cstdlib>

namespace files {

Environment Environment::FromProcess()
{
    auto read = [](const char *name) -> std::optional<std::string> {
        const char *value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    };
    Environment environment;
    environment.drives = read("KESTRUNE_DRIVES");
    environment.winePrefix = read("WINEPREFIX");
    environment.home = read("HOME");
    return environment;
}

} // namespace files
