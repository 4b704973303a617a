// The run report: one CSV row per drive, for scripts and spreadsheets.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pellaro::cli {

struct DriveReportRow {
  std::string root;
  std::string label;
  int entries = 0;
  std::uint64_t bytes = 0;  // copied onto the drive
  int failedEntries = 0;
  double seconds = 0;
  bool ok = false;       // every entry reached the drive
  bool stopped = false;  // a stop ended its copy before every entry was tried
  bool verified = false;  // every file was read back from the drive and matched its source
  std::uint64_t unchanged = 0;  // files already on the drive as at the source, left as they were
};

// The header "root,label,entries,bytes,failed entries,unchanged,seconds,result", then one row per drive
// with the result "ok", "Verified" (ok, and every file read back from the drive matched),
// "failed" (something did not arrive) or "stopped" (nothing failed, but a stop came first). Lines end in CR LF, fields are quoted when they need it.
void WriteRunReport(std::ostream& out, const std::vector<DriveReportRow>& rows);

// One field, quoted when it holds a comma, a quote, a line break or blanks at its ends.
std::string CsvField(const std::string& text);

}  // namespace pellaro::cli
