// Volume arrival and removal worked out from two looks at the drive list.
#include "platform/drive_events.h"

#include <set>

namespace pellaro {

// The sets answer membership, and seen keeps a root listed twice from being reported twice. For
// example, before A, B, B and after B, C give Removed A, then Arrived C.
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

namespace {
std::vector<std::string> RootsOf(const std::vector<DriveInfo>& drives) {
  std::vector<std::string> roots;
  for (const DriveInfo& d : drives) roots.push_back(d.root);
  return roots;
}
}  // namespace

void SeenRoots::Remember(const std::vector<DriveInfo>& drives) { roots_ = RootsOf(drives); }

// Diffs against the last look, then keeps this look for the next call. Without an earlier
// Remember, every root comes back as Arrived.
std::vector<DriveChange> SeenRoots::Update(const std::vector<DriveInfo>& drives) {
  std::vector<std::string> now = RootsOf(drives);
  std::vector<DriveChange> changes = DiffRoots(roots_, now);
  roots_ = std::move(now);
  return changes;
}

// "/media/x" becomes "/media/x/"; an empty mount point stays empty rather than becoming "/".
std::string RootOfMountPoint(const std::string& mountPoint) {
  return mountPoint.empty() || mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
}

}  // namespace pellaro
