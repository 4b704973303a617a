// The system's drives for the command line on Windows: the drive letters. A command reads them
// when it needs them, so it does without the volume broadcasts the windows listen to.
#include "cli/drive_access.h"

#include "platform/windows/drive_provider.h"

namespace pellaro::cli {

std::unique_ptr<DriveProvider> OpenSystemDrives() { return std::make_unique<win::WindowsDriveProvider>(); }

}  // namespace pellaro::cli
