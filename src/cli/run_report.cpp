// The run report: one CSV row per drive, for scripts and spreadsheets.
#include "cli/run_report.h"

#include <charconv>
#include <string_view>

namespace pellaro::cli {

std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void WriteRunReport(std::ostream& out, const std::vector<DriveReportRow>& rows) {
  out << "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system\r\n";
  for (const DriveReportRow& r : rows) {
    // to_chars, not printf: the report keeps its decimal point whatever the user's locale.
    char seconds[32];
    const auto end = std::to_chars(seconds, seconds + sizeof seconds, r.seconds, std::chars_format::fixed, 3).ptr;
    out << CsvField(r.root) << ',' << CsvField(r.label) << ',' << r.entries << ',' << r.bytes << ','
        << r.failedEntries << ',' << r.unchanged << ',' << std::string_view(seconds, static_cast<size_t>(end - seconds)) << ',' << (r.ok ? (r.verified ? "Verified" : "ok") : r.stopped && r.failedEntries == 0 ? "stopped" : "failed") << ','
        << CsvField(r.port) << ',' << CsvField(r.serial) << ','
        << (r.capacity ? std::to_string(*r.capacity) : std::string()) << ',' << CsvField(r.fileSystem) << "\r\n";
  }
}

}  // namespace pellaro::cli
