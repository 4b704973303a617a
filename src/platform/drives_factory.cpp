// Picking the drive backend of the command line, which has no event loop.
#include "platform/drives_factory.h"

#include <cstdlib>

#include "platform/sim/folder_drives.h"

namespace pellaro {

std::unique_ptr<DriveProvider> MakeDriveProviderWithoutEvents() {
  const char* named = std::getenv(kFolderDrivesEnv);
  if (named && *named) return std::make_unique<FolderDrives>(named);
  return MakeSystemDriveProviderWithoutEvents();
}

}  // namespace pellaro
