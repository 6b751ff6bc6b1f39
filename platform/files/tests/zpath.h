// The Windows text of a Linux path under Z:.
#pragma once

#include <string>

inline std::string ZPath(std::string linuxPath)
{
    for (auto &c : linuxPath)
        if (c == '/')
            c = '\\';
    return "Z:" + linuxPath;
}
