// The folder work of the source list: the recursive folder scan, the listing of one folder's
// files, the tests that decide which names and files qualify, and the rows of a drop.
//
// Attributes use the Windows values (hidden 2, system 4, directory 16, archive 32, reparse point
// 1024). On POSIX they are derived: hidden when the name begins with "."; read-only 1 when no
// write bit is set; reparse point for a symbolic link; archive for every file (Windows sets it on
// every file written); system never, since POSIX has no such flag. So the skipped folder values
// 22 and 1046 (hidden + system) never occur and a hidden folder is scanned like a folder that is
// hidden but not system; a file whose name begins with "." is exactly 34 unless it is read-only,
// and is then left out of a folder scan; 38 (hidden + system) cannot occur.
//
// Symbolic links to folders below the scanned folder are never entered: following them can loop
// forever. Names are UTF-8; a name that is not valid UTF-8 cannot be given back as a row text that
// still opens the file, so such files are left out and such folders count as having bad
// characters. Names of one folder come in name order (ASCII letters compared without case, then
// byte order), the order a Windows NTFS search gives, instead of POSIX's arbitrary order.
#pragma once

#include <atomic>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/utilities.h"
#include "platform/file_system.h"

namespace pellaro {

inline constexpr size_t kLongestName = 260;

// Folder attributes that keep a folder (and all below it) out of a scan.
inline constexpr unsigned kSkippedFolderAttributes = 22;
inline constexpr unsigned kSkippedLinkFolderAttributes = 1046;
// File attributes that keep a file out of a folder scan (hidden and archive only).
inline constexpr unsigned kSkippedFileAttributes = 34;

// A failure the scan's own trap reports: the description and the statement's step number. The
// scan runs away from the window, so the window reports these when the scan has ended.
struct ScanFailure {
  std::string description;
  int step = 0;
};

// What one scan shares with whoever started it: a stop request and the failures met. A scan
// asks for the stop between entries, so a window that closes ends its scan at once: hand it the
// token of a std::stop_source (or, as before, a flag).
struct ScanContext {
  const std::atomic<bool>* stop = nullptr;
  std::stop_token token;
  std::vector<ScanFailure> failures;

  bool Stopped() const { return (stop && stop->load(std::memory_order_relaxed)) || token.stop_requested(); }
};

// True when a name holds a character below 32, from 127 to 159, a question mark, or a byte that
// is not part of valid UTF-8 (the code page of names on this platform).
bool HasBadCharacters(std::string_view name);

// True when the attributes of the path cannot be read by that name (missing, or a name that the
// file system does not know as written).
bool HasBadFileName(const std::string& path);

// File-name wildcards as on Windows: "*" any run of characters, "?" one character, letters
// compared without case, "*.*" matches every name and a pattern ending in "." matches names
// without an extension.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The names of the files directly inside `folder` that match `pattern` and can be opened,
// hidden ones included, folders excluded, in name order. Empty when nothing qualifies or the
// folder cannot be listed.
std::vector<std::string> ListFilesInFolder(const std::string& folder, std::string_view pattern);

// Appends to `folders` (paths ending in a separator) the folders below its members in level
// order; with `descend` false only the first level. Members whose subfolders cannot be listed for
// lack of permission or because they no longer exist are removed.
void GetSubDirectories2016(std::vector<std::string>& folders, bool descend, ScanContext& context);

// Appends to `rows` every qualifying file in `folder` and all folders below it: folder by folder
// in level order, files of one folder in name order; names beginning with "~" and files with
// the skipped attributes are left out.
void AddFolderTreeToList(std::vector<std::string>& rows, const std::string& folder, std::string_view pattern,
                         ScanContext& context);

// True when a dropped entry is a folder to scan: a folder named without a trailing separator,
// or one named with it (a drive root) that holds anything.
bool CountsAsDroppedFolder(const std::string& entry);

// The rows of a drop, in the order of the dropped entries: folders scanned with "*.*", anything
// else appended exactly as dropped.
std::vector<std::string> DroppedEntriesToRows(const std::vector<std::string>& entries, ScanContext& context);

}  // namespace pellaro
