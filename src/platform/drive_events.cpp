// Volume arrival and removal worked out from two looks at the drive list.
#include "platform/drive_events.h"

#include <set>

namespace pellaro {

std::vector<DriveChange> DiffRoots(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  const std::set<std::string> old(before.begin(), before.end());
  const std::set<std::string> now(after.begin(), after.end());
  std::vector<DriveChange> changes;
  std::set<std::string> seen;
  for (const std::string& root : before) {
    if (!now.count(root) && seen.insert(root).second) changes.push_back({VolumeEvent::Removed, root});
  }
  seen.clear();
  for (const std::string& root : after) {
    if (!old.count(root) && seen.insert(root).second) changes.push_back({VolumeEvent::Arrived, root});
  }
  return changes;
}

}  // namespace pellaro
