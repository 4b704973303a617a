// The single-slot run log as data, and its two exports: the text file and the sheet table.
#include "engine/single_slot/run_log.h"

#include <algorithm>

namespace pellaro {

namespace {

// Removes every '=' anywhere in the text, not only a leading one.
std::string WithoutEquals(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '='), text.end());
  return text;
}

}  // namespace

std::string LogText(const std::vector<LogCells>& rows) {
  std::string out;
  for (const LogCells& row : rows) {
    // A row with missing cells still gets the blank and the CR LF: a row with only a time stamp
    // writes "stamp \r\n".
    out += row.empty() ? std::string() : row[0];
    out += ' ';
    out += row.size() > 1 ? row[1] : std::string();
    out += "\r\n";
  }
  return out;
}

std::vector<std::vector<std::string>> LogSheet(const std::vector<std::string>& captions,
                                               const std::vector<LogCells>& rows) {
  std::vector<std::vector<std::string>> sheet;
  if (rows.empty()) return sheet;
  // A cell past the end of a short row reads as empty, through a reference to one static string.
  auto cell = [](const LogCells& row, size_t k) -> const std::string& {
    static const std::string empty;
    return k < row.size() ? row[k] : empty;
  };
  std::vector<std::string> header;
  for (size_t k = 0; k < captions.size(); ++k) {
    // The header follows the first row only. A later row whose empty cells fall elsewhere has its
    // cells move left under other captions: first row {t, a, ""} gives a header of two captions,
    // and row {t, "", x} gives {t, x}.
    if (!cell(rows.front(), k).empty()) header.push_back(captions[k]);
  }
  sheet.push_back(std::move(header));
  for (const LogCells& row : rows) {
    std::vector<std::string> out;
    for (size_t k = 0; k < captions.size(); ++k) {
      const std::string& text = cell(row, k);
      if (text.empty()) continue;  // the next cell moves left into its place
      // Cell 0, the time stamp, keeps its '=' signs.
      out.push_back(k == 0 ? text : WithoutEquals(text));
    }
    sheet.push_back(std::move(out));
  }
  return sheet;
}

}  // namespace pellaro
