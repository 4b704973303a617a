// pellaro eject: drives prepared for removal, with the report lines of "Eject All".
#include <algorithm>

#include "cli/commands.h"
#include "cli/drive_access.h"
#include "cli/operands.h"
#include "engine/drives/eject_report.h"

namespace pellaro::cli {

namespace {

// Turns an eject failure code into the clause after "could not be ejected: ". An unlisted code is
// shown by its number, so 7 gives "code 7".
std::string Reason(int code) {
  switch (code) {
    case kEjectNotRemovable: return "it is neither a removable nor an optical drive";
    case kEjectOpenFailed: return "it could not be opened (no right to it, or it is gone)";
    case kEjectCloseFailed: return "releasing it failed";
    case kEjectBusy: return "it is still in use (a file or folder on it is open)";
    default: return "code " + std::to_string(code);
  }
}

// The drive a ROOT operand names: its root as given or made absolute, or its report name.
std::vector<DriveInfo> Named(const std::vector<DriveInfo>& drives, const std::string& operand) {
  // First asks DrivesToEject to match the operand as written. Only when that finds nothing are
  // both sides made absolute, with a trailing separator, and compared, so an operand given
  // relative or without its final separator can still match a listed root.
  std::vector<DriveInfo> found = DrivesToEject(drives, operand);
  if (found.empty()) {
    const std::string root = NormalizedRoot(operand);
    // This is the same empty-name call that RunEject makes for no operand; its drives are then
    // filtered by root here.
    for (const DriveInfo& d : DrivesToEject(drives, {})) {
      if (NormalizedRoot(d.root) == root) found.push_back(d);
    }
  }
  return found;
}

}  // namespace

int RunEject(const ParsedCommand& parsed, Console& console) {
  const std::unique_ptr<DriveProvider> provider = OpenDriveProvider(parsed.demo);
  const std::vector<DriveInfo> drives = provider->DrivesIn(DriveScope::Removable);  // only those are ejected
  bool failed = false;
  std::vector<DriveInfo> chosen;
  // With no operand the drives are the ones DrivesToEject picks. An empty pick is reported but
  // does not set `failed`, so the exit status stays 0.
  if (parsed.operands.empty()) {
    chosen = DrivesToEject(drives, {});
    if (chosen.empty()) console.err << "pellaro: no ready removable drive to eject\n";
  }
  for (const std::string& operand : parsed.operands) {
    const std::vector<DriveInfo> found = Named(drives, operand);
    // An unmatched operand is reported and fails the run, but the later operands are still looked
    // up and ejected.
    if (found.empty()) {
      console.err << "pellaro: " << operand << " is not a ready removable drive\n";
      failed = true;
    }
    for (const DriveInfo& d : found) {
      // A root already chosen is skipped, so naming one drive twice, or by root and then by report
      // name, ejects it once, in first-named order.
      const bool seen = std::any_of(chosen.begin(), chosen.end(), [&](const DriveInfo& c) { return c.root == d.root; });
      if (!seen) chosen.push_back(d);
    }
  }

  std::vector<EjectOutcome> outcomes;
  for (const DriveInfo& d : chosen) {
    // Every chosen drive is tried even after an earlier one failed, and each outcome, good or bad,
    // goes into the report.
    const int code = provider->Eject(d.root);
    outcomes.push_back({d, code});
    if (code != kEjectOk) {
      console.err << "pellaro: " << d.root << " could not be ejected: " << Reason(code) << '\n';
      failed = true;
    }
  }
  // The report's lines each start with CR LF; a terminal wants plain lines.
  const std::string report = EjectReport(outcomes);
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    if (end == std::string::npos) end = report.size();
    if (end > start) console.out << report.substr(start, end - start) << '\n';
    // Steps over the two-byte CR LF. An empty segment, such as the one before a leading CR LF,
    // prints nothing.
    start = end + 2;
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace pellaro::cli
