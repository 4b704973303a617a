// Small file and path utilities that every subsystem uses.
#include "base/utilities.h"
#include "base/path_text.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace pellaro {

namespace {

std::string CollapsePairs(std::string_view text, char sep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep) ++i;  // the pair becomes one
  }
  return out;
}

// Copies one file over whatever file is at `to`.
bool CopyOneFile(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  // MinGW's copy_file takes every existing destination for the source itself (the file numbers
  // it compares are always 0 on Windows) and refuses to overwrite it.
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
#else
  std::error_code ec;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
#endif
}

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  (void)fs::last_write_time(PathOf(path), ec);
  return !ec;
}

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(PathOf(path), ec);
}

std::string FileNameOf(std::string_view path, char sep) {
  const auto pos = path.rfind(sep);
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(pos + 1));
}

std::string FixDoubleBackslashes(std::string_view path, char sep) {
  if (path.empty() || path.front() != sep) return CollapsePairs(path, sep);
  const auto k = path.find_first_not_of(sep);
  const std::string_view rest = k == std::string_view::npos ? std::string_view{} : path.substr(k);
  // Windows keeps a network prefix of exactly two; POSIX has none, so one leading '/'.
  const std::string prefix(sep == '\\' ? 2 : 1, sep);
  return prefix + CollapsePairs(rest, sep);
}

void DeleteFileQuietly(const std::string& path) {
  std::error_code ec;
  const fs::path p = PathOf(path);
  if (fs::is_directory(fs::symlink_status(p, ec))) return;  // files only
  fs::remove(p, ec);
}

void SetAttributesQuietly(const std::string& path, unsigned attributes) {
#ifdef _WIN32
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  SetFileAttributesW(wide.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
#else
  std::error_code ec;
  const fs::path p = PathOf(path);
  if (attributes & kAttrReadOnly) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  } else {
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
  }
#endif
}

bool CopyFolderTree(const std::string& sourceFolder, const std::string& dest) {
  std::error_code ec;
  const fs::path from = PathOf(sourceFolder);
  const fs::path to = PathOf(dest);
  if (!fs::is_directory(from, ec)) return false;
  fs::create_directories(to, ec);
  if (!fs::is_directory(to, ec)) return false;

  bool complete = true;
  // An explicit walk that never follows links: a link to a folder is copied as a link.
  std::vector<std::pair<fs::path, fs::path>> pending{{from, to}};
  while (!pending.empty()) {
    auto [srcDir, dstDir] = std::move(pending.back());
    pending.pop_back();
    fs::directory_iterator it(srcDir, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      complete = false;
      continue;
    }
    for (const fs::directory_entry& entry : it) {
      const fs::path target = dstDir / entry.path().filename();
      std::error_code e;
      const fs::file_status st = entry.symlink_status(e);
      if (e) {
        complete = false;
      } else if (fs::is_symlink(st)) {
        fs::remove(target, e);
        fs::copy_symlink(entry.path(), target, e);
        if (e) complete = false;
      } else if (fs::is_directory(st)) {
        fs::create_directory(target, e);
        if (fs::is_directory(target, e)) {
          pending.emplace_back(entry.path(), target);
        } else {
          complete = false;
        }
      } else if (fs::is_regular_file(st)) {
        if (!CopyOneFile(entry.path(), target)) complete = false;
      }
      // Sockets, pipes and devices are not files a user hands out; they are passed over.
    }
  }
  return complete;
}

bool ListContainsText(const std::vector<std::string>& items, std::string_view text) {
  bool found = false;
  for (const auto& item : items) found = found || item == text;
  return found;
}

std::string ShortAppTitle(std::string_view productName) {
  std::string title(productName);
  do {
    const auto blank = title.rfind(' ');
    title = blank == std::string::npos ? std::string() : title.substr(0, blank);
  } while (title.size() > 40);
  return title;
}

}  // namespace pellaro
