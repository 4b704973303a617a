// The run report: one CSV row per drive, for scripts and spreadsheets.
#include "cli/run_report.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace pellaro::cli {

// A field is quoted when it holds a comma, quote, CR or LF, or when it starts or ends with a
// blank. Inner quotes are doubled: He said "hi" becomes "He said ""hi""".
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
    // Always three decimals with a point; 2.5 seconds is written as 2.500.
    const auto end = std::to_chars(seconds, seconds + sizeof seconds, r.seconds, std::chars_format::fixed, 3).ptr;
    // The result column: an ok drive is "Verified" or "ok". A drive that is not ok is "stopped"
    // only when it was stopped with no failed entries, and "failed" otherwise. An unknown capacity
    // leaves the field empty.
    out << CsvField(r.root) << ',' << CsvField(r.label) << ',' << r.entries << ',' << r.bytes << ','
        << r.failedEntries << ',' << r.unchanged << ',' << std::string_view(seconds, static_cast<size_t>(end - seconds)) << ',' << (r.ok ? (r.verified ? "Verified" : "ok") : r.stopped && r.failedEntries == 0 ? "stopped" : "failed") << ','
        << CsvField(r.port) << ',' << CsvField(r.serial) << ','
        << (r.capacity ? std::to_string(*r.capacity) : std::string()) << ',' << CsvField(r.fileSystem) << "\r\n";
  }
}

namespace {

// The four results that WriteRunReport writes; ReadRunReport refuses any other.
constexpr const char* kResults[] = {"ok", "Verified", "failed", "stopped"};

// The records of a CSV text: fields split at commas, quotes undone, each record with the line
// it starts on. Line ends may be CR LF or LF; a line break inside quotes belongs to the field.
struct Record {
  // The line a record starts on, for error messages; it can span several lines when a quoted field
  // holds a line break.
  int line = 0;
  std::vector<std::string> fields;
};

std::vector<Record> ParseCsv(const std::string& text) {
  std::vector<Record> records;
  Record record{1, {}};
  std::string field;
  bool quoted = false;  // inside a quoted field
  bool any = false;     // the record has begun
  int line = 1;
  // Ends a record with the field in progress as its last field, so "a,b" gives two fields and an
  // empty line gives one empty field. The next record starts at `line`, which the caller must
  // advance first.
  auto endRecord = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
    records.push_back(std::move(record));
    record = Record{line, {}};
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one quote character, and a single quote ends the
      // quoting.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens quoting only at the start of a field; in ab"c it is kept as text.
    if (c == '"' && field.empty()) {
      quoted = any = true;
    } else if (c == ',') {
      record.fields.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      ++line;
      endRecord();
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted) throw NotAReport("a quoted field of line " + std::to_string(record.line) + " never ends");
  // A last line without a line break still becomes a record, but a text ending in a line break
  // adds no empty one.
  if (any || !field.empty()) endRecord();
  return records;
}

}  // namespace

std::vector<ReportedDrive> ReadRunReport(std::istream& in) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A NUL byte means binary data rather than text.
  if (text.find('\0') != std::string::npos) throw NotAReport("it is not a text file");
  const std::vector<Record> records = ParseCsv(text);
  if (records.empty()) throw NotAReport("it is empty");
  const std::vector<std::string>& header = records.front().fields;
  // Finds a column by its exact name, taking the first match; -1 when the header lacks it. Only
  // root and result are required, while serial may be absent.
  auto column = [&](const char* name) -> std::ptrdiff_t {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : it - header.begin();
  };
  const std::ptrdiff_t root = column("root");
  const std::ptrdiff_t result = column("result");
  const std::ptrdiff_t serial = column("serial");
  if (root < 0 || result < 0) throw NotAReport("its first line does not name the columns root and result");
  std::vector<ReportedDrive> drives;
  for (size_t i = 1; i < records.size(); ++i) {
    const Record& r = records[i];
    // A blank line parses as one empty field; see endRecord.
    if (r.fields.size() == 1 && r.fields[0].empty()) continue;  // a blank line
    const std::string where = "line " + std::to_string(r.line);
    // Every row must have as many fields as the header, so every column index found above is valid
    // for it.
    if (r.fields.size() != header.size()) {
      throw NotAReport(where + " has " + std::to_string(r.fields.size()) +
                       (r.fields.size() == 1 ? " field, not " : " fields, not ") + std::to_string(header.size()));
    }
    ReportedDrive d{r.fields[static_cast<size_t>(root)], r.fields[static_cast<size_t>(result)],
                    serial < 0 ? std::string() : r.fields[static_cast<size_t>(serial)]};
    if (d.root.empty()) throw NotAReport(where + " names no drive");
    if (std::find(std::begin(kResults), std::end(kResults), d.result) == std::end(kResults)) {
      throw NotAReport(where + " has the result \"" + d.result + "\", not ok, Verified, failed or stopped");
    }
    drives.push_back(std::move(d));
  }
  return drives;
}

}  // namespace pellaro::cli
