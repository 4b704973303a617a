// The Windows copy routine: CopyFileExW into a temporary file beside the destination, then a
// rename over it; flushing a volume; opening things with the desktop's default application.
#include "platform/file_copy.h"

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/volume_flush.h"
#include "platform/windows/wide_text.h"

namespace pellaro {

namespace {

using win::SystemErrorText;
using win::WidePath;

// What the progress routine needs; lives on the copying thread's stack for one copy.
struct ProgressState {
  const CopyProgressFn* progress;
  std::uint64_t total;
  std::uint64_t lastReported;
  bool anyReport;
  bool cancelled;

  // Passes one report on, skipping repeats (the system reports 0 at the start of every stream
  // as well); false once the caller asked to stop.
  bool Report(std::uint64_t done) {
    if (cancelled) return false;
    if (anyReport && done == lastReported) return true;
    anyReport = true;
    lastReported = done;
    if (*progress && !(*progress)(done, total)) cancelled = true;
    return !cancelled;
  }
};

DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER totalFileSize, LARGE_INTEGER totalBytesTransferred,
                                   LARGE_INTEGER /*streamSize*/, LARGE_INTEGER /*streamBytesTransferred*/,
                                   DWORD /*streamNumber*/, DWORD /*callbackReason*/, HANDLE /*source*/,
                                   HANDLE /*destination*/, LPVOID data) {
  auto* state = static_cast<ProgressState*>(data);
  state->total = static_cast<std::uint64_t>(totalFileSize.QuadPart);
  // Cancel makes the system stop, delete the partly written file and fail the copy.
  return state->Report(static_cast<std::uint64_t>(totalBytesTransferred.QuadPart)) ? PROGRESS_CONTINUE
                                                                                  : PROGRESS_CANCEL;
}

// The folder part of a path, with its separator ("E:\\docs\\" for "E:\\docs\\a.txt").
std::wstring FolderOf(const std::wstring& path) {
  const auto pos = path.find_last_of(L"\\/");
  return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos + 1);
}

// A name in the destination folder that no other copy uses, spelled as on the other platforms so
// that a file left by a power cut is recognised; short, so that it still fits where the
// destination's own name only just does.
std::wstring TemporaryName(const std::wstring& folder) {
  static std::atomic<unsigned> counter{0};
  wchar_t name[48];
  swprintf(name, sizeof name / sizeof name[0], L".pellaro-%lx-%x.part", GetCurrentProcessId(), counter++);
  return folder + name;
}

void RemoveQuietly(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file refuses deletion
  DeleteFileW(path.c_str());
}

// Writes a file's data through to its device. Needs no right beyond writing the file. Returns
// the system's error code, ERROR_SUCCESS when flushed.
DWORD FlushFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = ERROR_SUCCESS;
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    if (!FlushFileBuffers(file)) error = GetLastError();
    CloseHandle(file);
  }
  if (readOnly) SetFileAttributesW(path.c_str(), attributes);
  return error;
}

// The same words as on the other platforms: what could not be done to which file, and why.
CopyOutcome Failure(const std::string& what, const std::string& reason) {
  CopyOutcome outcome;
  outcome.error = what + ": " + reason;
  return outcome;
}

// The kind of a failure to write a copy; a failure to read is the source's.
CopyFault WriteFault(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return CopyFault::DriveFull;
    case ERROR_WRITE_PROTECT:
      return CopyFault::DriveReadOnly;
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
      return CopyFault::DriveGone;
    default:
      return CopyFault::Other;
  }
}

CopyOutcome Failure(const std::string& what, DWORD code) {
  CopyOutcome outcome = Failure(what, SystemErrorText(code));
  outcome.fault = WriteFault(code);
  return outcome;
}

CopyOutcome FailureReading(const std::string& source, DWORD code) {
  CopyOutcome outcome = Failure("Cannot read " + source, SystemErrorText(code));
  outcome.fault = CopyFault::SourceUnreadable;
  return outcome;
}

// What tells whether a source changed while it was copied: its size and modification time.
struct SourceState {
  bool found = false;
  std::uint64_t size = 0;
  FILETIME modified{};
};

SourceState StateOf(const std::wstring& path) {
  SourceState state;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return state;
  state.found = true;
  state.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  state.modified = data.ftLastWriteTime;
  return state;
}

bool SameState(const SourceState& a, const SourceState& b) {
  return a.found && b.found && a.size == b.size && CompareFileTime(&a.modified, &b.modified) == 0;
}

CopyOutcome SourceChanged() {
  CopyOutcome outcome;
  outcome.error = kSourceChanged;
  outcome.fault = CopyFault::SourceChanged;
  return outcome;
}

CopyOutcome Cancelled() {
  CopyOutcome outcome;
  outcome.cancelled = true;
  outcome.error = "Cancelled";
  return outcome;
}

}  // namespace

CopyOutcome PlatformCopyFile(const std::string& source, const std::string& destination,
                             const CopyProgressFn& progress) {
  const std::wstring from = WidePath(source);
  const std::wstring to = WidePath(destination);
  if (from.empty()) return FailureReading(source, ERROR_INVALID_NAME);
  if (to.empty()) return Failure("Cannot write " + destination, ERROR_INVALID_NAME);

  // A source that is gone leaves the destination untouched.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      CopyOutcome missing = Failure("Cannot read " + source, "The source file does not exist.");
      missing.fault = CopyFault::SourceMissing;
      return missing;
    }
    return FailureReading(source, error);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CopyOutcome folder = Failure("Cannot copy " + source, "It is a folder, not a file.");
    folder.fault = CopyFault::NotAFile;
    return folder;
  }
  const DWORD existing = GetFileAttributesW(to.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    return Failure("Cannot write " + destination, "A folder of that name is in the way.");
  }
  const bool replacing = existing != INVALID_FILE_ATTRIBUTES;
  SourceState before;
  before.found = true;
  before.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  before.modified = info.ftLastWriteTime;

  ProgressState state{&progress,
                      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, 0, false,
                      false};
  if (!state.Report(0)) return Cancelled();

  // The data goes to a new file beside the destination; only a complete copy replaces it.
  const std::wstring folder = FolderOf(to);
  std::wstring temporary;
  BOOL copied = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = win::LongPathForm(TemporaryName(folder));  // its name can be longer than the destination's
    copied = CopyFileExW(from.c_str(), temporary.c_str(), CopyProgressRoutine, &state, nullptr,
                         COPY_FILE_FAIL_IF_EXISTS);
    error = copied ? ERROR_SUCCESS : GetLastError();
    if (copied || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) break;
  }
  const bool nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  if (!copied) {
    if (!nameTaken) RemoveQuietly(temporary);  // some failures leave a partly written file behind
    if (state.cancelled || error == ERROR_REQUEST_ABORTED) return Cancelled();
    // A source cut short or rewritten under the copy can make the system's copy fail too.
    if (!SameState(before, StateOf(from))) return SourceChanged();
    // The source was readable a moment ago, so the cause lies with the destination.
    return Failure("Cannot write " + destination, error);
  }
  // Also reports the end when the system's routine skipped the chunk reports; a stop asked for
  // before this last report still counts.
  if (!state.Report(state.total)) {
    RemoveQuietly(temporary);
    return Cancelled();
  }
  // A source still being written (or cut short) gives a copy that matches no state of it: its
  // size and time must be those of the start, and the copy as long as the source was.
  const SourceState copy = StateOf(temporary);
  if (!SameState(before, StateOf(from)) || !copy.found || copy.size != before.size) {
    RemoveQuietly(temporary);
    return SourceChanged();
  }

  // The name is given only to data that is on the device, a new file's as much as a replacement's:
  // the whole volume cannot be flushed without an administrator's rights.
  error = FlushFile(temporary);
  if (error != ERROR_SUCCESS) {
    RemoveQuietly(temporary);
    return Failure("Cannot write " + destination, error);
  }
  // A read-only file would refuse to be replaced; the new copy takes its place either way.
  if (replacing && (existing & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(to.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    if (replacing && (existing & FILE_ATTRIBUTE_READONLY)) SetFileAttributesW(to.c_str(), existing);
    RemoveQuietly(temporary);
    return Failure("Cannot write " + destination, error);
  }
  CopyOutcome outcome;
  outcome.ok = true;
  return outcome;
}

bool PlatformSyncFilesystem(const std::string& path) {
  const std::wstring widePath = WidePath(path);
  if (widePath.empty()) return false;
  std::wstring root(widePath.size() + MAX_PATH + 1, L'\0');
  if (!GetVolumePathNameW(widePath.c_str(), root.data(), static_cast<DWORD>(root.size()))) return false;
  root.resize(wcslen(root.c_str()));
  // The drive letter, also of a root in the long-path form ("\\?\E:\").
  const std::wstring plainRoot = root.rfind(L"\\\\?\\", 0) == 0 ? root.substr(4) : root;
  DWORD openError = ERROR_INVALID_FUNCTION;  // a root without a letter has no volume of its own
  DWORD flushError = ERROR_SUCCESS;
  if (plainRoot.size() >= 2 && plainRoot[1] == L':') {
    const std::wstring device{L'\\', L'\\', L'.', L'\\', plainRoot[0], L':'};
    const HANDLE volume = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) {
      openError = GetLastError();
    } else {
      openError = ERROR_SUCCESS;
      if (!FlushFileBuffers(volume)) flushError = GetLastError();
      CloseHandle(volume);
    }
  }
  return win::VolumeFlushVerdict(openError, flushError, GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES);
}

bool PlatformOpenExternal(const std::string& target) {
  const std::wstring wide = win::Widen(target);
  if (wide.empty()) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // smaller values are error codes
}

FileStamp PlatformFileStamp(const std::string& path, bool /*followLinks*/) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp.found = true;
  stamp.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // 100 ns ticks since 1601.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  stamp.modified = static_cast<std::int64_t>(ticks) * 100;
  return stamp;
}

}  // namespace pellaro
