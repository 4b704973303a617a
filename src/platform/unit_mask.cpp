// Drive letters from the unit mask of a volume notification.
#include "platform/unit_mask.h"

namespace pellaro {

namespace {
constexpr int kLetters = 26;
constexpr std::uint32_t kDriveBits = (std::uint32_t{1} << kLetters) - 1;
}  // namespace

std::string DriveLetterFromUnitMask(std::uint32_t unitMask) {
  std::uint32_t mask = unitMask & kDriveBits;
  if (mask == 0) return {};
  // Halving while the value is at least 2 counts the index of the highest bit.
  int index = 0;
  while (mask >= 2) {
    mask /= 2;
    ++index;
  }
  return std::string(1, static_cast<char>('A' + index));
}

std::string DriveLettersFromUnitMask(std::uint32_t unitMask) {
  std::string letters;
  for (int i = 0; i < kLetters; ++i) {
    if (unitMask & (std::uint32_t{1} << i)) letters += static_cast<char>('A' + i);
  }
  return letters;
}

}  // namespace pellaro
