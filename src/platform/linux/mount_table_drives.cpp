// Drives from the kernel's own view: libmount's mount table, sysfs, /dev/disk/by-label.
#include "platform/linux/mount_table_drives.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <libmount/libmount.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>


namespace pellaro {

namespace {

constexpr const char* kKernelMountInfo = "/proc/self/mountinfo";

// Turns a null C string from a libmount getter into an empty string, so later tests such as
// target.empty() cover both the missing and the empty case.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Besides what libmount marks as a network filesystem, these FUSE and WebDAV types count as shares
// by name, so ReadMounts never probes their readability or free space.
bool IsNetworkShare(libmnt_fs* fs) {
  if (mnt_fs_is_netfs(fs)) return true;
  const std::string type = Text(mnt_fs_get_fstype(fs));
  return type == "fuse.sshfs" || type == "fuse.rclone" || type == "davfs" || type == "fuse.davfs2";
}

bool DefaultReadable(const std::string& mountPoint) { return access(mountPoint.c_str(), R_OK | X_OK) == 0; }

int DefaultUnmount(const std::string& mountPoint) {
  // UMOUNT_NOFOLLOW makes umount2 refuse a mount point that is a symbolic link. The errno is
  // returned for OutcomeOf to classify.
  return umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
}

void DefaultPowerOff(const BlockDevice& drive) {
  if (drive.kind == DriveKind::Optical) {
    const std::string node = "/dev/" + drive.diskName;
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ioctl(fd, CDROMEJECT, 0);
      close(fd);
    }
    return;
  }
  // A SCSI disk (every USB stick is one) detaches when told to delete itself.
  std::ofstream remove(std::filesystem::path(drive.diskPath) / "device" / "delete");
  if (remove) remove << "1\n";
}

// Maps an unmount errno to the outcome UnmountAndPowerOff acts on. Only EBUSY is Busy; any errno
// not listed is Failed.
UnmountOutcome OutcomeOf(int error) {
  switch (error) {
    case 0:
      return UnmountOutcome::Done;
    case EBUSY:
      return UnmountOutcome::Busy;
    case EPERM:
    case EACCES:
      return UnmountOutcome::NoRight;
    case EINVAL:  // no longer a mount point
    case ENOENT:
      return UnmountOutcome::Gone;
    default:
      return UnmountOutcome::Failed;
  }
}

}  // namespace

MountTableDrives::MountTableDrives(MountTableOptions options) : options_(std::move(options)) {
  // Each empty hook gets its system default, so later code calls them without checking.
  if (!options_.readable) options_.readable = DefaultReadable;
  if (!options_.unmount) options_.unmount = DefaultUnmount;
  if (!options_.powerOff) options_.powerOff = DefaultPowerOff;
  if (!options_.freeBytes) options_.freeBytes = FreeBytesAt;
  // The current drives are remembered before any monitoring starts, so the first Rescan reports
  // only what changed after construction.
  seen_.Remember(Drives());
  // The kernel's monitor only watches this process's own table.
  if (options_.mountInfo == kKernelMountInfo) {
    monitor_ = mnt_new_monitor();
    // If the monitor cannot give a descriptor, it is released and monitorFd_ stays -1, which tells
    // the caller to poll Rescan instead.
    if (monitor_ && mnt_monitor_enable_kernel(monitor_, 1) == 0) monitorFd_ = mnt_monitor_get_fd(monitor_);
    if (monitorFd_ < 0 && monitor_) {
      mnt_unref_monitor(monitor_);
      monitor_ = nullptr;
    }
  }
}

MountTableDrives::~MountTableDrives() {
  if (monitor_) mnt_unref_monitor(monitor_);
}

std::vector<MountedVolume> MountTableDrives::ReadMounts() const {
  std::vector<MountedVolume> mounts;
  libmnt_table* table = mnt_new_table();
  if (!table) return mounts;
  // A line that does not parse is skipped, not fatal.
  mnt_table_set_parser_errcb(table, [](libmnt_table*, const char*, int) { return 1; });
  if (mnt_table_parse_file(table, options_.mountInfo.c_str()) != 0) {
    mnt_unref_table(table);
    return mounts;
  }
  const LabelIndex labels(options_.byLabel);
  libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
  libmnt_fs* fs = nullptr;
  while (it && mnt_table_next_fs(table, it, &fs) == 0) {
    const std::string target = Text(mnt_fs_get_target(fs));
    // Only absolute mount points are kept.
    if (target.empty() || target[0] != '/') continue;
    MountedVolume v;
    v.mountPoint = target;
    v.fsRoot = Text(mnt_fs_get_root(fs));
    // An empty root is treated as "/", so Drives keeps the line as a whole filesystem rather than
    // a bind mount.
    if (v.fsRoot.empty()) v.fsRoot = "/";
    v.info.root = RootOfMountPoint(target);
    v.info.fileSystem = Text(mnt_fs_get_fstype(fs));
    if (IsNetworkShare(fs)) {
      v.info.kind = DriveKind::Network;
      v.info.ready = true;  // probing a share can hang on a dead server: it counts as ready
    } else {
      // The pseudo-filesystem test and the sysfs lookup apply only to non-network lines. Shares
      // keep a default BlockDevice.
      if (mnt_fs_is_pseudofs(fs)) continue;
      const dev_t devno = mnt_fs_get_devno(fs);
      v.device = DescribeBlockDevice(options_.sysfsRoot, major(devno), minor(devno), Text(mnt_fs_get_source(fs)));
      if (!v.device.found || v.device.virtualOnly) continue;
      v.info.kind = v.device.kind;
      v.info.label = labels.LabelOf(v.device.name);
      v.info.ready = options_.readable(target);
      v.info.portPath = v.device.portPath;
      v.info.serial = v.device.serial;
      v.info.capacity = v.device.capacity;
      if (v.info.ready) v.info.freeBytes = options_.freeBytes(target);
    }
    mounts.push_back(std::move(v));
  }
  mnt_free_iter(it);
  mnt_unref_table(table);
  return mounts;
}

std::vector<DriveInfo> MountTableDrives::Drives() {
  std::vector<DriveInfo> drives;
  std::set<std::string> devices;  // a filesystem mounted twice is one drive
  std::set<std::string> roots;
  for (MountedVolume& v : ReadMounts()) {
    if (v.info.kind != DriveKind::Network) {
      // Shares skip the device checks because their BlockDevice is empty, and all of them would
      // collide on the same empty name.
      if (v.fsRoot != "/") continue;  // a bind mount of a folder, not the drive itself
      if (!devices.insert(v.device.name).second) continue;
    }
    // Lines are read in table order, so the first line for a device or a root is the one kept.
    if (!roots.insert(v.info.root).second) continue;  // over-mounted: the later one hides it
    drives.push_back(std::move(v.info));
  }
  std::sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) { return a.root < b.root; });
  return drives;
}

int MountTableDrives::Eject(const std::string& root) {
  const std::vector<MountedVolume> mounts = ReadMounts();
  const std::string wanted = RootOfMountPoint(root);
  const auto hit = std::find_if(mounts.begin(), mounts.end(), [&](const MountedVolume& v) {
    return v.info.root == wanted && v.info.kind != DriveKind::Network;
  });
  if (hit == mounts.end()) {
    // A root that matches only a network share is refused as not removable. A root that matches
    // nothing gives kEjectOpenFailed.
    const bool share = std::any_of(mounts.begin(), mounts.end(), [&](const MountedVolume& v) {
      return v.info.root == wanted;
    });
    return share ? kEjectNotRemovable : kEjectOpenFailed;
  }
  if (hit->info.kind != DriveKind::Removable && hit->info.kind != DriveKind::Optical) return kEjectNotRemovable;
  const BlockDevice drive = hit->device;
  // Every filesystem of the drive goes, nested mount points before the ones they sit in.
  std::vector<std::string> targets;
  for (const MountedVolume& v : mounts) {
    // All non-network mounts of the same disk are unmounted, whichever partition or bind mount
    // they come from.
    if (v.info.kind != DriveKind::Network && v.device.diskPath == drive.diskPath) targets.push_back(v.mountPoint);
  }
  std::sort(targets.begin(), targets.end(), [](const std::string& a, const std::string& b) {
    // Longer paths come first. For example, "/media/u/s/in" (13 characters) sorts before
    // "/media/u/s" (10), so the inner mount is removed before the one it sits in. Equal lengths
    // fall back to alphabetical order, which places duplicates next to each other for std::unique.
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return UnmountAndPowerOff(
      targets, [this](const std::string& target) { return OutcomeOf(options_.unmount(target)); },
      [this, drive] { options_.powerOff(drive); }, options_.retry);
}

void MountTableDrives::OnMonitorReadable() {
  if (monitor_) {
    const char* file = nullptr;
    int type = 0;
    // Empties the monitor's pending changes so its descriptor stops reporting readable. None of
    // them are kept, because Rescan rereads the whole table.
    while (mnt_monitor_next_change(monitor_, &file, &type) == 0) {
    }
  }
  Rescan();
}

void MountTableDrives::Rescan() {
  for (const DriveChange& c : seen_.Update(Drives())) Notify(c.event, c.root);
}

}  // namespace pellaro
