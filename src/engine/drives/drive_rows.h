// Which drives a destination list shows and ticks, and the drive letter of a volume event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/unit_mask.h"  // DriveLetterFromUnitMask, shared with the Windows volume events

namespace pellaro {

struct DestinationRow {
  std::string root;   // column 1
  std::string label;  // column 2
  bool ticked = false;
  std::string port{};      // the port column: PortName of the drive's port path ("" when unknown)
  std::string portPath{};  // what the port column sorts by (PortBefore)
};

// The rows of a destination list, in the platform's order: removable drives, or every drive
// when `showAll` is on; never "A:\"; only ready drives; removable rows ticked, others not. A
// root the platform lists twice gives one row.
std::vector<DestinationRow> DestinationRows(const std::vector<DriveInfo>& drives, bool showAll);

}  // namespace pellaro
