// The system's drives for the command line: folder drives with --demo or PELLARO_FOLDER_DRIVES,
// otherwise the platform's own backends.
#pragma once

#include <memory>

#include "platform/drives.h"

namespace pellaro::cli {

// Opens the drive provider of this run. Throws std::runtime_error with the reason when none
// can be opened.
std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo);

// The folder drives that the environment variable names, or with `demo` those under the user's
// cache folder (made with three drives and some files when missing), as the windows use them;
// nullptr when neither applies. A single command needs no folder watcher.
std::unique_ptr<DriveProvider> OpenFolderDrives(bool demo);

// The system's own drives, from the sibling file of this platform (_qt on Linux with Qt, where
// udisks2 is reached; _win on Windows; _std elsewhere).
std::unique_ptr<DriveProvider> OpenSystemDrives();

}  // namespace pellaro::cli
