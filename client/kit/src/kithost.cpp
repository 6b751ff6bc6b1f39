#include "kit/kithost.h"

namespace kit {

KitHost::~KitHost() = default;

} // namespace kit
