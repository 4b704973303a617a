// Text list files: decoding and the line rules.
#include "engine/sources/list_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/error_trap.h"
#include "engine/sources/name_text.h"

namespace pellaro {

// The mark is dropped before the validity test. A single invalid byte anywhere sends the whole
// text through Windows-1252, so any UTF-8 sequences elsewhere in it come out as two or three
// separate characters.
std::string DecodeListFileText(std::string_view bytes) {
  // A mark left in place would silently become part of the first path.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::vector<std::string> SplitListFileLines(std::string_view text) {
  std::vector<std::string> rows;
  // Cuts a CR-free piece at each LF and always adds the piece after the last LF, so "b\nc" gives
  // "b" and "c", and "a\n" gives "a" and an empty row.
  auto addLine = [&](std::string_view line) {
    size_t start = 0;
    for (size_t lf = line.find('\n'); lf != std::string_view::npos; lf = line.find('\n', start)) {
      rows.emplace_back(line.substr(start, lf - start));
      start = lf + 1;
    }
    rows.emplace_back(line.substr(start));
  };
  size_t start = 0;
  while (start < text.size()) {
    const size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      addLine(text.substr(start));
      break;
    }
    addLine(text.substr(start, cr - start));
    start = cr + 1;
    // A CR followed by LF is one line end, so "a\r\nb" gives "a" then "b". With "a\r", start
    // reaches the end, so the loop stops and no empty row follows.
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return rows;
}

void LoadListFromTextFile(std::vector<std::string>& rows, const std::string& path) {
  const std::filesystem::path p(reinterpret_cast<const char8_t*>(path.c_str()));
  std::error_code ec;
  // With the error_code form, a failed test reports false, so only an existing folder is refused
  // here; other failures surface at the open below.
  if (std::filesystem::is_directory(p, ec)) throw AppError("Path/File access error");
  // Cleared so that the message below describes the open's failure and not an older error.
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) throw AppError(std::generic_category().message(errno));
  std::string bytes;
  // The last short read makes read() fail but still sets gcount, so that piece is appended; the
  // next read gives 0 and ends the loop.
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<size_t>(in.gcount()));
  // bad() marks a read error; eof and fail alone are the normal end of the loop above.
  if (in.bad()) throw AppError("Device I/O error");
  std::vector<std::string> lines = SplitListFileLines(DecodeListFileText(bytes));
  // An LF-only file ends in an empty row, and people leave blank lines between groups.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }),
              lines.end());
  // When there are no rows yet, the lines are taken by moving the whole vector instead of each
  // string.
  if (rows.empty()) {
    rows = std::move(lines);
  } else {
    rows.insert(rows.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  }
}

}  // namespace pellaro
