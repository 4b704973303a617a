// Volume arrival and removal worked out from two looks at the drive list, so every backend
// reports each change exactly once, however many system events led to it.
#pragma once

#include <string>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

struct DriveChange {
  VolumeEvent event;
  std::string root;
};

// Removals first (in the order of `before`), then arrivals (in the order of `after`); a root
// listed twice counts once.
std::vector<DriveChange> DiffRoots(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace pellaro
