// The udisks2 objects turned into drive rows and ejection steps.
#include "platform/linux/udisks2_model.h"

#include <algorithm>
#include <set>

#include "platform/drive_events.h"

namespace pellaro {

namespace {

// A block is a listed drive only if it has a mounted filesystem and is neither marked to ignore
// nor a loop device.
bool Listed(const Udisks2Block& b) { return b.hasFilesystem && !b.mountPoints.empty() && !b.hintIgnore && !b.isLoop; }

}  // namespace

DriveKind KindOfDrive(const Udisks2Drive& drive) {
  // The optical media flag, or any compatibility entry starting with "optical" (for example
  // "optical_cd"), wins over the removable and USB tests.
  const bool takesOptical = drive.optical || std::any_of(drive.mediaCompatibility.begin(), drive.mediaCompatibility.end(),
                                                         [](const std::string& m) { return m.rfind("optical", 0) == 0; });
  if (takesOptical) return DriveKind::Optical;
  if (drive.removable || drive.connectionBus == "usb") return DriveKind::Removable;
  return DriveKind::Fixed;
}

std::string DriveOfBlock(const Udisks2State& state, const std::string& blockPath) {
  std::string path = blockPath;
  // Follows the crypto backing chain through at most 4 blocks. For example, an unlocked volume
  // with no drive leads to its backing partition, whose drive is returned. A missing block, an
  // unknown drive with no backing, or a longer chain gives "".
  for (int depth = 0; depth < 4; ++depth) {
    const auto b = state.blocks.find(path);
    if (b == state.blocks.end()) return {};
    if (b->second.drive != "/" && state.drives.count(b->second.drive)) return b->second.drive;
    if (b->second.cryptoBackingDevice == "/" || b->second.cryptoBackingDevice.empty()) return {};
    path = b->second.cryptoBackingDevice;
  }
  return {};
}

std::vector<DriveInfo> ListUdisks2Drives(const Udisks2State& state,
                                         const std::function<bool(const std::string&)>& readable) {
  Udisks2Probes probes;
  probes.readable = readable;
  return ListUdisks2Drives(state, probes);
}

std::vector<DriveInfo> ListUdisks2Drives(const Udisks2State& state, const Udisks2Probes& probes) {
  std::vector<DriveInfo> drives;
  std::set<std::string> roots;
  for (const auto& [path, block] : state.blocks) {
    if (!Listed(block)) continue;
    DriveInfo d;
    d.root = RootOfMountPoint(block.mountPoints.front());
    // Blocks are visited in object-path order, so the first block with a given root keeps the row
    // and later ones with that root are dropped.
    if (!roots.insert(d.root).second) continue;
    d.label = block.label;
    const std::string drive = DriveOfBlock(state, path);
    d.kind = drive.empty() ? DriveKind::Fixed : KindOfDrive(state.drives.at(drive));
    // With no readable probe, every drive counts as ready. Free space is asked only of ready
    // drives.
    d.ready = probes.readable ? probes.readable(block.mountPoints.front()) : true;
    d.fileSystem = block.idType;
    if (!drive.empty()) {
      const Udisks2Drive& facts = state.drives.at(drive);
      d.serial = facts.serial;
      // A size of 0 means unknown, so capacity stays unset.
      if (facts.size > 0) d.capacity = facts.size;
    }
    if (probes.portPath && block.deviceNumber != 0) d.portPath = probes.portPath(block.deviceNumber);
    if (probes.freeBytes && d.ready) d.freeBytes = probes.freeBytes(block.mountPoints.front());
    drives.push_back(std::move(d));
  }
  std::sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) { return a.root < b.root; });
  return drives;
}

Udisks2EjectPlan PlanUdisks2Eject(const Udisks2State& state, const std::string& root) {
  Udisks2EjectPlan plan;
  const std::string wanted = RootOfMountPoint(root);
  std::string block;
  for (const auto& [path, b] : state.blocks) {
    if (!Listed(b)) continue;
    for (const std::string& m : b.mountPoints) {
      // The first listed block, in path order, that has any mount point with the wanted root is
      // the target.
      if (RootOfMountPoint(m) == wanted) block = path;
    }
    if (!block.empty()) break;
  }
  if (block.empty()) {
    plan.refusal = kEjectOpenFailed;
    return plan;
  }
  plan.drive = DriveOfBlock(state, block);
  // A block with no drive counts as Fixed, so it is refused before any unmount is planned.
  const DriveKind kind = plan.drive.empty() ? DriveKind::Fixed : KindOfDrive(state.drives.at(plan.drive));
  if (kind != DriveKind::Removable && kind != DriveKind::Optical) {
    plan.refusal = kEjectNotRemovable;
    return plan;
  }
  plan.optical = kind == DriveKind::Optical;
  for (const auto& [path, b] : state.blocks) {
    // Unlike the row list, this includes ignored or loop blocks, as long as they resolve to the
    // same drive.
    if (!b.hasFilesystem || b.mountPoints.empty() || DriveOfBlock(state, path) != plan.drive) continue;
    // One unmount call takes a filesystem off every mount point it has.
    plan.unmounts.push_back({path, b.mountPoints.front()});
  }
  return plan;
}

}  // namespace pellaro
