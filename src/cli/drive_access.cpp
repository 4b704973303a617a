// The system's drives for the command line: folder drives with --demo or PELLARO_FOLDER_DRIVES,
// otherwise the platform's own backends.
#include "cli/drive_access.h"

#include <cstdlib>
#include <stdexcept>

#include "cli/terminal.h"
#include "platform/sim/folder_drives.h"
#include "shell/utilities.h"

namespace pellaro::cli {

std::unique_ptr<DriveProvider> OpenFolderDrives(bool demo) {
  if (const char* named = std::getenv(kFolderDrivesEnv); named && *named) {
    return std::make_unique<FolderDrives>(named);
  }
  if (!demo) return nullptr;
  const std::string cache = UserCacheFolder();
  DemoFolders made;
  if (cache.empty() || !PrepareDemoFolders(cache + kSep + "demo", made)) {
    throw std::runtime_error("the demo drives could not be made in the cache folder " + cache);
  }
  return std::make_unique<FolderDrives>(made.drives);
}

std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo) {
  if (auto folders = OpenFolderDrives(demo)) return folders;
  return OpenSystemDrives();
}

}  // namespace pellaro::cli
