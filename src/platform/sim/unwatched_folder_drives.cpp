// Folder drives in a build without Qt: read when asked, with nothing to follow them.
#include "platform/drive_backend.h"
#include "platform/sim/folder_drives.h"

namespace pellaro {

std::unique_ptr<DriveProvider> OpenFolderDrives(const std::string& folder, DriveUse) {
  return std::make_unique<FolderDrives>(folder);
}

}  // namespace pellaro
