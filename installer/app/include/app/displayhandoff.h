// The first start and the copy it starts each look at the display (DisplayCheck), one process
// after the other. An X server resets itself when its last client leaves and refuses the
// connections made meanwhile: on a display nobody else uses, the copy's look would come just as
// the first start's connection goes. So the first start keeps its connection until the copy has
// made its own. The copy inherits the writing end of a pipe, named in the environment, and closes
// it once its look is made; its end closes it too, whatever ends it.
#pragma once

#include "files/filedescriptor.h"

#include <chrono>

namespace installer {

// The first start's side: lives from before the copy starts until WaitForCopy.
class DisplayHandOff {
public:
    // The pipe, its writing end named in the environment for the programs started meanwhile.
    DisplayHandOff();
    // Takes the name out of the environment again.
    ~DisplayHandOff();
    DisplayHandOff(const DisplayHandOff &) = delete;
    DisplayHandOff &operator=(const DisplayHandOff &) = delete;

    // Once the copy is started: until it has its own look at the display, or has ended, or `limit`
    // has passed.
    void WaitForCopy(std::chrono::milliseconds limit);

private:
    files::FileDescriptor m_read;
    files::FileDescriptor m_write;
};

// The copy's side: the writing end the environment names, taken out of the environment; nothing
// held when there is none. Closing it tells the first start.
files::FileDescriptor TakeDisplayHandOff();

} // namespace installer
