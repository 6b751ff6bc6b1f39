// The machine's primary display adapter, as the kernel's DRM devices show it: the device the
// firmware booted on (boot_vga) or else the lowest card number; its name from the PCI ID database
// and its driver as a kernel module.
#pragma once

#include <optional>
#include <string>

namespace display {

// Where the layer looks. FromProcess takes the real places, each replaced by an environment
// variable when set: $KESTRUNE_SYSFS (for /sys), $KESTRUNE_MODULES (for /lib/modules/<release>),
// $KESTRUNE_PCI_IDS (the ID database file).
struct Environment {
    std::string sysfs = "/sys";
    std::string modules;   // the running kernel's module folder, holding modules.dep
    std::string pciIds;    // empty: the ID database libpci was built with
    static Environment FromProcess();
};

struct Adapter {
    std::string description; // "<vendor> <device>" from the ID database, numbers where it has none
    std::string module;      // the driver's kernel module ("amdgpu"); empty without a driver
    std::string moduleFile;  // that module's file; empty when the module is built into the kernel

    // The file name the system shows for the driver: the module file's name, or the module name +
    // ".ko" for a driver built into the kernel; empty without a driver.
    std::string DriverFileName() const;
};

// Nothing when the machine has no DRM display device (a virtual machine without one, a container).
std::optional<Adapter> PrimaryAdapter(const Environment &environment);

} // namespace display
