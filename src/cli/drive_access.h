// The drives of one command: folder drives with --demo or PELLARO_FOLDER_DRIVES, otherwise the
// system's own.
#pragma once

#include <memory>

#include "platform/drives.h"

namespace pellaro::cli {

// Opens the drive provider of this run. Throws std::runtime_error with the reason when none
// can be opened.
std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo);

}  // namespace pellaro::cli
