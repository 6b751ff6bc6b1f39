// The sample disk's words in its five languages.
#pragma once

#include <string>

namespace sampledisk {

struct Words {
    const char *install, *registration, *readme, *manual, *exit, *play, *uninstall;
    const char *accept, *cancel, *browse, *continueWord;
    const char *licenceTitle, *optionsTitle, *installFolder, *desktopIcon, *progressTitle, *qualityTitle;
    const char *low, *high, *tagline, *menuHint, *playHint;
    const char *strings; // the strings.txt lines after the common ones
    const char *licence;
    const char *manualBody; // how the game is played, for the manual
};

const Words &WordsFor(const std::string &code);

} // namespace sampledisk
