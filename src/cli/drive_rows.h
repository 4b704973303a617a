// The drive rows the destination list would show, for the commands that pick drives.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/drives.h"

namespace pellaro::cli {

struct DriveRow {
  std::string root;
  std::string label;
  DriveKind kind = DriveKind::Other;
  bool ticked = false;
};

// The rows of the destination list (DestinationRows) with each drive's kind.
std::vector<DriveRow> ListedDrives(const std::vector<DriveInfo>& drives, bool all);

// Prints rows as "pellaro drives" does: a table on a terminal, tab-separated lines otherwise,
// or JSON.
void PrintDriveRows(const std::vector<DriveRow>& rows, bool json, Console& console);

}  // namespace pellaro::cli
