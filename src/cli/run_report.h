// The run report: one CSV row per drive, for scripts and spreadsheets.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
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
  // Which stick it was; empty when the system does not say.
  std::string port{};  // PortName: "Hub 2 · Port 3"
  std::string serial{};
  std::optional<std::uint64_t> capacity{};  // bytes
  std::string fileSystem{};
  std::uint64_t unchanged = 0;  // files already on the drive as at the source, left as they were
};

// The header "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,
// file system", then one row per drive with the result "ok", "Verified" (ok, and every file read back
// from the drive matched), "failed" (something did not arrive) or "stopped" (nothing failed, but
// a stop came first), and the drive's identity (capacity in bytes; an unknown fact is an empty
// field). Lines end in CR LF, fields are quoted when they need it.
void WriteRunReport(std::ostream& out, const std::vector<DriveReportRow>& rows);

// One drive of a report read back: what a retry needs of it.
struct ReportedDrive {
  std::string root;
  std::string result;  // "ok", "Verified", "failed" or "stopped"
  std::string serial;  // empty when the report has none for it
};

// A file that is not a run report, with the reason ("line 3 has 4 fields, not 12").
class NotAReport : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads back what WriteRunReport wrote (fields found by the header's column names, so a report
// with fewer identity columns still reads). Throws NotAReport.
std::vector<ReportedDrive> ReadRunReport(std::istream& in);

// One field, quoted when it holds a comma, a quote, a line break or blanks at its ends.
std::string CsvField(const std::string& text);

}  // namespace pellaro::cli
