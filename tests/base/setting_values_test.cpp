// Conversions of stored setting texts at their read sites.
#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "base/setting_values.h"

using namespace pellaro;

// Spaces around the number, a sign and an exponent are accepted. An empty text, a lone sign or
// point, or any trailing text throws AppError rather than reading as zero.
TEST(SettingValues, NumericReads) {
  EXPECT_EQ(SettingToNumber("3"), 3.0);
  EXPECT_EQ(SettingToNumber("3.0"), 3.0);  // a decimal text equal to 3 counts as 3
  EXPECT_EQ(SettingToNumber(" 6 "), 6.0);
  EXPECT_EQ(SettingToNumber("-2"), -2.0);
  EXPECT_EQ(SettingToNumber("1e1"), 10.0);
  for (const char* bad : {"", "abc", "3x", ".", "-", "1e"}) {
    EXPECT_THROW(SettingToNumber(bad), AppError) << bad;
  }
}

// Both spellings shown read as words, and 1 and -1 read true while 0 reads false. Any other word,
// and the empty text, throw.
TEST(SettingValues, BooleanReads) {
  EXPECT_TRUE(SettingToBool("True"));
  EXPECT_TRUE(SettingToBool("true"));
  EXPECT_FALSE(SettingToBool("False"));
  EXPECT_TRUE(SettingToBool("1"));
  EXPECT_TRUE(SettingToBool("-1"));
  EXPECT_FALSE(SettingToBool("0"));
  EXPECT_THROW(SettingToBool("yes"), AppError);
  EXPECT_THROW(SettingToBool(""), AppError);
}

// LeadingNumber never throws: it reads the number at the front after spaces, and gives 0 when
// there is none. A second decimal point makes a text non-numeric.
TEST(SettingValues, LeadingNumberAndDefaults) {
  EXPECT_EQ(LeadingNumber("2abc"), 2.0);
  EXPECT_EQ(LeadingNumber("abc"), 0.0);
  EXPECT_EQ(LeadingNumber(""), 0.0);
  EXPECT_EQ(LeadingNumber(" 7.5"), 7.5);
  EXPECT_EQ(LeadingNumber("-1"), -1.0);
  EXPECT_EQ(SettingText(false), "False");
  EXPECT_EQ(SettingText(true), "True");
  EXPECT_EQ(SettingText(2LL), "2");
  EXPECT_TRUE(IsNumeric("2.5"));
  EXPECT_FALSE(IsNumeric("2.5.1"));
}
