// Fixture trees that stand in for /sys, the mount table and /dev/disk/by-label.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace pellaro::test {

class SysfsFixture {
 public:
  explicit SysfsFixture(const TempDir& dir) : dir_(dir), root_(dir.MakeDir("sys")) {}

  const std::string& root() const { return root_; }

  // A block device at `devicePath` (below sys/devices), reachable as dev/block/M:m and
  // class/block/<name>. Returns its folder.
  std::string Block(const std::string& devicePath, unsigned major, unsigned minor);
  // A disk behind a USB port ("2-1"), as a USB stick shows up: returns its folder.
  std::string UsbDisk(const std::string& port, const std::string& name, unsigned major, unsigned minor);
  // A USB device at the end of a port chain ("1-2.4.3": bus 1, port 2, hub ports 4 then 3), with
  // every hub on the way as a USB device of its own. `serial` is left out when empty. Returns
  // its path below sys/devices.
  std::string UsbDevice(const std::string& chain, const std::string& serial);
  // A disk inside the USB device at `chain` (made by UsbDevice): returns its folder.
  std::string UsbDiskAt(const std::string& chain, const std::string& name, unsigned major, unsigned minor);
  // A partition folder inside a disk folder made by Block.
  std::string Partition(const std::string& diskPath, const std::string& name, unsigned major, unsigned minor);
  // A file below sys/devices.
  void Attribute(const std::string& devicePath, const std::string& name, const std::string& value);
  // Marks a folder below sys/devices as a device on `bus` (its `subsystem` link).
  void Bus(const std::string& devicePath, const std::string& bus);
  // `slave` (a kernel name) lies beneath the mapped device at `devicePath`.
  void Slave(const std::string& devicePath, const std::string& slave);

 private:
  void Link(const std::string& at, const std::string& to);
  const TempDir& dir_;
  std::string root_;
};

}  // namespace pellaro::test
