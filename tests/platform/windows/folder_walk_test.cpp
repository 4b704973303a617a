// The folder walker and the file-system facts on Windows: wide names, backslash paths, stored
// attributes, the classic path limit and the drive-letter operand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "base/utilities.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"
#include "platform/windows/wide_text.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::TempDir;

// The expected lines fix the order: a folder's entry comes before its contents, and names compare
// by their UTF-8 bytes, so 'A' (0x41) sorts before 'b' (0x62), and 'b' sorts before the Cyrillic
// name, whose first byte is above 0x7F.
TEST(FolderWalkOnWindows, WalksWideNamesParentsFirstInNameOrder) {
  TempDir t;
  t.Write("b.txt", "bb");
  t.Write("Фото\\снимок.jpg", "jpg");
  t.Write("A\\日本語.txt", "x");
  std::vector<std::string> lines;
  EXPECT_TRUE(WalkFolderTree(t.path(), '\\', [&](WalkItem&& item) {
    // Each item becomes "rel size", or "rel: problem" when the walker reported a problem, so any
    // problem shows up as a mismatched line. A folder's rel ends in the separator and its size is
    // 0.
    lines.push_back(item.problem.empty() ? item.rel + " " + std::to_string(item.size) : item.rel + ": " + item.problem);
  }));
  EXPECT_EQ(lines, (std::vector<std::string>{"A\\ 0", "A\\日本語.txt 1", "b.txt 2", "Фото\\ 0", "Фото\\снимок.jpg 3"}));
}

TEST(FileSystemOnWindows, AttributesLimitsAndOperands) {
  TempDir t;
  const std::string file = t.Write("f.txt", "x");
  // The attributes are set through the Win32 call itself, so PathAttributes is checked against a
  // value it did not write.
  ASSERT_TRUE(SetFileAttributesW(win::WidePath(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(AttributesAreStored());
  EXPECT_EQ(PathAttributes(file), unsigned{kAttrHidden | kAttrArchive});
  SetAttributesQuietly(file, kAttrNormal);
  EXPECT_EQ(PathAttributes(file) & kAttrHidden, 0u);
  // A path that does not exist gives kNoAttributes, not an empty set of flags.
  EXPECT_EQ(PathAttributes(t / "missing"), kNoAttributes);
  EXPECT_EQ(NotAFileReason(file), "");
  EXPECT_TRUE(FileCanBeOpened(file));
  // A folder is refused even though it exists.
  EXPECT_FALSE(FileCanBeOpened(t.path()));

  // The classic limit counts characters, not the bytes of their UTF-8 spelling.
  EXPECT_FALSE(IsLongPath("C:\\" + std::string(255, 'a')));
  // "C:\\" plus 257 characters is 260 characters and counts as long. The previous line has 258
  // characters and does not.
  EXPECT_TRUE(IsLongPath("C:\\" + std::string(257, 'a')));
  std::string wide = "C:\\";
  // 3 + 200 = 203 characters, under the limit, though the text is 403 bytes.
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";  // 200 characters, 400 bytes
  EXPECT_FALSE(IsLongPath(wide));

  // A bare drive operand gains a backslash so that it names the drive's root. A longer path stays
  // as given.
  EXPECT_EQ(CommandLinePath("G:"), "G:\\");
  EXPECT_EQ(CommandLinePath("G:\\x"), "G:\\x");
  EXPECT_TRUE(IsDriveRoot("C:\\"));
  EXPECT_FALSE(IsDriveRoot(t.path()));
}
