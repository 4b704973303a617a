// Text list files: one source row per line, as "Load List Of Files From Text File" reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellaro {

// The file's bytes as UTF-8 text: a leading UTF-8 byte-order mark is dropped; valid UTF-8 is
// kept as it is; anything else is read as Windows-1252, the code page such lists usually come in.
std::string DecodeListFileText(std::string_view bytes);

// The rows of a list file's text. A line ends at CR, at CR LF or at the end of the text (after a
// final line end no further line follows). A line holding LF is cut at each LF and every piece,
// the one after the last LF included, is a row: LF-only files thus end in one empty row. Nothing
// is trimmed or tested.
std::vector<std::string> SplitListFileLines(std::string_view text);

// Appends the rows of the list file at `path`, leaving out every empty or blank one (spaces and
// tabs only): such a row names no file, and would only fail on every drive. Throws AppError with the system's description when
// the file cannot be read (the window tests FileExists first and says "File not found" itself).
void LoadListFromTextFile(std::vector<std::string>& rows, const std::string& path);

}  // namespace pellaro
