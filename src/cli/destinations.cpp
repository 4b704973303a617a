// The drives that plan and copy write to: named with --to, or every ticked removable drive.
#include "cli/destinations.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "base/path_text.h"
#include "cli/drive_access.h"
#include "cli/drive_rows.h"
#include "cli/operands.h"
#include "cli/run_report.h"
#include "platform/file_system.h"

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

std::vector<Destination> RetryDestinations(const ParsedCommand& parsed, const std::string& where) {
  const std::string report = *parsed.Value("--retry-failed");
  if (parsed.Has("--to") || parsed.Has("--all-removable")) {
    throw UsageError(where + ": --retry-failed takes its drives from the report; give no --to or --all-removable");
  }
  errno = 0;
  std::ifstream in(PathOf(CommandLinePath(report)), std::ios::binary);
  if (!in) {
    throw UsageError(where + ": the report " + report + " cannot be read" +
                     (errno ? std::string(": ") + std::strerror(errno) : std::string()));
  }
  std::vector<ReportedDrive> reported;
  try {
    reported = ReadRunReport(in);
  } catch (const NotAReport& e) {
    throw UsageError(where + ": " + report + " is not a report of pellaro copy: " + e.what());
  }
  std::vector<ReportedDrive> failed;
  for (ReportedDrive& d : reported) {
    if (d.result == "failed") failed.push_back(std::move(d));
  }
  if (failed.empty()) throw UsageError(where + ": " + report + " names no failed drive: there is nothing to retry");

  std::vector<DriveRow> rows;
  try {
    rows = ListedDrives(OpenDriveProvider(parsed.demo)->DrivesIn(DriveScope::All), true);
  } catch (const std::exception&) {
    // Without a drive list only the folders can be checked; a drive the report knew by its
    // serial is then taken as gone (below), never guessed to be the same stick.
  }
  std::vector<Destination> destinations;
  for (const ReportedDrive& d : failed) {
    const std::string gone = where + ": the failed drive " + d.root + " of " + report + " is no longer there";
    std::error_code ec;
    if (!std::filesystem::is_directory(PathOf(d.root), ec)) throw UsageError(gone + "; nothing was copied");
    const std::string root = NormalizedRoot(d.root);
    Destination destination{root, {}};
    const DriveRow* listed = nullptr;
    for (const DriveRow& r : rows) {
      if (NormalizedRoot(r.root) == root) listed = &r;
    }
    if (listed) destination = FromRow(*listed);
    destination.root = root;
    // Another stick in the same place (a reused drive letter or mount point) is not the one that failed.
    if (!d.serial.empty() && (!listed || listed->serial != d.serial)) {
      throw UsageError(gone + (listed && !listed->serial.empty() ? " (another drive, serial " + listed->serial + ", is in its place)" : std::string()) +
                       "; nothing was copied");
    }
    const bool twice = std::any_of(destinations.begin(), destinations.end(),
                                   [&](const Destination& k) { return k.root == root; });
    if (!twice) destinations.push_back(std::move(destination));
  }
  return destinations;
}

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
