#pragma once
// The USB port path of a hidraw node as sysfs tells it: the name of the USB
// device directory above the node ("1-2", "1-2.3" behind a hub). A port stays
// when a tester restarts, while its node name changes, so the port is what
// a tester chosen once is followed by.
//
// Reads sysfs only (never the node); any thread.

#include <optional>
#include <string>

namespace tolvane {

// node: "/dev/hidrawN". Nothing when the node is not a hidraw node below a USB
// device (another bus, no sysfs, a name that is not one).
std::optional<std::string> UsbPortOfNode(const std::string& node);

} // namespace tolvane
