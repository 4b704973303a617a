// The drive rows the destination list would show, for the commands that pick drives.
#include "cli/drive_rows.h"

namespace pellaro::cli {

std::vector<DriveRow> DestinationRows(const std::vector<DriveInfo>& drives, bool all) {
  std::vector<DriveRow> rows;
  for (const DriveInfo& d : drives) {
    const bool removable = d.kind == DriveKind::Removable;
    if (!removable && !all) continue;
    if (d.root == "A:\\" || !d.ready) continue;
    rows.push_back({d.root, d.label, d.kind, removable});
  }
  return rows;
}

}  // namespace pellaro::cli
