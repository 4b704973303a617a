// The walk of a folder tree on top of the system's folder listing (linux/ and windows/).
#include "platform/folder_walk.h"

#include <algorithm>
#include <filesystem>

#include "base/path_text.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace pellaro {

// Only ASCII A-Z is folded to lower case, and bytes of 128 and above compare raw. A case-folded
// prefix sorts first. Names of equal length that differ only in case fall back to byte order, so
// "ABC" comes before "abc" (65 < 97), which keeps the order strict and total.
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

namespace {

// Holds references to the caller's visitor and stop check, so it must not outlive its
// WalkFolderTree call.
struct Walk {
  char sep;
  const std::function<void(WalkItem&&)>& visit;
  const StopCheck& stopped;

  bool Stopped() const { return stopped && stopped(); }

  // A problem item keeps `folder` false and `size` 0.
  void Problem(std::string rel, std::string why) const {
    WalkItem item;
    item.rel = std::move(rel);
    item.problem = std::move(why);
    visit(std::move(item));
  }

  // `dir` ends in the separator; `rel` is its path below the walked folder.
  bool Folder(const std::string& dir, const std::string& rel) const {
    const FolderListing listing = ReadFolder(dir, stopped);
    // A stop ends the whole walk. A listing error is reported as one problem for the folder, and
    // the entries read before the error are still visited.
    if (listing.stopped) return false;
    if (listing.error) Problem(rel, kFolderUnreadable + listing.error.message());
    for (const FolderEntry& e : listing.entries) {
      if (Stopped()) return false;
      const std::string full = dir + e.name;
      const std::string itemRel = rel + e.name;
      switch (e.kind) {
        case EntryKind::Folder: {
          // Checked with the trailing separator, the form its children's paths build on. A folder
          // that is too long is reported and never entered.
          if (IsLongPath(full + sep)) {
            Problem(itemRel + sep, kPathTooLong);
            break;
          }
          WalkItem item;
          item.rel = itemRel + sep;
          item.folder = true;
          visit(std::move(item));
          // A false return, meaning stopped, climbs up through every level without visiting any
          // remaining siblings.
          if (!Folder(full + sep, itemRel + sep)) return false;
          break;
        }
        case EntryKind::File: {
          if (IsLongPath(full)) {
            Problem(itemRel, kPathTooLong);
            break;
          }
          std::error_code ec;
          // The size is looked up per file, following links, since the listing gives only each
          // entry's kind.
          const auto size = fs::file_size(PathOf(full), ec);
          if (ec) {
            Problem(itemRel, kEntryUnreadable + ec.message());
            break;
          }
          WalkItem item;
          item.rel = itemRel;
          item.size = size;
          visit(std::move(item));
          break;
        }
        case EntryKind::LinkToFolder:
          Problem(itemRel, kLinkToFolder);
          break;
        case EntryKind::Special:
          Problem(itemRel, kNotARegularFile);
          break;
        case EntryKind::BrokenLink:
          Problem(itemRel, kBrokenLink);
          break;
        case EntryKind::Unreadable:
          Problem(itemRel, kEntryUnreadable + e.error.message());
          break;
      }
    }
    return true;
  }
};

}  // namespace

bool WalkFolderTree(const std::string& folder, char sep, const std::function<void(WalkItem&&)>& visit,
                    const StopCheck& stopped) {
  std::string dir = folder;
  // Appending the separator once makes "a" and "a/" walk alike; an empty path becomes the
  // separator alone.
  if (dir.empty() || dir.back() != sep) dir += sep;
  return Walk{sep, visit, stopped}.Folder(dir, {});
}

}  // namespace pellaro
