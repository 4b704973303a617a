// The long-path spelling that every file call of the Windows platform layer goes through. Wine
// accepts plain paths of any length, so this table is what keeps paths past the classic limit
// working on Windows.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "platform/windows/wide_text.h"

using pellaro::win::LongPathForm;
using pellaro::win::WidePath;

namespace {

// A path of exactly `size` characters below `start`, made of 9-character folder names.
std::wstring PathOfSize(std::wstring start, std::size_t size) {
  while (start.size() + 10 <= size) start += L"\\folder-xy";
  if (start.size() < size) start += L"\\" + std::wstring(size - start.size() - 1, L'z');
  return start;
}

std::wstring Slashed(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH * 4] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  std::wstring folder(buffer, n);
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

TEST(LongPathForm, PrefixesOnlyPathsPastTheClassicLimitAndCleansThemFirst) {
  // CreateDirectoryW stops 12 characters short of MAX_PATH: from 248 characters on, a path needs the prefix.
  const std::wstring justShort = PathOfSize(L"C:\\data", 247);
  const std::wstring justLong = PathOfSize(L"C:\\data", 248);
  const std::wstring deep = PathOfSize(L"C:\\data", 300);
  const std::wstring server = PathOfSize(L"\\\\server\\share", 300);
  const std::wstring relative = PathOfSize(L"sub", 300);

  struct Case {
    const char* name;
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {"short path unchanged", L"C:\\Docs\\a.txt", L"C:\\Docs\\a.txt"},
      {"short drive root unchanged", L"E:\\", L"E:\\"},
      {"short network path unchanged", L"\\\\server\\share\\a.txt", L"\\\\server\\share\\a.txt"},
      {"short path: / becomes \\", L"E:/Docs/sub/a.txt", L"E:\\Docs\\sub\\a.txt"},
      {"one under the limit unchanged", justShort, justShort},
      {"at the limit prefixed", justLong, L"\\\\?\\" + justLong},
      {"long path prefixed", deep, L"\\\\?\\" + deep},
      {"long path: / becomes \\", Slashed(deep), L"\\\\?\\" + deep},
      {"long path: .. resolved", L"C:\\data\\skipped\\..\\" + deep.substr(8), L"\\\\?\\" + deep},
      {"long path: . dropped", L"C:\\data\\.\\" + deep.substr(8), L"\\\\?\\" + deep},
      {"long path: doubled separators collapse", L"C:\\data\\\\" + deep.substr(8), L"\\\\?\\" + deep},
      {"long network path in UNC form", server, L"\\\\?\\UNC\\" + server.substr(2)},
      {"long network path with /", Slashed(server), L"\\\\?\\UNC\\" + server.substr(2)},
      {"long relative path made absolute", relative, L"\\\\?\\" + CurrentFolder() + L"\\" + relative},
      {"already prefixed unchanged", L"\\\\?\\" + deep, L"\\\\?\\" + deep},
      {"device path unchanged", L"\\\\.\\E:", L"\\\\.\\E:"},
      {"empty stays empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LongPathForm(c.path) == c.expected) << pellaro::win::Narrow(LongPathForm(c.path));
  }
}

TEST(WidePath, GivesTheLongPathFormOfUtf8Text) {
  const std::string deep = "E:\\Ünïcode" + std::string(260, 'x') + "\\a.txt";
  EXPECT_TRUE(WidePath(deep) == L"\\\\?\\" + pellaro::win::Widen(deep));
  EXPECT_TRUE(WidePath("E:/Ünïcode/a.txt") == L"E:\\Ünïcode\\a.txt");
  EXPECT_TRUE(WidePath("E:\\bad \xFF name").empty()) << "text that is not UTF-8 names no file";
}
