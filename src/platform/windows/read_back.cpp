// Windows: the choices of a copy that this platform's routine does not stage or hash, hashing a
// source, reading a copy back past the system's cache, and a volume's identity.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/content_hash.h"
#include "platform/file_copy.h"
#include "platform/windows/wide_text.h"

namespace pellaro {

namespace {

using win::SystemErrorText;
using win::WidePath;

constexpr DWORD kChunk = DWORD{1} << 20;  // a multiple of every sector size

HashOutcome Failure(const std::string& path, DWORD error) {
  return HashOutcome{false, {}, "Cannot read " + path + ": " + SystemErrorText(error)};
}

HashOutcome HashHandle(HANDLE file, const std::string& path) {
  // Unbuffered reads need a buffer aligned to the sector: a page-aligned allocation is.
  void* buffer = VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!buffer) return Failure(path, GetLastError());
  ContentHasher hasher;
  HashOutcome outcome{true, {}, {}};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, kChunk, &got, nullptr)) {
      outcome = Failure(path, GetLastError());
      break;
    }
    if (got == 0) break;
    hasher.Update(buffer, got);
  }
  VirtualFree(buffer, 0, MEM_RELEASE);
  if (outcome.ok) outcome.hash = hasher.Final();
  return outcome;
}

HashOutcome HashPath(const std::string& path, DWORD flags) {
  const std::wstring wide = WidePath(path);
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure(path, GetLastError());
  HashOutcome outcome = HashHandle(file, path);
  CloseHandle(file);
  return outcome;
}

}  // namespace

CopyOutcome PlatformCopyFileWith(const std::string& source, const std::string& destination,
                                 const CopyProgressFn& progress, CopyMode mode) {
  // The system's copy neither stages (each file is flushed before its rename) nor shows its
  // bytes: for a verified run the source is read once more for its hash. A source changed in
  // between shows as a copy that differs, which fails the drive: never a false success.
  CopyOutcome outcome = PlatformCopyFile(source, destination, progress);
  if (outcome.ok && mode.hash) {
    const HashOutcome hash = PlatformHashFile(source);
    if (!hash.ok) return CopyOutcome{false, false, hash.error};
    outcome.hashed = true;
    outcome.hash = hash.hash;
  }
  return outcome;
}

std::string PlatformPublishFile(const std::string& staged, const std::string& destination) {
  const std::wstring from = WidePath(staged);
  const std::wstring to = WidePath(destination);
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD error = GetLastError();
  DeleteFileW(from.c_str());
  return "Cannot write " + destination + ": " + SystemErrorText(error);
}

void PlatformDiscardFile(const std::string& staged) { DeleteFileW(WidePath(staged).c_str()); }

HashOutcome PlatformHashFile(const std::string& path) { return HashPath(path, FILE_FLAG_SEQUENTIAL_SCAN); }

HashOutcome PlatformReadBackHash(const std::string& path) {
  // Unbuffered: every byte comes from the device, none from the system's cache.
  return HashPath(path, FILE_FLAG_NO_BUFFERING);
}

std::string PlatformVolumeIdentity(const std::string& root) {
  const std::wstring wide = WidePath(root);
  const HANDLE folder = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(folder, &info) != FALSE;
  CloseHandle(folder);
  if (!ok) return {};
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

FilesystemFacts PlatformFilesystemFacts(const std::string& root) {
  FilesystemFacts facts;
  const std::wstring wide = WidePath(root);
  wchar_t volume[MAX_PATH + 1] = {};
  if (wide.empty() || !GetVolumePathNameW(wide.c_str(), volume, MAX_PATH + 1)) return facts;
  wchar_t type[MAX_PATH + 1] = {};
  if (GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH + 1)) {
    facts.type = win::Narrow(type);
  }
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) {
    facts.freeKnown = true;
    facts.freeBytes = available.QuadPart;
  }
  return facts;
}

}  // namespace pellaro
