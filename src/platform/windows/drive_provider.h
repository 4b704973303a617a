// The system's drives on Windows: drive letters, types, labels, volume notifications, ejection.
#pragma once

#include <cstdint>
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

class WindowsDriveProvider final : public DriveProvider {
 public:
  // Every lettered drive, in letter order. A drive is ready when its volume answers and its root
  // folder can be read. "A:\\" is listed but never probed: no list shows it, and probing a floppy
  // drive is slow and noisy.
  std::vector<DriveInfo> Drives() override;

  // Ejects the drive whose root (or letter) is given; see EjectRemovableVolume.
  int Eject(const std::string& root) override;

  // Hands volume changes to the listener (the window's event source calls this once it has left
  // the system's notification).
  void Announce(const std::vector<VolumeChange>& changes);
};

}  // namespace pellaro::win
