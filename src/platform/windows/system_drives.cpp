// The system's drives on Windows in a build without Qt: the drive letters, read when asked.
#include "platform/drive_backend.h"
#include "platform/windows/drive_provider.h"

namespace pellaro {

std::unique_ptr<DriveProvider> OpenSystemDrives(DriveUse) { return std::make_unique<win::WindowsDriveProvider>(); }

}  // namespace pellaro
