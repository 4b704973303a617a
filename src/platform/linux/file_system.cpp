// File-system facts and small file operations on POSIX.
#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path_text.h"
#include "base/utilities.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// Drops trailing slashes but keeps a lone root: "a//" becomes "a" and "///" becomes "/".
std::string WithoutTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  // Any entry whose modification time can be read counts, folders included. Any error gives false,
  // such as a missing entry, no permission, or a link whose target is gone.
  std::error_code ec;
  (void)fs::last_write_time(PathOf(path), ec);
  return !ec;
}

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(PathOf(path), ec);
}

bool MakeFolders(const std::string& path, std::string& why) {
  std::error_code ec;
  fs::create_directories(PathOf(path), ec);
  // Success is judged by a folder being there afterwards, so an existing folder counts. No error
  // code but no folder means something else holds the name.
  if (IsFolder(path)) return true;
  why = ec ? ec.message() : std::string("A file of that name is in the way.");
  return false;
}

unsigned PathAttributes(const std::string& path) {
  if (path.empty()) return kNoAttributes;
  // The path as written must name something ("file.txt/" does not); the link test looks at the
  // entry itself, without the trailing separator that would follow it.
  const std::string p = WithoutTrailingSeparators(path);
  // A trailing separator lets the path name only a folder, so "file.txt/" skips the link test. The
  // size check keeps "/" itself named.
  const bool named = path.back() != '/' || p.size() == 1;
  struct stat link {};
  const bool isLink = named && lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  struct stat target {};
  // A link whose target cannot be reached still reports as a link and a file rather than as
  // nothing.
  if (stat(path.c_str(), &target) != 0) return isLink ? kAttrReparsePoint | kAttrArchive : kNoAttributes;
  unsigned a = isLink ? kAttrReparsePoint : 0u;
  if (S_ISDIR(target.st_mode)) {
    a |= kAttrDirectory;
  } else {
    a |= kAttrArchive;
  }
  // Read-only only when no one, owner, group or others, may write.
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  const std::string name = FileNameOf(p, '/');
  // A leading dot hides an entry, except the "." and ".." entries.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
}

// Attributes here are read from the mode bits and the name each time, never kept apart from them.
bool AttributesAreStored() { return false; }

// Only the read-only flag has an effect, and errors are ignored. Clearing it adds back only the
// owner's write bit.
void SetAttributesQuietly(const std::string& path, unsigned attributes) {
  std::error_code ec;
  const fs::path p = PathOf(path);
  if (attributes & kAttrReadOnly) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  } else {
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
  }
}

bool IsDriveRoot(const std::string& folder) {
  const std::string p = WithoutTrailingSeparators(folder);
  if (p == "/") return true;
  struct stat self {}, parent {};
  if (stat(p.c_str(), &self) != 0 || stat((p + "/..").c_str(), &parent) != 0) return false;
  // A folder on another device than its parent is a mount point. The root is its own parent, so
  // its "..", with the same inode, marks it too.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileCanBeOpened(const std::string& path) {
  // Opening a pipe or a device could block or have effects; only plain files qualify.
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Length alone decides: any path of PATH_MAX bytes or more.
bool IsLongPath(const std::string& path) { return path.size() >= PATH_MAX; }

std::string NotAFileReason(const std::string& path) {
  struct stat st {};
  // Empty for regular files, folders and anything that cannot be looked up. Only pipes, devices,
  // sockets and the like get the text.
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? std::string() : std::string(kNotARegularFile);
}

std::string CommandLinePath(const std::string& operand) { return operand; }

std::string WriteFileReplacing(const std::string& path, const std::string& contents) {
  const fs::path target = PathOf(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The contents go to a hidden "." + name + ".XXXXXX" file beside the target and are renamed over
  // it. Readers then see either the old file or the new one, never part of it.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return "Cannot create a file in " + folder.string() + ": " + ErrnoText(errno);

  // A replaced file keeps its permissions; a new one gets the usual ones, not mkstemp's 0600.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)fchmod(fd, old.st_mode & 07777);
  } else {
    // umask cannot be read without setting it, so it is set to 0 and restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
  }

  int error = 0;
  const char* p = contents.data();
  size_t left = contents.size();
  // Partial writes advance the pointer and EINTR retries. The first other error stops the loop.
  while (left > 0 && error == 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  // A failing close is kept only when nothing failed before it.
  if (::close(fd) != 0 && error == 0) error = errno;
  // The rename is tried only after a clean write, flush and close, and its own failure removes the
  // temporary file.
  if (error == 0 && std::rename(pattern.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(pattern.c_str());
    return "Cannot replace " + path + ": " + ErrnoText(renameError);
  }
  if (error != 0) {
    ::unlink(pattern.c_str());
    return "Cannot write " + path + ": " + ErrnoText(error);
  }
  // The new name is on the device once its folder is flushed too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    (void)fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace pellaro
