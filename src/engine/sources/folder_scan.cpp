// The recursive folder scan, one folder's file listing and the tests on names and files.
#include "engine/sources/folder_scan.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "base/path_text.h"
#include "engine/sources/name_text.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

using Listing = FolderListing;

StopCheck StopOf(const ScanContext* context) {
  if (!context) return {};
  return [context] { return context->Stopped(); };
}

class PatternMatcher {
 public:
  explicit PatternMatcher(std::string_view pattern) : all_(pattern == "*.*" || pattern == "*") {
    pattern_ = Lowered(pattern);
    const size_t n = pattern_.size();
    if (n >= 2 && pattern_[n - 2] == U'.' && pattern_[n - 1] == U'*') {
      withoutExtension_ = pattern_.substr(0, n - 2);
      extensionOptional_ = true;
    } else if (n >= 1 && pattern_[n - 1] == U'.') {
      withoutExtension_ = pattern_.substr(0, n - 1);
      noExtensionOnly_ = true;
    }
  }

  bool Matches(std::string_view name) const {
    if (all_) return true;
    const std::u32string n = Lowered(name);
    if (Wild(pattern_, n)) return true;
    if (extensionOptional_) return Wild(withoutExtension_, n);
    if (noExtensionOnly_) return n.find(U'.') == std::u32string::npos && Wild(withoutExtension_, n);
    return false;
  }

 private:
  static std::u32string Lowered(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += LowerCodePoint(NextCodePoint(text, pos));
    return out;
  }

  // "*" any run, "?" exactly one character; greedy with one backtracking point.
  static bool Wild(const std::u32string& p, const std::u32string& n) {
    size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
      if (pi < p.size() && p[pi] == U'*') {
        star = pi++;
        mark = ni;
      } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
        ++pi;
        ++ni;
      } else if (star != std::u32string::npos) {
        pi = star + 1;
        ni = ++mark;
      } else {
        return false;
      }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
  }

  bool all_;
  std::u32string pattern_;
  std::u32string withoutExtension_;
  bool extensionOptional_ = false;
  bool noExtensionOnly_ = false;
};

struct ListedFile {
  std::string name;
  bool hiddenArchiveOnly;  // attributes exactly 34
};

bool IsHiddenArchiveOnly(const std::string& path) { return PathAttributes(path) == kSkippedFileAttributes; }

// The qualifying files among one folder's entries (`folder` ends in a separator), with what the
// tree step needs to know of their attributes, without asking the file system twice per file.
std::vector<ListedFile> QualifyingFiles(const std::string& folder, const Listing& listing,
                                        const PatternMatcher& pattern) {
  std::vector<ListedFile> out;
  // A plain file of a listed folder opens unless the folder cannot be searched: one look at the
  // first such file tells; if it fails, every file is looked at.
  enum { Unknown, Searchable, LookAtEach } access = listing.filesOpen ? Searchable : Unknown;
  for (const FolderEntry& e : listing.entries) {
    if (e.kind != EntryKind::File || !IsValidUtf8(e.name) || !pattern.Matches(e.name)) continue;
    if (access != Searchable) {
      const bool opens = FileCanBeOpened(folder + e.name);
      if (access == Unknown) access = opens ? Searchable : LookAtEach;
      if (!opens) continue;
    }
    // Where attributes are derived, only a hidden name can make 34; the read-only bit is then
    // the one thing left to read.
    const bool skip = (AttributesAreStored() || e.name[0] == '.') && IsHiddenArchiveOnly(folder + e.name);
    out.push_back({e.name, skip});
  }
  return out;
}

std::vector<ListedFile> ListQualifyingFiles(const std::string& folder, const PatternMatcher& pattern,
                                            const ScanContext* context) {
  return QualifyingFiles(folder, ReadFolder(folder, StopOf(context)), pattern);
}

bool Scannable(const std::string& folder) {
  // Without a system bit no folder has the skipped attributes (see the header).
  if (!AttributesAreStored()) return true;
  const unsigned a = PathAttributes(folder);
  return (a != kSkippedFolderAttributes && a != kSkippedLinkFolderAttributes) || IsDriveRoot(folder);
}

// The entries read by the folder pass, kept for the file pass so that each folder is read once.
using FolderCache = std::unordered_map<std::string, Listing>;

// One numbered statement of the scan's trap: a failure is kept with its step and the scan goes on.
template <class F>
void Step(ScanContext& context, int step, F&& statement) {
  try {
    statement();
  } catch (const std::exception& e) {
    context.failures.push_back({e.what(), step});
  } catch (...) {
    context.failures.push_back({"Unknown error", step});
  }
}

}  // namespace

bool HasBadCharacters(std::string_view name) {
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = NextCodePoint(name, pos);
    if (c < 32 || (c >= 127 && c <= 159) || c == U'?' || c >= kInvalidByte) return true;
  }
  return false;
}

bool HasBadFileName(const std::string& path) { return PathAttributes(path) == kNoAttributes; }

bool MatchesPattern(std::string_view name, std::string_view pattern) { return PatternMatcher(pattern).Matches(name); }

std::vector<std::string> ListFilesInFolder(const std::string& folder, std::string_view pattern) {
  std::string f = folder;
  if (f.empty() || f.back() != kSep) f += kSep;
  std::vector<std::string> names;
  for (ListedFile& file : ListQualifyingFiles(f, PatternMatcher(pattern), nullptr)) names.push_back(std::move(file.name));
  return names;
}

namespace {

// Returns how many members of `folders` it removed.
size_t SubDirectories(std::vector<std::string>& folders, bool descend, ScanContext& context, FolderCache* cache) {
  std::vector<std::string> found;
  // Members that cannot be listed leave `folders` after the loop; among equal texts it does not
  // matter which one goes.
  std::vector<char> drop(folders.size(), 0);
  for (size_t i = 0; i < drop.size(); ++i) {
    if (context.Stopped()) return 0;
    const std::string& v = folders[i];
    bool skip = false;
    Step(context, 104, [&] { skip = !IsDirectory(v) || IsLongPath(v); });
    if (skip) continue;
    Step(context, 108, [&] { skip = !Scannable(v); });
    if (skip) continue;
    Listing listing;
    Step(context, 110, [&] { listing = ReadFolder(v, StopOf(&context)); });
    const std::error_code error = listing.error;
    Step(context, 112, [&] {
      for (const FolderEntry& e : listing.entries) {
        // Links to folders are not entered: a link back up the tree would never end.
        if (e.kind != EntryKind::Folder) continue;
        const std::string& n = e.name;
        if (CharCount(n) >= kLongestName || HasBadCharacters(n) || n == "." || n == "..") continue;
        found.push_back(v + n + kSep);
      }
    });
    if (cache && !error) (*cache)[v] = std::move(listing);
    if (error == std::errc::permission_denied || error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory) {
      drop[i] = 1;
    }
  }
  const auto removed = static_cast<size_t>(std::count(drop.begin(), drop.end(), 1));
  if (removed > 0) {
    size_t w = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
      if (i >= drop.size() || !drop[i]) folders[w++] = std::move(folders[i]);
    }
    folders.resize(w);
  }
  // The deeper levels that the next call appends to `found` were tested there already; testing
  // them again at every level on the way up only repeats the same answer.
  size_t ownLevel = found.size();
  if (descend && !found.empty()) ownLevel -= SubDirectories(found, true, context, cache);
  if (context.Stopped()) return removed;
  for (size_t i = 0; i < found.size(); ++i) {
    Step(context, 120, [&] {
      if (i >= ownLevel || (IsDirectory(found[i]) && Scannable(found[i]))) folders.push_back(std::move(found[i]));
    });
  }
  return removed;
}

}  // namespace

void GetSubDirectories2016(std::vector<std::string>& folders, bool descend, ScanContext& context) {
  SubDirectories(folders, descend, context, nullptr);
}

void AddFolderTreeToList(std::vector<std::string>& rows, const std::string& folder, std::string_view pattern,
                         ScanContext& context) {
  std::vector<std::string> folders{folder + kSep};
  FolderCache cache;
  SubDirectories(folders, true, context, &cache);
  const PatternMatcher matcher(pattern);
  for (const std::string& v : folders) {
    if (context.Stopped()) return;
    const std::string d = v.substr(0, v.size() - 1);
    const std::string listed = d.empty() || d.back() != kSep ? d + kSep : d;
    const auto cached = cache.find(v);
    const std::vector<ListedFile> files = cached != cache.end() ? QualifyingFiles(listed, cached->second, matcher)
                                                                : ListQualifyingFiles(listed, matcher, &context);
    // Names hold no separator, so cleaning the folder part once cleans every row of the folder.
    const std::string prefix = FixDoubleBackslashes(d + kSep);
    for (const ListedFile& file : files) {
      if (file.name[0] == '~' || file.hiddenArchiveOnly) continue;
      std::string& row = rows.emplace_back();
      row.reserve(prefix.size() + file.name.size());
      row.append(prefix).append(file.name);
    }
  }
}

bool CountsAsDroppedFolder(const std::string& entry) {
  if (!IsFolder(entry)) return false;
  if (entry.empty() || entry.back() != kSep) return true;
  // Named with its trailing separator, the search lists its contents: an empty one finds nothing.
  std::error_code ec;
  const fs::directory_iterator it(PathOf(entry), ec);
  return !ec && it != fs::directory_iterator();
}

std::vector<std::string> DroppedEntriesToRows(const std::vector<std::string>& entries, ScanContext& context) {
  std::vector<std::string> rows;
  for (const std::string& entry : entries) {
    if (context.Stopped()) break;
    if (CountsAsDroppedFolder(entry)) {
      AddFolderTreeToList(rows, entry, "*.*", context);
    } else {
      rows.push_back(entry);
    }
  }
  return rows;
}

}  // namespace pellaro
