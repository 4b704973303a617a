// The progress figures shared by the command line and the windows: time left and totals.
#include <gtest/gtest.h>

#include "engine/copy/run_progress.h"

using namespace pellaro;

// Under a minute the seconds round up to a multiple of 5 (0.4 gives 5, 12 gives 15). A value of 56
// reaches 60 and so shows as 1 min. Above that, whole minutes round up (61 gives 2 min, 5400 gives
// 1 h 30 min). A zero or negative time gives empty text.
TEST(TimeLeft, IsRoundedUpInStepsAReaderTakesIn) {
  const std::pair<double, const char*> cases[] = {
      {-1, ""},  // not known yet
      {0, ""},   // nothing left
      {0.4, "about 5 s left"},
      {12, "about 15 s left"},
      {55, "about 55 s left"},
      {56, "about 1 min left"},
      {61, "about 2 min left"},
      {3599, "about 1 h left"},
      {3601, "about 1 h 1 min left"},
      {5400, "about 1 h 30 min left"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatTimeLeft(seconds), text) << seconds;

  // At 10 per second, 100 left takes 10 s. Nothing left is 0 even at speed 0. Bytes left with no
  // speed give a negative value, the unknown case that FormatTimeLeft shows as empty text.
  EXPECT_DOUBLE_EQ(SecondsLeft(0, 100, 10), 10);
  EXPECT_DOUBLE_EQ(SecondsLeft(100, 100, 0), 0);
  EXPECT_LT(SecondsLeft(0, 100, 0), 0) << "no speed yet: not known";
}

TEST(ProgressFigures, AddSpeedAndTimeLeftOnceASpeedIsKnown) {
  EXPECT_EQ(ProgressFigures(500, 1000, 0), "500 B of 1.00 kB");
  EXPECT_EQ(ProgressFigures(500, 1000, 100), "500 B of 1.00 kB, 100 B/s, about 5 s left");
  // 602 MB minus the 2 MB done leaves 600 MB, which at 2 MB/s is 300 s, shown as about 5 min.
  EXPECT_EQ(ProgressFigures(2'000'000, 602'000'000, 2'000'000), "2.00 MB of 602.0 MB, 2.00 MB/s, about 5 min left");
  EXPECT_EQ(ProgressFigures(1000, 1000, 100), "1.00 kB of 1.00 kB") << "a finished drive has no speed to show";
}

// Drive a reports 600 done of 500 and counts as 500, so the sum is 500 + 100 = 600 of 1000, which
// is 60%.
TEST(TotalBytes, SumsEveryDriveAndNeverCountsMoreThanADrivesTotal) {
  RunSnapshot s;
  DriveProgress a;
  a.bytesDone = 600;  // a file that grew while it was copied
  a.bytesTotal = 500;
  DriveProgress b;
  b.bytesDone = 100;
  b.bytesTotal = 500;
  s.drives = {a, b};
  const ByteCount total = TotalBytes(s);
  EXPECT_EQ(total.done, 600u);
  EXPECT_EQ(total.total, 1000u);
  EXPECT_EQ(Percent(total.done, total.total), 60);
}
