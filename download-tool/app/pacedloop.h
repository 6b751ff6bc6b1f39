// The tool's message loop: Qt's event loop, turned at most once per frame of the screen (the
// kit's loop). The transfer yields after every chunk (a million times for a GiB in 1 KiB chunks);
// turning Qt's loop each time made the window, not the network, the limit.
#pragma once

#include "kit/qtloop.h"

namespace ksdownload {

using PacedLoop = kit::QtLoop;

} // namespace ksdownload
