// Progress figures of a copy run: units, percent, speed and time left, the same for the command
// line and the windows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "engine/copy/copy_run.h"

namespace pellaro {

// "0 B", "512 B", "1.5 kB", "12.0 MB", "3.21 GB" (powers of 1000, as stick sizes are sold).
std::string FormatBytes(std::uint64_t bytes);
// "12.0 MB/s"
std::string FormatSpeed(double bytesPerSecond);
// Whole percent, 100 only when every byte is there; an empty drive counts as done.
int Percent(std::uint64_t done, std::uint64_t total);

// Speed over the last few seconds, so a stall shows at once. Times in seconds from any start.
class SpeedMeter {
 public:
  void Add(double now, std::uint64_t bytes);
  double BytesPerSecond() const;

 private:
  std::deque<std::pair<double, std::uint64_t>> samples_;
};

// Seconds until `total` at the present speed; negative when it cannot be told (no speed yet).
double SecondsLeft(std::uint64_t done, std::uint64_t total, double bytesPerSecond);
// "about 15 s left", "about 3 min left", "about 1 h 20 min left"; empty when nothing is left or
// the time is not known (negative).
std::string FormatTimeLeft(double seconds);
// "1.20 MB of 3.00 MB, 2.40 MB/s, about 5 s left": the speed and the time left once known.
std::string ProgressFigures(std::uint64_t done, std::uint64_t total, double bytesPerSecond);

// The bytes of every drive of a run together.
struct ByteCount {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
ByteCount TotalBytes(const RunSnapshot& snapshot);

}  // namespace pellaro
