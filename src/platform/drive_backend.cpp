// Choosing the drive backend for this run of the program.
#include "platform/drive_backend.h"

#include <cstdlib>

#include "base/utilities.h"
#include "platform/sim/folder_drives.h"
#include "platform/terminal.h"

namespace pellaro {

DriveBackend OpenDriveBackend(bool demo, DriveUse use) {
  DriveBackend backend;
  // The environment variable wins over demo; when it is set, demoFiles stays empty.
  const char* named = std::getenv(kFolderDrivesEnv);
  if (named && *named) {
    backend.folder = named;
  } else if (demo) {
    const std::string cache = UserCacheFolder();
    DemoFolders made;
    if (!cache.empty() && PrepareDemoFolders(cache + kSep + "demo", made)) {
      backend.folder = made.drives;
      backend.demoFiles = made.files;
    } else {
      backend.problem = "the demo drives could not be made in the cache folder " + cache;
    }
  }
  backend.provider = backend.folder.empty() ? OpenSystemDrives(use) : OpenFolderDrives(backend.folder, use);
  return backend;
}

}  // namespace pellaro
