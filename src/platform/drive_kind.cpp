// Names of the drive kinds, as the command line prints them.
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

}  // namespace pellaro
