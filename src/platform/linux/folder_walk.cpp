// One folder's listing on POSIX, straight on readdir.
#include "platform/folder_walk.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pellaro {

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Special;
}

// A link's kind is its target's; a folder behind a link is never entered.
FolderEntry LinkEntry(int fd, const char* name) {
  FolderEntry e{name, EntryKind::Unreadable, {}};
  struct stat target {};
  if (fstatat(fd, name, &target, 0) == 0) {
    e.kind = KindOfMode(target.st_mode);
    if (e.kind == EntryKind::Folder) e.kind = EntryKind::LinkToFolder;
  } else if (errno == ENOENT) {
    e.kind = EntryKind::BrokenLink;
  } else {
    e.error = std::error_code(errno, std::generic_category());
  }
  return e;
}

}  // namespace

FolderListing ReadFolder(const std::string& folder, const StopCheck& stopped) {
  FolderListing listing;
  std::vector<FolderEntry>& out = listing.entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    listing.error = std::error_code(errno, std::generic_category());
    return listing;
  }
  const int fd = dirfd(dir);
  bool probed = false;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) listing.error = std::error_code(errno, std::generic_category());
      break;
    }
    if (stopped && stopped()) {
      listing.stopped = true;
      break;
    }
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      // Some file systems do not give the type with the name: one look at the entry itself.
      struct stat st {};
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        out.push_back({name, EntryKind::Unreadable, std::error_code(errno, std::generic_category())});
        continue;
      }
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    switch (type) {
      case DT_DIR:
        out.push_back({name, EntryKind::Folder, {}});
        break;
      case DT_REG:
        out.push_back({name, EntryKind::File, {}});
        if (!probed) {
          // A look relative to the open folder costs far less than one by full path later.
          struct stat st {};
          listing.filesOpen = fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
          probed = true;
        }
        break;
      case DT_LNK:
        out.push_back(LinkEntry(fd, name));
        break;
      default:  // pipes, sockets, devices
        out.push_back({name, EntryKind::Special, {}});
        break;
    }
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
  return listing;
}

}  // namespace pellaro
