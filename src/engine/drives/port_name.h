// The short name of the socket a drive is plugged into, for lists, logs and reports.
#pragma once

#include <string>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

// From the platform's port path:
//   "Port_#0003.Hub_#0002" (Windows)  -> "Hub 2 · Port 3"
//   "1-2.4.3" (Linux, behind hubs)    -> "Hub 1-2.4 · Port 3"  (the hub named by its own chain)
//   "1-4" (Linux, in the computer)    -> "Bus 1 · Port 4"
// A path in neither form is shown as it is; no path gives "". The name stays the same while the
// hub stays plugged into the same socket.
std::string PortName(const std::string& portPath);

// The numbers a port path stands for, outermost first ({2, 3} for hub 2, port 3; {1, 2, 4, 3}
// for "1-2.4.3"); empty for a path in neither form.
std::vector<int> PortNumbers(const std::string& portPath);

// Physical order: by the numbers of the paths, paths that do not read as numbers after those
// (by text), drives without a path last.
bool PortBefore(const std::string& a, const std::string& b);

// What tells the drive apart in a log line: "Hub 2 · Port 3, serial 4C530001", either part alone,
// or "" when the system gave neither.
std::string DriveIdentityText(const DriveInfo& drive);

}  // namespace pellaro
