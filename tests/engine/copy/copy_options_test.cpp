// The number box's rounding and the batch size's 8-bit conversion.
#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "engine/copy/copy_options.h"

using namespace pellaro;

// Above 26 the value is capped; halves go to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2),
// -0.4 gives "0" without a sign, and exponents and outer spaces are accepted.
TEST(CopyOptions, NumberBoxCapsAt26AndRoundsHalvesToEven) {
  const std::pair<const char*, const char*> cases[] = {
      {"40", "26"}, {"26.5", "26"}, {"2.5", "2"}, {"3.5", "4"}, {"-2.5", "-2"}, {"-0.4", "0"},
      {"0", "0"},   {"-7", "-7"},   {"1e1", "10"}, {" 5 ", "5"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RoundDrivesAtATime(in), std::optional<std::string>(out)) << in;
  // Text that is not wholly a number gives no value.
  for (const char* bad : {"", "abc", "2x", "--1"}) EXPECT_EQ(RoundDrivesAtATime(bad), std::nullopt) << bad;
}

TEST(CopyOptions, BatchSizeIsAnUnsigned8BitNumber) {
  // Rounding comes first, also half to even: -0.5 becomes 0 and is taken, while 255.5 becomes 256
  // and overflows.
  const std::pair<const char*, int> cases[] = {{"2", 2}, {"2.5", 2}, {"3.5", 4}, {"0", 0}, {"255", 255}, {"-0.5", 0}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ByteFromText(in), out) << in;
  const std::pair<const char*, const char*> failures[] = {{"abc", "Type mismatch"}, {"", "Type mismatch"},
                                                          {"256", "Overflow"},     {"-1", "Overflow"},
                                                          {"255.5", "Overflow"}};
  for (const auto& [in, what] : failures) {
    try {
      ByteFromText(in);
      ADD_FAILURE() << in << " was accepted";
    } catch (const AppError& e) {
      EXPECT_STREQ(e.what(), what) << in;
    }
  }
}
