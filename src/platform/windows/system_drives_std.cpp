// The system's drives on Windows in builds without Qt (the command line): the drive letters
// without volume events, which a single command has no use for.
#include "platform/drives_factory.h"
#include "platform/windows/drive_provider.h"

namespace pellaro {

std::unique_ptr<DriveProvider> MakeSystemDriveProvider() { return std::make_unique<win::WindowsDriveProvider>(); }

}  // namespace pellaro
