// How a copy run's progress is shown: one line per drive updated in place on a terminal, plain
// lines when the output is a file or a pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/copy/run_progress.h"

namespace pellaro::cli {

// Flushing: every byte is written and the drive is being flushed to the device. Verifying: its
// files are being read back from the device; Verified: done, and every file matched.
enum class DrivePhase { Waiting, Copying, Flushing, Verifying, Done, Verified, Failed, Stopped };

// One drive of a run, as the view sees it at one moment.
struct DriveStatus {
  std::string root;
  std::string label;
  DrivePhase phase = DrivePhase::Waiting;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  int failures = 0;          // problems so far: entries that did not arrive, or the drive itself
  std::string firstFailure;  // the cause of the first
  double seconds = 0;     // since the drive started; its whole time once finished
  std::uint64_t unchanged = 0;  // files left as they were, once finished
};

// The figures are the engine's, shared with the windows.
using pellaro::FormatBytes;
using pellaro::FormatSpeed;
using pellaro::Percent;
using pellaro::SpeedMeter;

// Lines that redraw themselves in place with cursor movements.
class TerminalProgress {
 public:
  explicit TerminalProgress(int width) : width_(width) {}
  // The text that draws every drive's line, replacing what the previous call drew.
  std::string Redraw(const std::vector<DriveStatus>& drives, double now);

 private:
  int width_;
  size_t drawn_ = 0;
  std::vector<SpeedMeter> speeds_;
};

// Plain lines for logs: a drive starting, every tenth of its bytes, and its end.
class PlainProgress {
 public:
  std::string Update(const std::vector<DriveStatus>& drives, double now);

 private:
  struct Seen {
    DrivePhase phase = DrivePhase::Waiting;
    int tenths = 0;
  };
  std::vector<Seen> seen_;
  std::vector<SpeedMeter> speeds_;
};

// The line of one drive, without a line break; `speed` in bytes per second.
std::string DriveLine(const DriveStatus& drive, double speed, size_t rootWidth, size_t labelWidth);

// Cuts a UTF-8 text to at most `columns` characters, never inside a character.
std::string FitColumns(const std::string& text, size_t columns);

}  // namespace pellaro::cli
