// Text list files: the line rules, the byte-order mark, the encodings and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_trap.h"
#include "engine/sources/list_file.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::TempDir;

using Rows = std::vector<std::string>;

TEST(ListFile, LineEndsAndEmptyLines) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"C:\\a.txt\r\n\r\nC:\\b.txt\r\n", {"C:\\a.txt", "", "C:\\b.txt"}},
      {"C:\\a.txt\n\nC:\\b.txt\n", {"C:\\a.txt", "", "C:\\b.txt", ""}},  // LF alone: one more, empty, row
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r", {"a"}},
      {"a", {"a"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\r\n\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"  spaced  \r\n\"quoted\"\r\n", {"  spaced  ", "\"quoted\""}},
      {std::string("nul\0inside\r\n", 12), {std::string("nul\0inside", 10)}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitListFileLines(c.text), c.rows) << c.text;
}

TEST(ListFile, DropsTheByteOrderMarkAndFallsBackToWindows1252) {
  EXPECT_EQ(DecodeListFileText("\xEF\xBB\xBF" "C:\\a.txt"), "C:\\a.txt");
  EXPECT_EQ(DecodeListFileText("D:\\caf\xC3\xA9.doc"), "D:\\caf\xC3\xA9.doc");
  EXPECT_EQ(DecodeListFileText("D:\\caf\xE9 \x80.doc"), "D:\\caf\xC3\xA9 \xE2\x82\xAC.doc");
  EXPECT_EQ(DecodeListFileText("\xEF\xBB\xBF" "caf\xE9"), "caf\xC3\xA9");
  // A mark anywhere else is text.
  EXPECT_EQ(DecodeListFileText("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
}

TEST(ListFile, ReadsFilesAndReportsWhyOneCannotBeRead) {
  TempDir t;
  const std::string file = t.Write("list.txt", "\xEF\xBB\xBF/home/a.txt\r\n/home/b.txt\r\n");
  Rows rows = {"kept"};
  LoadListFromTextFile(rows, file);
  EXPECT_EQ(rows, (Rows{"kept", "/home/a.txt", "/home/b.txt"}));
  EXPECT_THROW(LoadListFromTextFile(rows, t / "missing.txt"), AppError);
  EXPECT_THROW(LoadListFromTextFile(rows, t.path()), AppError);
  EXPECT_EQ(rows.size(), 3u);
}

// What `ls > list.txt`, `find` and every editor write: LF line ends and a final newline. No row
// is added that names no file.
TEST(ListFile, EmptyAndBlankLinesAddNoRows) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"/home/a.txt\n/home/b.txt\n", {"/home/a.txt", "/home/b.txt"}},
      {"/home/a.txt\n\n\n/home/b.txt", {"/home/a.txt", "/home/b.txt"}},
      {"C:\\a.txt\r\n\r\n  \r\n\t\r\nC:\\b.txt\r\n", {"C:\\a.txt", "C:\\b.txt"}},
      {"\n", {}},
      {" \t \n", {}},
      {"  spaced name.txt  \n", {"  spaced name.txt  "}},  // a row with text stays as written
  };
  TempDir t;
  for (const Case& c : cases) {
    Rows rows = {"kept"};
    LoadListFromTextFile(rows, t.Write("list.txt", c.text));
    Rows expected = {"kept"};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(rows, expected) << c.text;
  }
}

TEST(ListFile, BinaryAndHugeInputStayWhole) {
  TempDir t;
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  Rows rows;
  LoadListFromTextFile(rows, t.Write("binary.bin", binary));
  size_t total = 0;
  for (const std::string& r : rows) total += r.size();
  EXPECT_GT(rows.size(), 1u);
  EXPECT_GE(total, binary.size() - 2 * rows.size());  // only line ends are dropped (as bytes or more, decoded)

  const std::string longLine(6 * 1024 * 1024, 'x');
  Rows one;
  LoadListFromTextFile(one, t.Write("long.txt", longLine));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size(), longLine.size());
}
