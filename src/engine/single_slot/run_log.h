// The single-slot run log as data, and its two exports: the text file and the sheet table.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace pellaro {

// One row of the log list: the cells in list-column order; cell 0 is the time stamp, cell 1
// the action text.
using LogCells = std::vector<std::string>;

// The text file: per row the time stamp, one blank, the action text and CR LF; no header.
std::string LogText(const std::vector<LogCells>& rows);

// The text file is written with WriteFileReplacing (platform/file_system.h): a temporary that
// replaces the old file only once complete.

// The spreadsheet export's table: row 0 holds the captions of the list columns whose cell in
// the first log row is not empty; then one row per log row holding its non-empty cells in
// column order, side by side (an empty cell leaves no gap), with every "=" removed from all
// cells but the first. No log rows give no table at all.
std::vector<std::vector<std::string>> LogSheet(const std::vector<std::string>& captions,
                                               const std::vector<LogCells>& rows);

}  // namespace pellaro
