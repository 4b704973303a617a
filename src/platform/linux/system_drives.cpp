// The system's drives on Linux in a build without Qt: the mount table and sysfs, read when asked.
#include "platform/drive_backend.h"
#include "platform/linux/mount_table_drives.h"

namespace pellaro {

std::unique_ptr<DriveProvider> OpenSystemDrives(DriveUse) { return std::make_unique<MountTableDrives>(); }

}  // namespace pellaro
