// Documents whose entities expand far beyond their size ("billion laughs"), for the tests that show
// no such document is ever read: a document type declaration declares the entity "lol", and the
// document refers to it where the test puts LaughsReferences().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

enum class Laughs {
    // Ten levels of ten references each: "lol" is 10,000,000,000 bytes, from a declaration of 500.
    Nested,
    // One level, wide: "lol" is 1,000,000 bytes, from a declaration of 100 KB. The XML library's
    // own checks let a thousand references to it through; read, they are a gigabyte.
    Wide,
};

// "<!DOCTYPE root [ ... ]>"
inline std::string LaughsDeclaration(std::string_view root, Laughs kind)
{
    std::string text = "<!DOCTYPE " + std::string(root) + " [";
    if (kind == Laughs::Wide) {
        text += "<!ENTITY a \"" + std::string(100'000, 'a') + "\">";
        text += "<!ENTITY lol \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">";
    } else {
        text += "<!ENTITY l0 \"lollollol!\">";
        for (int level = 1; level <= 9; ++level) {
            const std::string below = "&l" + std::to_string(level - 1) + ";";
            std::string value;
            for (int i = 0; i < 10; ++i)
                value += below;
            text += "<!ENTITY " + (level == 9 ? std::string("lol") : "l" + std::to_string(level)) + " \"" + value +
                    "\">";
        }
    }
    return text + "]>";
}

// "&lol;" `count` times.
inline std::string LaughsReferences(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "&lol;";
    return text;
}

} // namespace testsupport
