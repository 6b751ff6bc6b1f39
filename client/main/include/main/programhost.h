// The program as every part of the main window sees it: the error entry and display factor, the
// program's name, the clock, the connection and the games view's file.
#pragma once

#include <string>

namespace kit {
class KitHost;
}

namespace Kestrune {

class ProgramHost {
public:
    // The error entry and the display factor.
    virtual kit::KitHost &Kit() = 0;
    // The running program's file name without its extension.
    virtual std::string ProgramName() = 0;
    // The present time in the working format "yyyy-mm-dd HH:nn:ss".
    virtual std::string Now() = 0;
    // Seconds on a clock that only moves forward, for a transfer's rate and time-outs.
    virtual double Seconds() = 0;
    virtual bool IsConnectionOnline() = 0;
    virtual std::string GameDataFile() = 0;

protected:
    ~ProgramHost() = default;
};

} // namespace Kestrune
