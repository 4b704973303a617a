// Scrambling of the recorded sample list, and the list itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sources/sample_files.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::TempDir;

TEST(SampleFiles, ScrambleFollowsTheKeyArithmetic) {
  // 'A' (65) + 'p' (112) = 177; 'B' (66) + 'i' (105) = 171.
  EXPECT_EQ(ScrambleText("AB", kSampleKey), "\xB1\xAB");
  // 144 + 'p' (112) is exactly 256: less 255 gives 1, and back.
  EXPECT_EQ(ScrambleText("\x90", kSampleKey), "\x01");
  EXPECT_EQ(UnscrambleText("\x01", kSampleKey), "\x90");
  // 255 + 'p' = 367 gives 112; unscrambled 112 - 112 = 0, plus 255.
  EXPECT_EQ(ScrambleText("\xFF", kSampleKey), "p");
  EXPECT_EQ(UnscrambleText("p", kSampleKey), "\xFF");
  // The key repeats from its first character: the 9th character uses 'p' again.
  EXPECT_EQ(ScrambleText("AAAAAAAAA", kSampleKey).back(), ScrambleText("A", kSampleKey)[0]);
}

TEST(SampleFiles, EveryCodeFromOneTo255RoundTrips) {
  std::string all;
  for (int c = 1; c <= 255; ++c) all += static_cast<char>(c);
  for (const std::string& text : {all, std::string("/opt/pellaro/Samples/caf\xC3\xA9 \xE2\x82\xAC.txt|/x/y")}) {
    const std::string scrambled = ScrambleText(text, kSampleKey);
    ASSERT_EQ(scrambled.size(), text.size());
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    EXPECT_EQ(UnscrambleText(scrambled, kSampleKey), text);
  }
}

TEST(SampleFiles, RecordsTheFilesDirectlyInTheSampleFolder) {
  TempDir t;
  t.Write("prog/Samples/b.png", "x");
  t.Write("prog/Samples/a.txt", "x");
  t.Write("prog/Samples/sub/not-me.txt", "x");
  const std::string prog = t / "prog";
  const std::string a = t / "prog/Samples/a.txt";
  const std::string b = t / "prog/Samples/b.png";
  EXPECT_EQ(RecordedSampleList(prog), a + "|" + b);
  EXPECT_EQ(RecordedSampleList(t / "elsewhere"), "");
  EXPECT_EQ(SampleEntries(RecordedSampleList(prog)), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(SampleEntries("").empty());
}
