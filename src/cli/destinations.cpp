// The drives that plan and copy write to: named with --to, or every ticked removable drive.
#include "cli/destinations.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "cli/drive_access.h"
#include "cli/drive_rows.h"
#include "cli/operands.h"

namespace pellaro::cli {

namespace {

Destination FromRow(const DriveRow& r) {
  Destination d{r.root, r.label};
  d.port = r.port;
  d.serial = r.serial;
  d.capacity = r.capacity;
  d.fileSystem = r.fileSystem;
  return d;
}

}  // namespace

std::vector<Destination> Destinations(const ParsedCommand& parsed, const std::string& where, bool labels) {
  const bool all = parsed.Has("--all-removable");
  if (all && parsed.Has("--to")) {
    throw UsageError(where + ": give either --to ROOT or --all-removable, not both");
  }
  std::vector<Destination> destinations;
  if (!all) {
    for (const std::string& root : DestinationRoots(parsed, where)) destinations.push_back({root, {}});
  }
  std::vector<DriveRow> rows;
  if (all) {
    rows = ListedDrives(OpenDriveProvider(parsed.demo)->DrivesIn(DriveScope::Removable), false);
  } else if (labels) {
    try {
      rows = ListedDrives(OpenDriveProvider(parsed.demo)->DrivesIn(DriveScope::All), true);
    } catch (const std::exception&) {
      // Labels only name the drives in the progress and the report; a folder needs none.
    }
  }
  if (all) {
    for (const DriveRow& r : rows) {
      if (r.ticked) destinations.push_back(FromRow(r));
    }
    if (destinations.empty()) throw std::runtime_error("no removable drive is ready to be written to");
    return destinations;
  }
  for (Destination& d : destinations) {
    for (const DriveRow& r : rows) {
      if (NormalizedRoot(r.root) != d.root) continue;
      const std::string root = d.root;  // as the user gave it
      d = FromRow(r);
      d.root = root;
    }
  }
  return destinations;
}

}  // namespace pellaro::cli
