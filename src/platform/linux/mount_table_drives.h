// Drives from the kernel's own view, for systems without udisks2 (servers, minimal desktops,
// containers): the mount table through libmount, device facts from sysfs, labels from
// /dev/disk/by-label. Every place it reads can be pointed at a fixture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_events.h"
#include "platform/drives.h"
#include "platform/eject_steps.h"
#include "platform/linux/block_devices.h"

struct libmnt_monitor;

namespace pellaro {

struct MountTableOptions {
  std::string mountInfo = "/proc/self/mountinfo";
  std::string sysfsRoot = "/sys";
  std::string byLabel = "/dev/disk/by-label";
  // Readable mount point (the ready test); default: the system's access check.
  std::function<bool(const std::string& mountPoint)> readable;
  // Unmounts one mount point; returns 0 or the errno. Default: umount2.
  std::function<int(const std::string& mountPoint)> unmount;
  // Detaches the drive once nothing of it is mounted; the outcome is not checked. Default:
  // optical media are ejected, other drives are deleted from the SCSI layer when they can be.
  std::function<void(const BlockDevice& drive)> powerOff;
  EjectRetryPolicy retry;
  // Free space at a mount point; default: statvfs. Never asked of a network share (a dead
  // server would hang it).
  std::function<std::optional<std::uint64_t>(const std::string& mountPoint)> freeBytes;
};

// One line of the mount table that belongs to a drive (or a network share).
struct MountedVolume {
  std::string mountPoint;  // as the system spells it, without escapes
  std::string fsRoot;      // the folder of the filesystem mounted there ("/" unless a bind mount)
  BlockDevice device;      // not found for network shares
  DriveInfo info;
};

class MountTableDrives : public DriveProvider {
 public:
  explicit MountTableDrives(MountTableOptions options = {});
  ~MountTableDrives() override;
  MountTableDrives(const MountTableDrives&) = delete;
  MountTableDrives& operator=(const MountTableDrives&) = delete;

  // One row per mounted drive (the first mount of each filesystem) and per network share, in
  // mount-point order. Pseudo filesystems and loop devices are not drives.
  std::vector<DriveInfo> Drives() override;

  // Unmounts every filesystem of the drive that holds `root`, retrying while it is busy, then
  // detaches it. Needs the right to unmount (root): otherwise kEjectOpenFailed.
  int Eject(const std::string& root) override;

  // The mount-table monitor's descriptor for an event loop, or -1 when there is none (then the
  // caller polls Rescan). When it turns readable, call OnMonitorReadable.
  int MonitorFd() const { return monitorFd_; }
  void OnMonitorReadable();

  // Reads the table again and reports the drives that came and went since the last look.
  void Rescan();

  // Every line of the table that is a drive or a share, before duplicates are merged.
  std::vector<MountedVolume> ReadMounts() const;

 private:
  MountTableOptions options_;
  SeenRoots seen_;
  libmnt_monitor* monitor_ = nullptr;
  int monitorFd_ = -1;
};

}  // namespace pellaro
