// File-system facts and small file operations on Windows, through the wide calls.
#include "platform/file_system.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <windows.h>

#include "base/path_text.h"
#include "base/utilities.h"
#include "platform/windows/wide_text.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// Characters, not bytes: the classic limit counts characters.
std::size_t CharCount(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string WithoutTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

}  // namespace

unsigned PathAttributes(const std::string& path) {
  if (path.empty()) return kNoAttributes;
  const DWORD a = GetFileAttributesW(win::Widen(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kNoAttributes : static_cast<unsigned>(a);
}

bool AttributesAreStored() { return true; }

void SetAttributesQuietly(const std::string& path, unsigned attributes) {
  const std::wstring wide = win::Widen(path);
  if (wide.empty()) return;
  SetFileAttributesW(wide.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

bool IsDriveRoot(const std::string& folder) {
  const std::string p = WithoutTrailingSeparators(folder);
  return p.size() == 2 && p[1] == ':';
}

bool IsDirectory(const std::string& path) { return IsFolder(path); }

bool FileCanBeOpened(const std::string& path) {
  if (path.empty()) return false;
  const HANDLE h = CreateFileW(win::Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool IsLongPath(const std::string& path) { return CharCount(path) >= MAX_PATH; }

std::string NotAFileReason(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(PathOf(path), ec);
  if (ec || !fs::exists(st) || fs::is_regular_file(st) || fs::is_directory(st)) return {};
  return kNotARegularFile;
}

std::string CommandLinePath(const std::string& operand) {
  // "G:" alone means the current folder of drive G; on the command line it means the drive.
  if (operand.size() == 2 && operand[1] == ':') return operand + "\\";
  return operand;
}

std::string WriteFileReplacing(const std::string& path, const std::string& contents) {
  const fs::path target = PathOf(path);
  fs::path temp = target;
  temp += u8".pellaro-part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return "Cannot create a file next to " + path;
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return "Cannot write " + path + ": the disk may be full";
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return "Cannot replace " + path + ": " + ec.message();
  }
  return {};
}

}  // namespace pellaro
