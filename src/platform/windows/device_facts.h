// What tells one drive from another on Windows: file system, size and free space of the volume,
// the serial from the storage device descriptor, the USB location through the configuration
// manager.
#pragma once

#include <string>

#include "platform/drives.h"

namespace pellaro::win {

// Fills the identity fields of `drive` (root "E:\\") with what the system answers; a question it
// does not answer leaves its field empty. Never blocks on a drive without media: call it only
// for ready drives.
void AddDeviceFacts(DriveInfo& drive);

}  // namespace pellaro::win
