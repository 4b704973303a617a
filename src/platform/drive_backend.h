// The one place that chooses where the drives come from: folder drives (--demo, or the folder the
// environment names) or the system's own drives.
#pragma once

#include <memory>
#include <string>

#include "platform/drives.h"

namespace pellaro {

// The windows follow drives that come and go through the event loop; a command reads the list
// once and needs no events.
enum class DriveUse { FollowChanges, OneCommand };

struct DriveBackend {
  std::unique_ptr<DriveProvider> provider;
  std::string demoFiles;  // with folder drives made for --demo: the folder of files to copy
  std::string folder;     // with folder drives: the folder that holds them
  std::string problem;    // --demo asked for, but its folders could not be made (system drives instead)
};

// Folder drives when `demo` is set or the environment variable kFolderDrivesEnv names a folder;
// the system's drives otherwise. --demo without that variable uses a folder under the user's
// cache folder and puts three drives and some files to copy there when it has no drives.
DriveBackend OpenDriveBackend(bool demo, DriveUse use);

// Folder drives over `folder`; with FollowChanges they follow subfolders that come and go.
std::unique_ptr<DriveProvider> OpenFolderDrives(const std::string& folder, DriveUse use);

// The system's own drives. Linux: udisks2 when its service answers on the system bus, otherwise
// the mount table and sysfs; Windows: the drive letters. A build with Qt defines it in qt/ (events
// through the event loop), a build without Qt in the OS folder (a command's list only).
std::unique_ptr<DriveProvider> OpenSystemDrives(DriveUse use);

}  // namespace pellaro
