// The main window's copy options as numbers: the "drives at a time" box and the batch size.
#include "engine/copy/copy_options.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "base/error_trap.h"
#include "base/setting_values.h"

namespace pellaro {

namespace {

// Sets round-to-nearest (halves to even) just for nearbyint and then restores the caller's mode:
// 2.5 gives 2 and 3.5 gives 4. A result of -0, for example from -0.4, becomes 0.
double RoundHalfEven(double value) {
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(previous);
  return rounded == 0 ? 0.0 : rounded;  // no "-0"
}

std::string WholeNumberText(double value) {
  char buffer[400];
  // 400 bytes is enough for "%.0f" of any finite double, whose largest whole value has 309 digits.
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

}  // namespace

std::optional<std::string> RoundDrivesAtATime(std::string_view text) {
  std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  // Only values above 26 are capped, and before rounding: 26.7 becomes 26. Negative values pass
  // through, so "-3" stays "-3".
  if (*value > 26) value = 26;
  return WholeNumberText(RoundHalfEven(*value));
}

int ByteFromText(std::string_view text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) throw AppError("Type mismatch");
  const double rounded = RoundHalfEven(*value);
  // The range is checked after rounding: 255.4 gives 255 and -0.4 gives 0, but 255.5 rounds to 256
  // and is an overflow.
  if (rounded < 0 || rounded > 255) throw AppError("Overflow");
  return static_cast<int>(rounded);
}

}  // namespace pellaro
