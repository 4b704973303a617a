// The system's drives for the command line on Linux built without Qt: the mount table and sysfs
// (udisks2 is reached through Qt D-Bus only).
#include "cli/drive_access.h"

#include "platform/linux/mount_table_drives.h"

namespace pellaro::cli {

std::unique_ptr<DriveProvider> OpenSystemDrives() { return std::make_unique<MountTableDrives>(); }

}  // namespace pellaro::cli
