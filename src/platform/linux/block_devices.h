// What sysfs tells about the block device under a mount: which drive it belongs to and what
// kind of drive that is. The sysfs root is a parameter so that fixture trees can stand in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

struct BlockDevice {
  bool found = false;    // the device is in sysfs
  bool virtualOnly = false;  // loop, ram, zram: not a drive at all
  std::string name;      // kernel name of the mounted device: "sdb1"
  std::string diskName;  // the whole drive: "sdb"; for a mapped device, the drive beneath it
  std::string diskPath;  // sysfs folder of that drive; equal for every partition of one drive
  DriveKind kind = DriveKind::Fixed;  // Removable, Optical or Fixed
  // Identity of that drive; empty when sysfs does not give it.
  std::string portPath{};  // the USB device it is: "2-1.4.3" (bus 2, port 1, then ports 4 and 3 of hubs)
  std::string serial{};    // the USB device's serial, or a memory card's
  std::optional<std::uint64_t> capacity{};  // bytes
};

// Looks the device up by its number (`major`:`minor`, from the mount table) and, when the
// number is not a block device's (0 for some filesystems), by the name of `source` ("/dev/sdb1").
//
// Removable: the drive, or any device above it, has `removable` = "1" (block devices) or
// "removable" (hot-pluggable devices), or sits on a usb, mmc or memstick bus. Optical: an "sr"
// drive or a SCSI device of type 5. Mapped devices (dm, md) take the kind (and identity) of the
// first device beneath them.
//
// Identity: the port chain is the name of the nearest USB device above the drive (the folder
// named like "2-1.4.3", not its interfaces "2-1.4.3:1.0"), the serial that device's `serial`, or
// for a memory card its card's `serial`; the capacity is the drive's `size` in 512-byte units.
BlockDevice DescribeBlockDevice(const std::string& sysfsRoot, unsigned major, unsigned minor,
                                const std::string& source);

// The label of every labelled device, from a folder of links named by label (udev's
// /dev/disk/by-label, whose names escape odd characters as \xNN); looked up by kernel name.
class LabelIndex {
 public:
  explicit LabelIndex(const std::string& byLabelFolder);
  std::string LabelOf(const std::string& deviceName) const;

 private:
  std::vector<std::pair<std::string, std::string>> labels_;  // device name, label
};

// What the user may still write at a mount point (statvfs); empty when it cannot be asked.
std::optional<std::uint64_t> FreeBytesAt(const std::string& mountPoint);

// "\x20" and the like back to the characters they stand for.
std::string DecodeUdevName(const std::string& encoded);

}  // namespace pellaro
