// The drives "Eject All" prepares, and the report it shows about them.
#pragma once

#include <string>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

// What the report calls a drive: its letter for a Windows root ("E:\" gives "E"); elsewhere
// its label, or the name of its mount folder when it has none.
std::string EjectReportName(const DriveInfo& drive);

// Every ready removable drive, once, in the platform's order; with `wanted` not empty only the drive
// whose root or report name it is.
std::vector<DriveInfo> DrivesToEject(const std::vector<DriveInfo>& drives, const std::string& wanted);

// One line per drive that gave kEjectOk, each introduced by CR LF:
// "\r\nDrive E can safely be removed.". Empty when none did.
struct EjectOutcome {
  DriveInfo drive;
  int code = 0;
};
std::string EjectReport(const std::vector<EjectOutcome>& outcomes);

}  // namespace pellaro
