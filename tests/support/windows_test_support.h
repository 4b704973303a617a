// What the Windows platform tests share: knowing Wine, the drives the Wine harness maps, and file
// helpers that go through the wide calls.
#pragma once

#include <cstdint>
#include <string>

namespace pellaro::test {

// True inside Wine, whose answers differ from Windows for some device calls.
bool RunningUnderWine();

// True when tools/test_windows.sh has mapped its drives (it sets PELLARO_WINE_DRIVES=1):
//   A: removable    B: removable    D: fixed, label "DATA"
//   E: removable, label "PELLARO E"  F: removable, label "Ünïcode Stick ✓"
//   G: optical      N: network      R: removable whose folder is missing (not ready)
bool WineDrivesMapped();

// The folder behind a drive letter of the harness, as Wine's Z: drive (the root folder) reaches
// it ("Z:\\...\\wine-drives\\r"): making or removing R:'s folder puts its medium in or takes it out.
// Empty without the harness (it sets PELLARO_WINE_DRIVES_FOLDER).
std::string WineDriveFolder(char letter);

// Whole files by UTF-8 name, through CreateFileW. ReadAll gives "<missing>" for no file.
void WriteAll(const std::string& path, const std::string& content);
std::string ReadAll(const std::string& path);
bool Exists(const std::string& path);
std::uint64_t LastWriteTime(const std::string& path);  // 0 when unreadable
unsigned long Attributes(const std::string& path);

// The names in a folder ("*" matched), without "." and "..".
std::string ListFolder(const std::string& folder);

// A folder of its own on the given drive root ("E:\\"), removed with everything in it at the end.
class FolderOnDrive {
 public:
  explicit FolderOnDrive(const std::string& root);
  ~FolderOnDrive();
  FolderOnDrive(const FolderOnDrive&) = delete;
  FolderOnDrive& operator=(const FolderOnDrive&) = delete;
  const std::string& path() const { return path_; }  // with its trailing backslash

 private:
  std::string path_;
};

}  // namespace pellaro::test
