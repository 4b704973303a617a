// Wine detection, the harness's drives, and wide-call file helpers for the Windows tests.
#include "support/windows_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace pellaro::test {

using win::WidePath;

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Only Wine's ntdll exports wine_get_version, so its presence marks a Wine process.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool WineDrivesMapped() {
  // Only the exact value "1" counts; any other value or none means no harness.
  const char* mapped = std::getenv("PELLARO_WINE_DRIVES");
  return mapped && std::string(mapped) == "1";
}

std::string WineDriveFolder(char letter) {
  const char* folder = std::getenv("PELLARO_WINE_DRIVES_FOLDER");
  if (!folder || folder[0] != '/') return {};
  // The folder must be an absolute POSIX path. `letter | 0x20` lowercases an ASCII letter: folder
  // "/tmp/wd" and 'R' give "Z:\tmp\wd\r" after the slashes are turned.
  std::string path = std::string("Z:") + folder + "/" + static_cast<char>(letter | 0x20);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void WriteAll(const std::string& path, const std::string& content) {
  // CREATE_ALWAYS makes the file or truncates an existing one; no sharing is allowed while it is
  // written.
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
  DWORD written = 0;
  // A short write counts as failure; the handle is closed before the exception so it never leaks.
  const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                  written == content.size();
  CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

std::string ReadAll(const std::string& path) {
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened reads as "<missing>", so tests can compare contents without
  // checking existence first.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

// GetFileAttributesW gives INVALID_FILE_ATTRIBUTES for a missing or unreachable path.
bool Exists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

unsigned long Attributes(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

std::uint64_t LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &info)) return 0;
  // The two 32-bit halves of the FILETIME are joined into one 64-bit count; 0 is returned when the
  // attributes cannot be read.
  return (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
         info.ftLastWriteTime.dwLowDateTime;
}

std::string ListFolder(const std::string& folder) {
  // A std::set sorts the names, so the list is stable and compares as one text, e.g.
  // "a.txt|b.txt"; a missing or empty folder gives an empty text.
  std::set<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((WidePath(folder) + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.insert(win::Narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : "|") + name;
  return list;
}

FolderOnDrive::FolderOnDrive(const std::string& root) {
  // The process id and tick count make the name unlikely to collide; `root` must end with a
  // separator, and the path ends with a backslash.
  path_ = root + "pellaro-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(GetTickCount64()) + "\\";
  CreateDirectoryW(WidePath(path_).c_str(), nullptr);
}

FolderOnDrive::~FolderOnDrive() {
  // Attributes such as read-only are cleared on every entry first, so remove_all can delete them;
  // errors go to `ec` and are ignored.
  std::error_code ec;
  const std::filesystem::path folder(WidePath(path_));
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(folder, ec);
}

}  // namespace pellaro::test
