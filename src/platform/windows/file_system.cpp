// File-system facts and small file operations on Windows, through the wide calls.
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <windows.h>

#include "base/path_text.h"
#include "base/utilities.h"
#include "platform/windows/wide_text.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

using win::WidePath;

// Characters, not bytes: the classic limit counts characters.
std::size_t CharCount(const std::string& utf8) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each character counts
  // once: "aé" is three bytes 61 C3 A9, and only 61 and C3 count, giving 2.
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Keeps at least one character, so "\" stays "\", while "E:\\" and "E:/" both become "E:".
std::string WithoutTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

DWORD AttributesOf(const std::string& path) {
  // An embedded NUL would cut the name short at the system call, and an empty path names nothing,
  // so both read as missing.
  if (path.empty() || path.find('\0') != std::string::npos) return INVALID_FILE_ATTRIBUTES;
  const std::wstring wide = WidePath(path);
  // An empty wide result means the conversion failed, which is also treated as missing.
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

// Creates the folder, and its missing parents first, from the nearest one that exists.
DWORD CreateFolderAndParents(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  // Only a missing parent is worth climbing for; any other error, such as access denied or already
  // exists, goes back as it is.
  if (error != ERROR_PATH_NOT_FOUND) return error;
  const std::size_t cut = folder.find_last_of(L'\\');
  // Stops at the top: no separator, a leading one, a doubled one as in "\\server", or one after
  // "?" as in "\\?\", so a root or a prefix is never created.
  if (cut == std::wstring::npos || cut == 0 || folder[cut - 1] == L'\\' || folder[cut - 1] == L'?') return error;
  const DWORD parent = CreateFolderAndParents(folder.substr(0, cut));
  // A parent that already exists, for example one made by another process in between, counts as in
  // place.
  if (parent != ERROR_SUCCESS && parent != ERROR_ALREADY_EXISTS) return parent;
  // Tries the folder itself again now that its parents are there.
  return CreateDirectoryW(folder.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

bool FileExists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolders(const std::string& path, std::string& why) {
  std::wstring folder = WidePath(path);
  if (folder.empty()) {
    why = win::SystemErrorText(ERROR_INVALID_NAME);
    return false;
  }
  // A drive root keeps its separator: "E:" alone names the current folder of drive E.
  while (folder.size() > 1 && folder.back() == L'\\' && folder[folder.size() - 2] != L':') folder.pop_back();
  const DWORD error = CreateFolderAndParents(folder);
  // Success is judged by a folder standing there afterwards, not by the error, so a folder that
  // already existed still succeeds.
  if (IsFolder(path)) return true;
  // "Already exists" with no folder standing means a file holds the name.
  why = error == ERROR_ALREADY_EXISTS ? "A file of that name is in the way." : win::SystemErrorText(error);
  return false;
}

unsigned PathAttributes(const std::string& path) {
  const DWORD a = AttributesOf(path);
  // INVALID_FILE_ATTRIBUTES has every bit set and would read as every attribute, so a missing path
  // maps to kNoAttributes instead.
  return a == INVALID_FILE_ATTRIBUTES ? kNoAttributes : static_cast<unsigned>(a);
}

bool AttributesAreStored() { return true; }

void SetAttributesQuietly(const std::string& path, unsigned attributes) {
  if (AttributesOf(path) == INVALID_FILE_ATTRIBUTES) return;
  // An attribute value of 0 is sent as FILE_ATTRIBUTE_NORMAL, the value that stands alone for none
  // of the others; any failure is ignored.
  SetFileAttributesW(WidePath(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

bool IsDriveRoot(const std::string& folder) {
  const std::string p = WithoutTrailingSeparators(folder);
  // "E:", "E:\" and "E:/" give true; "E:\x" and "E" give false.
  return p.size() == 2 && p[1] == ':';
}

bool IsDirectory(const std::string& path) { return IsFolder(path); }

bool FileCanBeOpened(const std::string& path) {
  if (path.empty()) return false;
  // Asks for no access rights, only whether the system will open the file; the share flags let
  // this succeed while others have it open.
  const HANDLE h = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// A path of 260 characters counts as long and one of 259 does not, since MAX_PATH also holds the
// terminating NUL.
bool IsLongPath(const std::string& path) { return CharCount(path) >= MAX_PATH; }

std::string NotAFileReason(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(PathOf(path), ec);
  // A failed lookup or a missing path gives no reason at all; only something that exists and is
  // neither a file nor a folder gets one.
  if (ec || !fs::exists(st) || fs::is_regular_file(st) || fs::is_directory(st)) return {};
  return kNotARegularFile;
}

std::string CommandLinePath(const std::string& operand) {
  // "G:" alone means the current folder of drive G; on the command line it means the drive.
  if (operand.size() == 2 && operand[1] == ':') return operand + "\\";
  return operand;
}

std::string WriteFileReplacing(const std::string& path, const std::string& contents) {
  const std::wstring target = WidePath(path);
  if (target.empty()) return "Cannot write " + path + ": " + win::SystemErrorText(ERROR_INVALID_NAME);
  // The text is written beside the target and then renamed over it, so the target holds either the
  // old contents or the whole new ones.
  const std::wstring temporary = WidePath(path + ".pellaro-part");
  // CREATE_ALWAYS empties a part file left over from an earlier attempt; share mode 0 keeps others
  // out while it is written.
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const std::size_t cut = path.find_last_of("\\/");
    // A bare name with no separator is written into the current folder, named "." in the message.
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    return "Cannot create a file in " + folder + ": " + win::SystemErrorText(GetLastError());
  }
  DWORD error = ERROR_SUCCESS;
  for (std::size_t done = 0; done < contents.size() && error == ERROR_SUCCESS;) {
    // Each call writes at most 1 MiB, which keeps the count within a DWORD: a 3.5 MiB text goes as
    // 1, 1, 1 and 0.5 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0) {
      // A call that writes nothing without an error code still ends the loop as a write fault, so
      // a stalled device cannot loop forever.
      error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    }
    done += written;
  }
  // On the device before it takes the name.
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
  // Closed before the delete or the rename, because neither can touch the file while this unshared
  // handle is open.
  CloseHandle(file);
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    return "Cannot write " + path + ": " + win::SystemErrorText(error);
  }
  // WRITE_THROUGH makes the move return only once the new name is on the device.
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    DeleteFileW(temporary.c_str());
    return "Cannot replace " + path + ": " + win::SystemErrorText(error);
  }
  // An empty string means success; every failure returns a sentence naming the path.
  return {};
}

}  // namespace pellaro
