// The few boxes the programs show before their windows exist, or about an error of a window
// (the second copy, an object that cannot be made, the error entry's Abort/Retry/Ignore): in the
// product's colours and with its icon, never the desktop's bare box.
#pragma once

class QMessageBox;

namespace kit {

// Gives the box the product's look; its texts and buttons stay as the caller set them.
void StyleMessageBox(QMessageBox &box);

} // namespace kit
