// What the program keeps of the udisks2 objects (drives and block devices) and how it turns
// them into drive rows and ejection steps. Plain data, so it is tested without a bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

// org.freedesktop.UDisks2.Drive
struct Udisks2Drive {
  bool removable = false;
  std::string connectionBus;                    // "usb", "sdio", "ieee1394", ""
  std::vector<std::string> mediaCompatibility;  // "thumb", "flash_sd", "optical_cd", ...
  bool optical = false;                         // the media present is optical
  std::string serial{};                         // Serial
  std::uint64_t size = 0;                       // Size in bytes; 0 when no media or not known
};

// org.freedesktop.UDisks2.Block (+ Filesystem, Loop)
struct Udisks2Block {
  std::string drive = "/";                // object path of its drive, "/" for none
  std::string cryptoBackingDevice = "/";  // for an unlocked encrypted volume: the block beneath
  std::string label;                      // IdLabel
  bool hintIgnore = false;
  bool isLoop = false;
  bool hasFilesystem = false;
  std::vector<std::string> mountPoints;  // without the trailing NUL of the bus form
  std::string idType{};                  // IdType: the file system, "vfat", "exfat", ...
  std::uint64_t deviceNumber = 0;        // DeviceNumber (dev_t), to find the device in sysfs
};

struct Udisks2State {
  std::map<std::string, Udisks2Drive> drives;  // by object path
  std::map<std::string, Udisks2Block> blocks;  // by object path
};

// Removable when the drive says so or sits on USB; optical when it takes optical media.
DriveKind KindOfDrive(const Udisks2Drive& drive);

// The drive object a block belongs to ("" for none), through encrypted layers.
std::string DriveOfBlock(const Udisks2State& state, const std::string& blockPath);

// One row per mounted filesystem (its first mount point is the root), in root order. Loop
// devices and blocks that udisks2 asks to ignore are left out; a block without a drive counts
// as fixed.
std::vector<DriveInfo> ListUdisks2Drives(const Udisks2State& state,
                                         const std::function<bool(const std::string&)>& readable);

// What the service does not tell, asked of the system for each listed filesystem. Empty ones
// are not asked.
struct Udisks2Probes {
  std::function<bool(const std::string& mountPoint)> readable;  // empty: every drive is ready
  std::function<std::string(std::uint64_t deviceNumber)> portPath;  // the USB port chain
  std::function<std::optional<std::uint64_t>(const std::string& mountPoint)> freeBytes;
};

// The rows as above with each drive's identity: serial and capacity from its Drive, the file
// system from the Block's IdType, port chain and free space from the probes.
std::vector<DriveInfo> ListUdisks2Drives(const Udisks2State& state, const Udisks2Probes& probes);

struct Udisks2EjectPlan {
  int refusal = 0;  // an EjectResult when nothing is to be tried; 0 to go on
  std::string drive;  // object path of the drive to power off or eject
  bool optical = false;  // Drive.Eject instead of Drive.PowerOff
  struct Unmount {
    std::string block;
    std::string mountPoint;
  };
  std::vector<Unmount> unmounts;  // every mounted filesystem of the drive
};

Udisks2EjectPlan PlanUdisks2Eject(const Udisks2State& state, const std::string& root);

}  // namespace pellaro
