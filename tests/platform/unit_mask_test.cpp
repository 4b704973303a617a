// Drive letters from the unit mask of a volume notification.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/unit_mask.h"

using namespace pellaro;

TEST(DriveLetterFromUnitMask, NamesTheDriveOfTheHighestBit) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "A"},
      {2, "B"},
      {16, "E"},
      {1u << 25, "Z"},
      {0x30, "F"},               // E and F from one device: the last one
      {3, "B"},
      {(1u << 4) | (1u << 6), "G"},
      {0, ""},                   // no drive bit: no letter rather than "A"
      {1u << 26, ""},            // bits above Z name no drive
      {(1u << 31) | 16, "E"},
      {0xFFFFFFFFu, "Z"},
  };
  for (const auto& [mask, letter] : cases) EXPECT_EQ(DriveLetterFromUnitMask(mask), letter) << mask;
}

TEST(DriveLettersFromUnitMask, ListsEveryLetterFromA) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, ""},
      {16, "E"},
      {0x30, "EF"},
      {(1u << 25) | 1, "AZ"},
      {0xFC000000u, ""},
  };
  for (const auto& [mask, letters] : cases) EXPECT_EQ(DriveLettersFromUnitMask(mask), letters) << mask;
}
