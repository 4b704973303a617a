// The system's drives for the command line where the backends need no event loop (Windows, and
// builds without Qt).
#include "cli/drive_access.h"

#include <cstdlib>
#include <stdexcept>

#include "cli/terminal.h"
#include "platform/drives_factory.h"
#include "platform/sim/folder_drives.h"

namespace pellaro::cli {

// The same choice as the windows make (MakeDriveBackend), without the folder watchers that a
// single command has no use for.
std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo) {
  if (const char* named = std::getenv(kFolderDrivesEnv); named && *named) {
    return std::make_unique<FolderDrives>(named);
  }
  if (demo) {
    const std::string cache = UserCacheFolder();
    DemoFolders made;
    if (cache.empty() || !PrepareDemoFolders(cache + "/demo", made)) {
      throw std::runtime_error("the demo drives could not be made in the cache folder " + cache);
    }
    return std::make_unique<FolderDrives>(made.drives);
  }
  return MakeSystemDriveProviderWithoutEvents();
}

}  // namespace pellaro::cli
