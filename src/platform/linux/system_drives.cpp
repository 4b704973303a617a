// The system's drives on Linux for the command line: the mount table and sysfs.
#include "platform/drives_factory.h"
#include "platform/linux/mount_table_drives.h"

namespace pellaro {

std::unique_ptr<DriveProvider> MakeSystemDriveProviderWithoutEvents() { return std::make_unique<MountTableDrives>(); }

}  // namespace pellaro
