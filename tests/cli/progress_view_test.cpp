// Progress of a copy run: units, the in-place terminal lines and the plain lines for logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/progress_view.h"

using namespace pellaro::cli;

namespace {

// Builds a drive status whose label is the root's second-to-last character, so "/m/A/" gets "A";
// the root needs at least two characters.
DriveStatus Drive(const std::string& root, DrivePhase phase, std::uint64_t done, std::uint64_t total) {
  DriveStatus d;
  d.root = root;
  d.label = root.substr(root.size() - 2, 1);
  d.phase = phase;
  d.bytesDone = done;
  d.bytesTotal = total;
  return d;
}

// Splits on line breaks and drops whatever follows the last one, so "a\nb" gives only "a"; a count
// of lines here is a count of finished lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

}  // namespace

// From 1000 bytes on, values keep three figures and units step by 1000; 999960 B rounds to 1000 kB
// and so shows as 1.00 MB, and three whole digits keep one decimal, as in 256.0 MB.
TEST(FormatBytes, UsesPowersOfAThousandWithThreeFigures) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},           {999, "999 B"},          {1000, "1.00 kB"},     {1500, "1.50 kB"},
      {12345678, "12.3 MB"}, {999960, "1.00 MB"},     {4000000000ULL, "4.00 GB"},
      {256000000, "256.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatBytes(bytes), text) << bytes;
  EXPECT_EQ(FormatSpeed(2500000), "2.50 MB/s");
}

// 999 of 1000 floors to 99 rather than rounding up, and a drive with nothing to copy counts as
// complete.
TEST(Percent, ReachesAHundredOnlyWithEveryByte) {
  EXPECT_EQ(Percent(0, 100), 0);
  EXPECT_EQ(Percent(999, 1000), 99);
  EXPECT_EQ(Percent(1000, 1000), 100);
  EXPECT_EQ(Percent(0, 0), 100);
  EXPECT_EQ(Percent(5ULL << 40, 10ULL << 40), 50);  // no overflow on large drives
}

// Add takes a time in seconds and the running total of bytes. After 10 MB in the first second and
// nine seconds with no new bytes, the mean over the whole run would be exactly 1 MB/s; the rate
// must fall below that, so older samples weigh less or drop out.
TEST(SpeedMeter, MeasuresOverTheRecentWindow) {
  SpeedMeter m;
  EXPECT_EQ(m.BytesPerSecond(), 0);
  m.Add(0, 0);
  m.Add(1, 10'000'000);  // 10 MB/s for a second
  EXPECT_NEAR(m.BytesPerSecond(), 10e6, 1);
  for (int t = 2; t <= 10; ++t) m.Add(t, 10'000'000);  // then it stalls
  EXPECT_LT(m.BytesPerSecond(), 1e6);
}

TEST(TerminalProgress, RedrawsEveryDriveInPlace) {
  // The tests treat the argument as the terminal's width in columns: at 30, no drawn line shows
  // more than 29 characters.
  TerminalProgress view(100);
  std::vector<DriveStatus> drives = {Drive("/m/A/", DrivePhase::Copying, 500, 1000),
                                     Drive("/m/B/", DrivePhase::Waiting, 0, 1000)};
  const std::string first = view.Redraw(drives, 0);
  EXPECT_EQ(first.find("\x1b["), first.find("\x1b[2K"));  // no cursor move before anything is drawn
  ASSERT_EQ(Lines(first).size(), 2u);
  // A row holds the root, the label, the percent and done over total; 500 of 1000 bytes gives 50%.
  EXPECT_NE(first.find("/m/A/  A   50%  500 B / 1.00 kB"), std::string::npos) << first;
  EXPECT_NE(Lines(first)[1].find("waiting"), std::string::npos);

  drives[0].phase = DrivePhase::Done;
  drives[0].bytesDone = 1000;
  drives[0].seconds = 2;
  drives[1].phase = DrivePhase::Failed;
  drives[1].failures = 3;
  drives[1].firstFailure = "The drive cannot be written to.";
  const std::string second = view.Redraw(drives, 1);
  EXPECT_EQ(second.rfind("\x1b[2A", 0), 0u) << "moves up over the two lines it drew";
  auto lines = Lines(second);
  ASSERT_EQ(lines.size(), 2u);
  // Strips the four-byte cursor-up sequence that opens the redraw, so the loop below finds the
  // erase sequence at the start of every line.
  lines[0].erase(0, 4);
  // Once done, the done-over-total pair gives way to the total and padding, then the time and the
  // mean speed: 1000 B in 2.0 s is 500 B/s.
  EXPECT_NE(lines[0].find("100%  1.00 kB              done, 2.0 s, 500 B/s"), std::string::npos) << lines[0];
  // Only the first failure is quoted; the other two of the three are counted.
  EXPECT_NE(lines[1].find("FAILED: The drive cannot be written to. (and 2 more)"), std::string::npos) << lines[1];
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind("\r\x1b[2K", 0), 0u) << "each line is erased before it is written";
  }
}

TEST(TerminalProgress, ShortensLongMountPointsFromTheLeft) {
  TerminalProgress view(80);
  // The label comes from the root's last folder, "STICK-A/", so it is "A"; at 80 columns the root
  // is cut on its left with an ellipsis and keeps its end.
  DriveStatus d = Drive("/home/ann/.cache/Tarvello/Pellaro/demo/drives/STICK-A/", DrivePhase::Copying, 1, 2);
  const auto lines = Lines(view.Redraw({d}, 0));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\u2026"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("/STICK-A/  A   50%  1 B / 2 B"), std::string::npos) << lines[0];
}

TEST(TerminalProgress, KeepsLinesWithinTheTerminal) {
  TerminalProgress view(30);
  DriveStatus d = Drive("/media/someone/A-VERY-LONG-MOUNT-POINT-NAME/", DrivePhase::Copying, 1, 2);
  d.label = "ÉTIQUETTE-ÜBERLANG";
  for (const auto& line : Lines(view.Redraw({d}, 0))) {
    // Skips the five bytes of carriage return and erase sequence that open every line.
    const std::string visible = line.substr(std::string("\r\x1b[2K").size());
    // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, so the two
    // bytes of É count once.
    const auto characters = std::count_if(visible.begin(), visible.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    EXPECT_LE(characters, 29);
  }
  EXPECT_EQ(FitColumns("ÉÉÉ", 2), "ÉÉ");  // never cuts a character in half
}

TEST(PlainProgress, WritesStartTenthsAndEndOnce) {
  PlainProgress view;
  std::vector<DriveStatus> drives = {Drive("/m/A/", DrivePhase::Waiting, 0, 1000)};
  // A waiting drive writes nothing.
  EXPECT_EQ(view.Update(drives, 0), "");
  drives[0].phase = DrivePhase::Copying;
  drives[0].bytesDone = 50;
  // The first copying update writes only the start line with the total; 50 of 1000 bytes has not
  // reached the first tenth.
  EXPECT_EQ(view.Update(drives, 1), "/m/A/ (A): copying 1.00 kB\n");
  drives[0].bytesDone = 350;
  const std::string tenths = view.Update(drives, 2);
  // 350 of 1000 bytes is 35% but the line names 30%, the tenth just passed; only the start is
  // compared, since speed and time left follow.
  EXPECT_EQ(tenths.rfind("/m/A/ (A): 30%, 350 B of 1.00 kB, ", 0), 0u) << tenths;
  EXPECT_EQ(view.Update(drives, 3), "") << "nothing new, nothing written";
  drives[0].phase = DrivePhase::Done;
  drives[0].bytesDone = 1000;
  drives[0].seconds = 4;
  // 1000 B in 4.0 s gives 250 B/s.
  EXPECT_EQ(view.Update(drives, 4), "/m/A/ (A): done, 1.00 kB in 4.0 s (250 B/s)\n");
  EXPECT_EQ(view.Update(drives, 5), "");

  PlainProgress failing;
  DriveStatus f = Drive("/m/B/", DrivePhase::Failed, 0, 1000);
  f.failures = 1;
  f.firstFailure = "No space left on device";
  // A drive that has already failed writes its end line on its first update, with no start line
  // before it.
  EXPECT_EQ(failing.Update({f}, 0), "/m/B/ (B): FAILED: No space left on device\n");
}

TEST(ProgressViews, ShowTheReadBackAndItsVerdict) {
  std::vector<DriveStatus> drives = {Drive("/m/A/", DrivePhase::Copying, 500, 1000)};
  PlainProgress plain;
  TerminalProgress terminal(100);
  plain.Update(drives, 0);
  drives[0].phase = DrivePhase::Verifying;
  drives[0].bytesDone = 1000;
  EXPECT_EQ(plain.Update(drives, 1), "/m/A/ (A): Verifying\n");
  EXPECT_EQ(plain.Update(drives, 2), "") << "said once";
  // While verifying, the terminal row shows the phase where the speed would stand.
  EXPECT_NE(terminal.Redraw(drives, 1).find("100%  1.00 kB / 1.00 kB    Verifying"), std::string::npos);
  drives[0].phase = DrivePhase::Verified;
  drives[0].seconds = 4;
  EXPECT_EQ(plain.Update(drives, 3), "/m/A/ (A): Verified, 1.00 kB in 4.0 s (250 B/s)\n");
  EXPECT_NE(terminal.Redraw(drives, 2).find("1.00 kB              Verified, 4.0 s, 250 B/s"), std::string::npos);
}

TEST(ProgressViews, TellTheTimeLeftOnceTheSpeedIsKnown) {
  PlainProgress plain;
  TerminalProgress terminal(120);
  std::vector<DriveStatus> drives = {Drive("/m/A/", DrivePhase::Copying, 0, 100'000)};
  EXPECT_EQ(plain.Update(drives, 0), "/m/A/ (A): copying 100.0 kB\n");
  // Draws the terminal view once at time 0, so both views have seen the drive before the sample at
  // time 1.
  terminal.Redraw(drives, 0);
  drives[0].bytesDone = 30'000;  // 30 kB in a second: 70 kB left, about 3 s
  EXPECT_EQ(plain.Update(drives, 1), "/m/A/ (A): 30%, 30.0 kB of 100.0 kB, 30.0 kB/s, about 5 s left\n");
  const std::string line = terminal.Redraw(drives, 1);
  EXPECT_NE(line.find("30.0 kB/s, about 5 s left"), std::string::npos) << line;
}
