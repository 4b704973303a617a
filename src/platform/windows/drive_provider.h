// The system's drives on Windows: drive letters, types, labels, volume notifications, ejection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"

namespace pellaro::win {

// The kind of drive for a GetDriveTypeW answer (2 removable, 3 fixed, 4 remote, 5 optical).
DriveKind DriveKindFromType(unsigned driveType);

// The roots in a GetLogicalDriveStringsW answer ("A:\\", NUL, "C:\\", NUL, NUL), as UTF-8.
std::vector<std::string> SplitDriveStrings(std::wstring_view buffer);

struct VolumeChange {
  VolumeEvent event;
  std::string root;  // "E:\\"
  bool operator==(const VolumeChange&) const = default;
};

// The volume arrivals and removals that one WM_DEVICECHANGE message announces: one per letter of
// its unit mask, for a completed arrival or removal of a volume; nothing for any other device or
// event. `lParam` is only read during the call.
std::vector<VolumeChange> VolumeChangesFromDeviceMessage(std::uintptr_t wParam, std::intptr_t lParam);

// Asks one drive ("E:\\") whether it is ready: its volume answers and its root folder can be
// read. Fills in the volume label of a ready drive. Can take seconds on a failing drive.
using VolumeProbe = std::function<bool(const std::string& root, std::string& label)>;
bool ProbeVolume(const std::string& root, std::string& label);

class WindowsDriveProvider final : public DriveProvider {
 public:
  explicit WindowsDriveProvider(VolumeProbe probe = ProbeVolume) : probe_(std::move(probe)) {}

  // Every lettered drive, in letter order, each probed (see DrivesIn).
  std::vector<DriveInfo> Drives() override;

  // The lettered drives of the scope, in letter order. The drive type comes first; only a drive
  // of the scope is probed. "A:\\" is listed but never probed: no list shows it, and probing a
  // floppy drive is slow and noisy.
  std::vector<DriveInfo> DrivesIn(DriveScope scope) override;

  // Ejects the drive whose root (or letter) is given; see EjectRemovableVolume.
  int Eject(const std::string& root) override;

  // Hands volume changes to the listener (the window's event source calls this once it has left
  // the system's notification).
  void Announce(const std::vector<VolumeChange>& changes);

 private:
  VolumeProbe probe_;
};

}  // namespace pellaro::win
