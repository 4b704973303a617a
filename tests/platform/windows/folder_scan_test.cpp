// The source list's folder scan on Windows: wide names, Windows attributes, backslash rows, and
// the name test that now only catches paths that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "engine/sources/folder_scan.h"
#include "platform/windows/wide_text.h"
#include "support/temp_dir.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::test;

namespace {

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(win::WidePath(path).c_str(), attributes)) << path;
}

}  // namespace

// Names outside any single-byte code page used to fail the name test and be refused; through the
// wide calls they are ordinary names.
TEST(HasBadFileName, OnlyPathsThatCannotBeReadAreBad) {
  TempDir t;
  for (const char* name : {"Ünïcödé ÿ.txt", "日本語の名前.txt", "emoji \xF0\x9F\x8E\x89.txt", "Ελληνικά.txt"}) {
    const std::string file = t.Write(name, "x");
    EXPECT_FALSE(HasBadFileName(file)) << name;
    EXPECT_TRUE(FileCanBeOpened(file)) << name;
  }
  EXPECT_FALSE(HasBadFileName(t.path()));
  EXPECT_TRUE(HasBadFileName(t / "missing.txt"));
  EXPECT_TRUE(HasBadFileName(""));
  EXPECT_TRUE(HasBadFileName("\xFF\xFE.txt"));  // not UTF-8: names nothing
}

TEST(FolderScanOnWindows, ListsWideNamesLevelByLevelAndLeavesOutWhatWindowsHides) {
  TempDir t;
  t.Write("top.txt", "x");
  t.Write("Фото\\снимок.jpg", "x");
  t.Write("Фото\\深い\\写真 \xF0\x9F\x8E\x89.jpg", "x");
  t.Write("B\\~$lock.docx", "x");
  t.Write("B\\hidden.txt", "x");
  t.Write("B\\hidden read-only.txt", "x");
  t.Write("System Volume Information\\tracking.log", "x");
  SetAttributes(t / "B\\hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);  // 34: left out
  SetAttributes(t / "B\\hidden read-only.txt",
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);  // 35: kept
  SetAttributes(t / "System Volume Information", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);  // 22: left out

  ScanContext context;
  std::vector<std::string> rows;
  AddFolderTreeToList(rows, t.path() + "\\", "*.*", context);
  EXPECT_TRUE(context.failures.empty());
  EXPECT_EQ(rows, (std::vector<std::string>{t / "top.txt", t / "B\\hidden read-only.txt", t / "Фото\\снимок.jpg",
                                            t / "Фото\\深い\\写真 \xF0\x9F\x8E\x89.jpg"}));
  for (const auto& row : rows) EXPECT_FALSE(HasBadFileName(row)) << row;
  SetAttributes(t / "B\\hidden read-only.txt", FILE_ATTRIBUTE_NORMAL);
}
