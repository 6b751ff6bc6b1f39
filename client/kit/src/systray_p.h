#pragma once

#include <QSystemTrayIcon>

#include <cstdint>
#include <vector>

namespace kit {

// The mouse messages a tray activation stands for, in the order a pointer makes them. A double
// click follows the click that the tray reported already; the middle button's messages raise no
// event.
std::vector<int32_t> TrayMouseMessages(QSystemTrayIcon::ActivationReason reason);

} // namespace kit
