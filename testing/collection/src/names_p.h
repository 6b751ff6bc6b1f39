// The words a collection is named with: game titles, publishers, the spellings installers give
// folders, and the names of the files that are not a game's own.
#pragma once

#include "random_p.h"

#include "com/text.h"

#include <string>
#include <string_view>

namespace collection::detail {

// A game title such as "Harbour Siege" or "Ravager's Keep II".
std::string GameTitle(Rng &rng);
std::string Publisher(Rng &rng);
// The title as an installer spells its folder: as it is, run together, in capitals, or lower case
// with underscores.
std::string FolderSpelling(std::string_view title, Rng &rng);
// The title's letters and digits, lower case, at most `most` of them: the stem of its files.
std::string Stem(std::string_view title, size_t most);
// How many names of many games' folders there are.
inline constexpr int kSharedNames = 20;
// A name of many games' folders (readme.txt, unins000.exe, binkw32.dll ...), one of the first
// `among` (1 to kSharedNames).
std::string_view SharedName(Rng &rng, int among);
// A folder of a game's content ("Textures", "Sounds" ...), or of anything else on a drive.
std::string_view ContentFolder(Rng &rng);
std::string_view OtherFolder(Rng &rng);
// A file of a game's content or of anything else: a stem, a number and an extension.
std::string ContentFile(Rng &rng, int number);
std::string OtherFile(Rng &rng, int number);
// The same name in letters of another case, as installers and archives leave them.
std::string MixCase(std::string_view name, Rng &rng);
using com::Lower;

} // namespace collection::detail
