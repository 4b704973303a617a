// One folder's listing on Windows, through the wide calls of std::filesystem.
#include "platform/folder_walk.h"

#include <algorithm>
#include <filesystem>

#include "base/path_text.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// Used for a link's target: not_found means the link points at nothing, and any type other than
// file or folder counts as Special.
EntryKind KindOfType(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return EntryKind::File;
    case fs::file_type::directory:
      return EntryKind::Folder;
    case fs::file_type::not_found:
      return EntryKind::BrokenLink;
    default:
      return EntryKind::Special;
  }
}

}  // namespace

FolderListing ReadFolder(const std::string& folder, const StopCheck& stopped) {
  FolderListing listing;
  std::vector<FolderEntry>& out = listing.entries;
  std::error_code& error = listing.error;
  // An error opening or advancing ends the loop and stays in listing.error, with the entries
  // gathered so far kept.
  fs::directory_iterator it(PathOf(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // Checked before each entry, so a stop leaves a partial listing marked as stopped.
    if (stopped && stopped()) {
      listing.stopped = true;
      break;
    }
    const fs::directory_entry& e = *it;
    // Starts as Unreadable, so a test that fails and sets no other kind leaves it there.
    FolderEntry entry{TextOf(e.path().filename()), EntryKind::Unreadable, {}};
    std::error_code ec;
    // The entry's is_* tests use the type that came with the listing; only links need a look.
    if (e.is_symlink(ec)) {
      const fs::file_type target = e.status(ec).type();
      entry.kind = KindOfType(target);
      if (entry.kind == EntryKind::Folder) entry.kind = EntryKind::LinkToFolder;
      // A lookup error other than a missing target marks the entry unreadable; a missing target
      // stays BrokenLink.
      if (ec && target != fs::file_type::not_found) entry.kind = EntryKind::Unreadable;
    } else if (e.is_directory(ec)) {
      entry.kind = EntryKind::Folder;
    } else if (e.is_regular_file(ec)) {
      entry.kind = EntryKind::File;
    } else if (!ec) {
      entry.kind = EntryKind::Special;
    }
    if (entry.kind == EntryKind::Unreadable) entry.error = ec;
    out.push_back(std::move(entry));
  }
  // Sorted with NameBefore, so the order does not depend on the system's listing; a stopped or
  // failed listing is sorted too.
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
  return listing;
}

}  // namespace pellaro
