// Progress figures of a copy run, for the command line and the windows.
#include "engine/copy/run_progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pellaro {

namespace {

// Add keeps about this many seconds of samples, so the speed follows the last three seconds and a
// stall shows within them.
constexpr double kSpeedWindowSeconds = 3.0;

// Independent of the locale, which the toolkit may have set from the environment.
std::string Fixed(double value, int decimals) {
  char buffer[48];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* const units[] = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  // The limit is 999.95, not 1000, so one decimal never prints "1000.0": 999,960 bytes gives
  // 999.96 kB, which moves on to 0.99996 MB and prints "1.00 MB". The loop stops at PB.
  while (value >= 999.95 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  // Below 9.995 two decimals are shown, from there one, so 9.996 prints "10.0" rather than
  // "10.00". For example, 12,000,000 bytes gives 12.0 with one decimal, "12.0 MB".
  return Fixed(value, value < 9.995 ? 2 : 1) + " " + units[unit];
}

std::string FormatSpeed(double bytesPerSecond) {
  return FormatBytes(static_cast<std::uint64_t>(std::max(0.0, bytesPerSecond))) + "/s";
}

int Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return 100;
  // Here done < total, so the quotient is under 100 and never rounds up to 100: 999 of 1000 gives
  // 99.
  return static_cast<int>(std::min<std::uint64_t>(99, done * 100 / total));
}

void SpeedMeter::Add(double now, std::uint64_t bytes) {
  // Only the front and back samples are used. The front is dropped while the next sample is still
  // at least 3 s old, so the front ends as the newest sample of that age. At least two samples
  // always stay.
  samples_.emplace_back(now, bytes);
  while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindowSeconds) samples_.pop_front();
}

double SpeedMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const auto& [t0, b0] = samples_.front();
  const auto& [t1, b1] = samples_.back();
  // A clock that went back or a byte count that fell gives 0, never a negative speed.
  if (t1 <= t0 || b1 < b0) return 0;
  return static_cast<double>(b1 - b0) / (t1 - t0);
}

double SecondsLeft(std::uint64_t done, std::uint64_t total, double bytesPerSecond) {
  if (done >= total) return 0;
  // A speed of 0 or NaN gives -1, which FormatTimeLeft turns into an empty text.
  if (!(bytesPerSecond > 0)) return -1;
  return static_cast<double>(total - done) / bytesPerSecond;
}

std::string FormatTimeLeft(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return {};
  // Rounded up, in steps a reader can take in: a time left never reads shorter than it is.
  if (seconds < 60) {
    // Up to the next multiple of 5, at least 5: 0.3 s gives 5 and 42 s gives 45. 57 s rounds to
    // 60, which fails the test and falls through to "about 1 min left".
    const long s = std::max(5L, static_cast<long>(std::ceil(seconds / 5) * 5));
    if (s < 60) return "about " + std::to_string(s) + " s left";
  }
  // Minutes are rounded up as well: 61 s gives 2 min, and 3601 s gives 61 min, shown as "about 1 h
  // 1 min left". Exactly 3600 s gives "about 1 h left".
  const long minutes = static_cast<long>(std::ceil(seconds / 60));
  if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
  const long hours = minutes / 60;
  const long rest = minutes % 60;
  return "about " + std::to_string(hours) + " h" + (rest > 0 ? " " + std::to_string(rest) + " min" : std::string()) +
         " left";
}

std::string ProgressFigures(std::uint64_t done, std::uint64_t total, double bytesPerSecond) {
  std::string text = FormatBytes(done) + " of " + FormatBytes(total);
  // Once everything is done only the byte counts show.
  if (bytesPerSecond > 0 && done < total) {
    text += ", " + FormatSpeed(bytesPerSecond);
    const std::string left = FormatTimeLeft(SecondsLeft(done, total, bytesPerSecond));
    if (!left.empty()) text += ", " + left;
  }
  return text;
}

ByteCount TotalBytes(const RunSnapshot& snapshot) {
  ByteCount sum;
  for (const DriveProgress& d : snapshot.drives) {
    // A drive whose done count passes its total adds only its total, so the sum's done never
    // exceeds its total.
    sum.done += std::min(d.bytesDone, d.bytesTotal);
    sum.total += d.bytesTotal;
  }
  return sum;
}

}  // namespace pellaro
