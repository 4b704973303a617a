// What the program needs of the system's drives: the list, volume events, ejection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellaro {

enum class DriveKind { Removable, Fixed, Optical, Network, Other };

// "removable", "fixed", "optical", "network" or "other".
const char* DriveKindName(DriveKind kind);

struct DriveInfo {
  std::string root;   // with its trailing separator: "E:\\", "/media/ann/STICK/"
  std::string label;  // volume label; empty when the volume has none
  DriveKind kind = DriveKind::Other;
  bool ready = false;  // media present and readable

  // What tells one stick from another. Each is left empty when the system does not say it.
  // Where it is plugged in, as the system names it: the USB port chain on Linux ("1-2.3"), the
  // location information on Windows ("Port_#0003.Hub_#0002").
  std::string portPath{};
  std::string serial{};                      // the device's serial number
  std::optional<std::uint64_t> capacity{};   // bytes of the whole device
  std::string fileSystem{};                  // "vfat", "exfat", "FAT32", "NTFS"
  std::optional<std::uint64_t> freeBytes{};  // what the user may still write to the volume
};

// Results of ejecting one drive.
enum EjectResult : int {
  kEjectOk = 1,           // unmounted (and powered off / ejected): safe to remove
  kEjectNotRemovable = 10,  // neither removable nor optical; nothing tried
  kEjectOpenFailed = 11,    // the volume could not be opened (no right to it, gone)
  kEjectCloseFailed = 12,   // releasing the volume failed
  kEjectBusy = 100,         // still in use after every attempt, or the dismount failed
};

// Which drives a list asks for: the removable ones (the destination lists by default), or every
// drive (the all-drives setting).
enum class DriveScope { Removable, All };

enum class VolumeEvent { Arrived, Removed };
using VolumeListener = std::function<void(VolumeEvent event, const std::string& root)>;

class DriveProvider {
 public:
  virtual ~DriveProvider() = default;

  // Every drive the system has, in root order (drive letter order on Windows).
  virtual std::vector<DriveInfo> Drives() = 0;

  // The drives of one scope, in the same order. Only these are asked whether they are ready: a
  // backend whose ready test touches each drive (Windows) looks at the type of the others only.
  virtual std::vector<DriveInfo> DrivesIn(DriveScope scope);

  // Prepares one drive for removal. Blocks (up to about 3 s for a busy drive): call it off the
  // window's thread.
  virtual int Eject(const std::string& root) = 0;

  // Volume arrival and removal. The listener runs on the thread that runs the provider's event
  // source (the window thread for the Qt-based sources).
  void SetListener(VolumeListener listener) { listener_ = std::move(listener); }

 protected:
  void Notify(VolumeEvent event, const std::string& root) {
    if (listener_) listener_(event, root);
  }

 private:
  VolumeListener listener_;
};

// Folder drives: every subfolder of one folder is a removable drive.
inline constexpr const char* kFolderDrivesEnv = "PELLARO_FOLDER_DRIVES";

}  // namespace pellaro
