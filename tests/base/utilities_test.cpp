// The shared path and file utilities.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/utilities.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::ReadFile;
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

TEST(FileTests, AnswerWithoutFailing) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(std::string("bad\0name", 8)));
  EXPECT_TRUE(IsFolder(dir.path()));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_FALSE(IsFolder(dir / "missing"));
  EXPECT_FALSE(IsFolder(""));
}

TEST(QuietFileOperations, DeleteAndAttributesIgnoreFailures) {
  TempDir dir;
  const std::string file = dir.Write("ro.txt", "x");
  SetAttributesQuietly(file, kAttrReadOnly);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  SetAttributesQuietly(file, kAttrNormal);
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  DeleteFileQuietly(file);
  EXPECT_FALSE(FileExists(file));
  DeleteFileQuietly(file);                       // already gone: no failure
  SetAttributesQuietly(dir / "missing", 0);      // no failure
  DeleteFileQuietly(dir.path());                 // a folder is not deleted
  EXPECT_TRUE(IsFolder(dir.path()));
}

TEST(CopyFolderTree, CopiesContentsReplacingFilesAndNeverFollowsLinks) {
  TempDir dir;
  dir.Write("src/top.txt", "new top");
  dir.Write("src/sub/deep/inner.txt", "inner");
  dir.Write("dst/top.txt", "old top");
  dir.Write("dst/keep.txt", "kept");
  // A link back to its own parent would loop forever if followed. Windows makes links only with
  // a privilege, and Wine not at all: the rest is checked all the same.
  std::error_code linkError;
  fs::create_directory_symlink(dir / "src", dir / "src/sub/loop", linkError);

  EXPECT_TRUE(CopyFolderTree(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadFile(dir / "dst/top.txt"), "new top");
  EXPECT_EQ(ReadFile(dir / "dst/keep.txt"), "kept");
  EXPECT_EQ(ReadFile(dir / "dst/sub/deep/inner.txt"), "inner");
  if (!linkError) {
    EXPECT_TRUE(fs::is_symlink(dir / "dst/sub/loop"));
  }

  EXPECT_TRUE(CopyFolderTree(dir / "src", dir / "new/nested"));  // destination created
  EXPECT_EQ(ReadFile(dir / "new/nested/top.txt"), "new top");
  EXPECT_FALSE(CopyFolderTree(dir / "missing", dir / "dst2"));
  EXPECT_FALSE(fs::exists(dir / "dst2"));
}
