// Which drives a destination list shows and ticks.
#include "engine/drives/drive_rows.h"

#include <set>

#include "engine/drives/port_name.h"

namespace pellaro {

std::vector<DestinationRow> DestinationRows(const std::vector<DriveInfo>& drives, bool showAll) {
  std::vector<DestinationRow> rows;
  std::set<std::string> seen;
  for (const DriveInfo& d : drives) {
    const bool removable = d.kind == DriveKind::Removable;
    if (!removable && !showAll) continue;
    if (d.root == "A:\\") continue;  // the floppy drive, never a destination
    if (!d.ready) continue;
    if (!seen.insert(d.root).second) continue;
    rows.push_back({d.root, d.label, removable, PortName(d.portPath), d.portPath});
  }
  return rows;
}

}  // namespace pellaro
