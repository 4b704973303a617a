// Picking the drive backend for this run of the program. The windows' backends need the Qt event
// loop (they follow the system's changes through it); the command line's do not.
#pragma once

#include <memory>
#include <string>

#include "platform/drives.h"

namespace pellaro {

// Folder drives over `folder`, following subfolders that come and go.
std::unique_ptr<DriveProvider> MakeFolderDriveProvider(const std::string& folder);

// The system's own drives. Linux: udisks2 when its service answers on the system bus,
// otherwise the mount table and sysfs. Each OS folder of the platform layer defines it.
std::unique_ptr<DriveProvider> MakeSystemDriveProvider();

struct DriveBackend {
  std::unique_ptr<DriveProvider> provider;
  std::string demoFiles;  // with folder drives made for --demo: the folder of files to copy
  std::string folder;     // with folder drives: the folder that holds them
};

// For the windows. Folder drives when `demo` is set or the environment variable kFolderDrivesEnv names a folder;
// the system's drives otherwise. --demo without that variable uses a folder under the user's
// cache folder and puts three drives and some files to copy there when it has no drives.
DriveBackend MakeDriveBackend(bool demo);

// For the command line, without an event loop and without volume events: folder drives when
// kFolderDrivesEnv names a folder, the system's drives otherwise (Linux: the mount table and sysfs,
// whose ejection needs the right to unmount).
std::unique_ptr<DriveProvider> MakeDriveProviderWithoutEvents();
// Each OS folder of the platform layer defines it.
std::unique_ptr<DriveProvider> MakeSystemDriveProviderWithoutEvents();

}  // namespace pellaro
