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

// The roots of the last look at a backend's drives, and what came and went since.
class SeenRoots {
 public:
  void Remember(const std::vector<DriveInfo>& drives);
  std::vector<DriveChange> Update(const std::vector<DriveInfo>& drives);

 private:
  std::vector<std::string> roots_;
};

// A drive root on a POSIX system: the mount point with one trailing separator.
std::string RootOfMountPoint(const std::string& mountPoint);

}  // namespace pellaro
