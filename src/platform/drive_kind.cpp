// Names of the drive kinds, as the command line prints them, and the drives of a scope.
#include "platform/drives.h"

namespace pellaro {

const char* DriveKindName(DriveKind kind) {
  switch (kind) {
    case DriveKind::Removable: return "removable";
    case DriveKind::Fixed: return "fixed";
    case DriveKind::Optical: return "optical";
    case DriveKind::Network: return "network";
    case DriveKind::Other: break;
  }
  return "other";
}

std::vector<DriveInfo> DriveProvider::DrivesIn(DriveScope scope) {
  std::vector<DriveInfo> drives = Drives();
  if (scope == DriveScope::Removable) {
    std::erase_if(drives, [](const DriveInfo& d) { return d.kind != DriveKind::Removable; });
  }
  return drives;
}

}  // namespace pellaro
