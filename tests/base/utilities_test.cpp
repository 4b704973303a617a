// The shared path and file utilities.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/utilities.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::TempDir;

namespace {

// Cases written in Windows form; each runs with '\' and, with the separator swapped, with '/'.
struct FixCase {
  const char* in;
  const char* windows;  // expected with '\'
  const char* posix;    // expected with '/' (a leading run becomes one)
};

std::string Swap(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

TEST(FixDoubleBackslashes, CollapsesPairsAndKeepsTheNetworkPrefix) {
  const FixCase cases[] = {
      {"", "", ""},
      {"C:\\Docs\\report.pdf", "C:\\Docs\\report.pdf", "C:\\Docs\\report.pdf"},
      {"G:\\\\1.txt", "G:\\1.txt", "G:\\1.txt"},
      {"a\\\\\\b", "a\\\\b", "a\\\\b"},          // three become two
      {"a\\\\\\\\b", "a\\\\b", "a\\\\b"},        // four become two
      {"\\\\server\\share", "\\\\server\\share", "\\server\\share"},
      {"\\\\\\server\\\\share", "\\\\server\\share", "\\server\\share"},
      {"\\server", "\\\\server", "\\server"},    // one leading becomes two on Windows
      {"\\\\\\\\", "\\\\", "\\"},                // only separators
      {"C:\\a\\\\|agksdfjmySEPERATZZZ|G:\\\\\\x", "C:\\a\\|agksdfjmySEPERATZZZ|G:\\\\x",
       "C:\\a\\|agksdfjmySEPERATZZZ|G:\\\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixDoubleBackslashes(c.in, '\\'), c.windows) << c.in;
    EXPECT_EQ(FixDoubleBackslashes(Swap(c.in), '/'), Swap(c.posix)) << Swap(c.in);
  }
}

TEST(FileNameOf, TakesTheTextAfterTheLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\test\\text\\testing\\1.txt", "1.txt"},
      {"report.pdf", "report.pdf"},
      {"C:\\data\\photos\\", ""},
      {"E:\\", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(FileNameOf(in, '\\'), out) << in;
    EXPECT_EQ(FileNameOf(Swap(in), '/'), out) << in;
  }
}

TEST(ShortAppTitle, DropsTheLastWordThenShortensToForty) {
  EXPECT_EQ(ShortAppTitle("Pellaro Software"), "Pellaro");
  EXPECT_EQ(ShortAppTitle("Short Name Here"), "Short Name");  // 40 or fewer still loses a word
  EXPECT_EQ(ShortAppTitle("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa"),
            "Alpha Beta Gamma Delta Epsilon Zeta Eta");
  EXPECT_EQ(ShortAppTitle("Single"), "");
}

TEST(ListContainsText, MatchesWholeTextCaseSensitively) {
  const std::vector<std::string> items{"C:\\a.txt", "C:\\B.txt"};
  EXPECT_TRUE(ListContainsText(items, "C:\\B.txt"));
  EXPECT_FALSE(ListContainsText(items, "C:\\b.txt"));
  EXPECT_FALSE(ListContainsText(items, "C:\\a"));
  EXPECT_FALSE(ListContainsText({}, ""));
}
