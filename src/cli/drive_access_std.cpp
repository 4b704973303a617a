// The system's drives for the command line on Linux built without Qt: the platform's backend
// that needs no event loop (the mount table and sysfs; udisks2 is reached through Qt D-Bus only).
#include "cli/drive_access.h"

#include "platform/drives_factory.h"

namespace pellaro::cli {

std::unique_ptr<DriveProvider> OpenSystemDrives() { return MakeSystemDriveProviderWithoutEvents(); }

}  // namespace pellaro::cli
