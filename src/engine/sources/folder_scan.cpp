// The recursive folder scan, one folder's file listing and the tests on names and files.
#include "engine/sources/folder_scan.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "base/path_text.h"
#include "engine/sources/name_text.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {


#ifdef _WIN32
std::string NameOf(const fs::path& p) {
  const std::u8string u = p.filename().u8string();
  return std::string(u.begin(), u.end());
}

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}
#endif

// IsFolder without building a path object: the scan asks it for every folder.
bool IsDirectory(const std::string& path) {
#ifdef _WIN32
  return IsFolder(path);
#else
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

std::string WithoutTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == kSep) p.pop_back();
  return p;
}

// Names of one folder in the order a Windows NTFS search returns them: letters without case.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

enum class Kind { File, Folder, LinkToFolder, Other };

struct Entry {
  std::string name;
  Kind kind;
};

// One folder's entries, and whether a plain file in it was already seen to open (then every
// plain file of the listing does: what could stop one is the folder's own permissions).
struct Listing {
  std::vector<Entry> entries;
  bool filesOpen = false;
};

// One folder's entries in name order. When the listing fails, at its start or part-way, the
// entries read so far are kept and `error` says why.
#ifdef _WIN32
Listing ReadFolder(const std::string& folder, std::error_code& error, const ScanContext* context) {
  Listing listing;
  std::vector<Entry>& out = listing.entries;
  fs::directory_iterator it(PathOf(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (context && context->Stopped()) break;
    const fs::directory_entry& e = *it;
    std::error_code ec;
    // The entry's is_* tests use the type that came with the listing; only links need a look.
    Kind kind = Kind::Other;
    if (e.is_symlink(ec)) {
      const fs::file_type target = e.status(ec).type();
      if (!ec && target == fs::file_type::directory) kind = Kind::LinkToFolder;
      if (!ec && target == fs::file_type::regular) kind = Kind::File;
    } else if (e.is_directory(ec)) {
      kind = Kind::Folder;
    } else if (e.is_regular_file(ec)) {
      kind = Kind::File;
    }
    out.push_back({NameOf(e.path()), kind});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); });
  return listing;
}
#else
// Straight on readdir: the type comes with each name, so a plain file or folder costs no look-up.
Listing ReadFolder(const std::string& folder, std::error_code& error, const ScanContext* context) {
  Listing listing;
  std::vector<Entry>& out = listing.entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    error = std::error_code(errno, std::generic_category());
    return listing;
  }
  const int fd = dirfd(dir);
  bool probed = false;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e) {
      if (errno != 0) error = std::error_code(errno, std::generic_category());
      break;
    }
    if (context && context->Stopped()) break;
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
    }
    Kind kind = Kind::Other;
    if (type == DT_DIR) {
      kind = Kind::Folder;
    } else if (type == DT_REG) {
      kind = Kind::File;
      if (!probed) {
        // A look relative to the open folder costs far less than one by full path later.
        struct stat st {};
        listing.filesOpen = fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        probed = true;
      }
    } else if (type == DT_LNK) {
      struct stat target {};
      if (fstatat(fd, name, &target, 0) == 0) {
        if (S_ISDIR(target.st_mode)) kind = Kind::LinkToFolder;
        if (S_ISREG(target.st_mode)) kind = Kind::File;
      }
    }
    out.push_back({name, kind});
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); });
  return listing;
}
#endif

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
  for (const Entry& e : listing.entries) {
    if (e.kind != Kind::File || !IsValidUtf8(e.name) || !pattern.Matches(e.name)) continue;
    if (access != Searchable) {
      const bool opens = FileCanBeOpened(folder + e.name);
      if (access == Unknown) access = opens ? Searchable : LookAtEach;
      if (!opens) continue;
    }
#ifdef _WIN32
    const bool skip = IsHiddenArchiveOnly(folder + e.name);
#else
    // Only a hidden name can make 34; the read-only bit is then the one thing left to read.
    const bool skip = e.name[0] == '.' && IsHiddenArchiveOnly(folder + e.name);
#endif
    out.push_back({e.name, skip});
  }
  return out;
}

std::vector<ListedFile> ListQualifyingFiles(const std::string& folder, const PatternMatcher& pattern,
                                            const ScanContext* context) {
  std::error_code error;
  return QualifyingFiles(folder, ReadFolder(folder, error, context), pattern);
}

bool Scannable(const std::string& folder) {
#ifdef _WIN32
  const unsigned a = PathAttributes(folder);
  return (a != kSkippedFolderAttributes && a != kSkippedLinkFolderAttributes) || IsDriveRoot(folder);
#else
  // Without a system bit no folder has the skipped attributes (see the header).
  (void)folder;
  return true;
#endif
}

// The entries read by the folder pass, kept for the file pass so that each folder is read once.
using FolderCache = std::unordered_map<std::string, Listing>;

bool IsLongPath(const std::string& path) {
#ifdef _WIN32
  return CharCount(path) >= kLongestPath;
#else
  return path.size() >= kLongestPath;
#endif
}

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

unsigned PathAttributes(const std::string& path) {
  if (path.empty()) return kNoAttributes;
#ifdef _WIN32
  const DWORD a = GetFileAttributesW(Wide(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kNoAttributes : static_cast<unsigned>(a);
#else
  // The path as written must name something ("file.txt/" does not); the link test looks at the
  // entry itself, without the trailing separator that would follow it.
  const std::string p = WithoutTrailingSeparators(path);
  const bool named = path.back() != kSep || p.size() == 1;
  struct stat link {};
  const bool isLink = named && lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return isLink ? kAttrReparsePoint | kAttrArchive : kNoAttributes;
  unsigned a = isLink ? kAttrReparsePoint : 0u;
  if (S_ISDIR(target.st_mode)) {
    a |= kAttrDirectory;
  } else {
    a |= kAttrArchive;
  }
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  const std::string name = FileNameOf(p);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
#endif
}

bool IsDriveRoot(const std::string& folder) {
#ifdef _WIN32
  const std::string p = WithoutTrailingSeparators(folder);
  return p.size() == 2 && p[1] == ':';
#else
  const std::string p = WithoutTrailingSeparators(folder);
  if (p == "/") return true;
  struct stat self {}, parent {};
  if (stat(p.c_str(), &self) != 0 || stat((p + "/..").c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
#endif
}

bool HasBadCharacters(std::string_view name) {
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = NextCodePoint(name, pos);
    if (c < 32 || (c >= 127 && c <= 159) || c == U'?' || c >= kInvalidByte) return true;
  }
  return false;
}

bool FileCanBeOpened(const std::string& path) {
  if (path.empty()) return false;
#ifdef _WIN32
  const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
#else
  // Opening a pipe or a device could block or have effects; only plain files qualify.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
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
    std::error_code error;
    Listing listing;
    Step(context, 110, [&] { listing = ReadFolder(v, error, &context); });
    Step(context, 112, [&] {
      for (const Entry& e : listing.entries) {
        // Links to folders are not entered: a link back up the tree would never end.
        if (e.kind != Kind::Folder) continue;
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
