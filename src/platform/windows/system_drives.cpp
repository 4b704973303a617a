// The system's drives on Windows for the command line: the drive letters, without the volume
// events that a single command has no use for.
#include "platform/drives_factory.h"
#include "platform/windows/drive_provider.h"

namespace pellaro {

std::unique_ptr<DriveProvider> MakeSystemDriveProviderWithoutEvents() {
  return std::make_unique<win::WindowsDriveProvider>();
}

}  // namespace pellaro
