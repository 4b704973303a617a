// Fixture trees that stand in for /sys, the mount table and /dev/disk/by-label.
#include "support/sysfs_fixture.h"

#include <filesystem>

namespace pellaro::test {

namespace fs = std::filesystem;

// Existing links are left alone, so calling this twice for one place is harmless. The link target
// is made relative to the link's folder, so it resolves inside the fixture tree.
void SysfsFixture::Link(const std::string& at, const std::string& to) {
  fs::create_directories(fs::path(at).parent_path());
  if (fs::is_symlink(at)) return;  // a hub shared by several devices is linked once
  fs::create_symlink(fs::relative(to, fs::path(at).parent_path()), at);
}

// The kernel name is the last part of devicePath: Block(".../block/sdb", 8, 16) makes the links
// dev/block/8:16 and class/block/sdb, both to that folder.
std::string SysfsFixture::Block(const std::string& devicePath, unsigned major, unsigned minor) {
  const std::string folder = dir_.MakeDir("sys/devices/" + devicePath);
  const std::string name = fs::path(folder).filename().string();
  Link(root_ + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), folder);
  Link(root_ + "/class/block/" + name, folder);
  return folder;
}

// The controller path always names usb2, whatever bus `port` gives; "2-1" yields .../usb2/2-1,
// marked as a USB device, with the disk under its 2-1:1.0 interface.
std::string SysfsFixture::UsbDisk(const std::string& port, const std::string& name, unsigned major, unsigned minor) {
  const std::string usb = "pci0000:00/0000:00:14.0/usb2/" + port;
  Bus(usb, "usb");
  return Block(usb + "/" + port + ":1.0/host6/target6:0:0/6:0:0:0/block/" + name, major, minor);
}

// The bus number is the text before '-': "1-2.4.3" gives usb1. The loop then adds "1-2", "1-2.4"
// and finally the whole chain when no dot is left; a chain without dots adds only itself.
std::string SysfsFixture::UsbDevice(const std::string& chain, const std::string& serial) {
  std::string path = "pci0000:00/0000:00:14.0/usb" + chain.substr(0, chain.find('-'));
  Bus(path, "usb");  // the root hub
  // Each prefix that ends before a dot is a hub on the way: "1-2", "1-2.4", then "1-2.4.3".
  for (size_t end = chain.find('.', chain.find('-')); ; end = chain.find('.', end + 1)) {
    path += "/" + chain.substr(0, end);
    Bus(path, "usb");
    if (end == std::string::npos) break;
  }
  // The serial goes on the last device of the chain only.
  if (!serial.empty()) Attribute(path, "serial", serial);
  return path;
}

// Rebuilds the same path as UsbDevice without marking the hubs again, so UsbDevice must have made
// them first.
std::string SysfsFixture::UsbDiskAt(const std::string& chain, const std::string& name, unsigned major,
                                    unsigned minor) {
  std::string path = "pci0000:00/0000:00:14.0/usb" + chain.substr(0, chain.find('-'));
  for (size_t end = chain.find('.', chain.find('-')); ; end = chain.find('.', end + 1)) {
    path += "/" + chain.substr(0, end);
    if (end == std::string::npos) break;
  }
  // The mass-storage interface (a USB device too, by its bus) and the SCSI layers beneath it.
  const std::string interface = path + "/" + chain + ":1.0";
  Bus(interface, "usb");
  // The SCSI address takes `minor` as its last number, so several disks behind one device get
  // distinct folders.
  return Block(interface + "/host7/target7:0:0/7:0:0:" + std::to_string(minor) + "/block/" + name, major, minor);
}

// diskPath is a full folder returned by Block; made relative to sys/devices it gives the path
// Block expects, e.g. "X/block/sdb" plus "sdb1". The partition file marks the folder as a
// partition.
std::string SysfsFixture::Partition(const std::string& diskPath, const std::string& name, unsigned major,
                                    unsigned minor) {
  const std::string relative = fs::relative(diskPath, root_ + "/devices").string() + "/" + name;
  const std::string folder = Block(relative, major, minor);
  dir_.Write("sys/devices/" + relative + "/partition", "1\n");
  return folder;
}

void SysfsFixture::Attribute(const std::string& devicePath, const std::string& name, const std::string& value) {
  // Values end with a newline, as kernel attribute files do.
  dir_.Write("sys/devices/" + devicePath + "/" + name, value + "\n");
}

// The bus folder is made on every call; making an existing one is harmless.
void SysfsFixture::Bus(const std::string& devicePath, const std::string& bus) {
  const std::string busFolder = dir_.MakeDir("sys/bus/" + bus);
  Link(root_ + "/devices/" + devicePath + "/subsystem", busFolder);
}

// The slave link points at class/block/<slave>, itself a link made by Block for that kernel name.
void SysfsFixture::Slave(const std::string& devicePath, const std::string& slave) {
  dir_.MakeDir("sys/devices/" + devicePath + "/slaves");
  Link(root_ + "/devices/" + devicePath + "/slaves/" + slave, root_ + "/class/block/" + slave);
}

}  // namespace pellaro::test
