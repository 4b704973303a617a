// The one folder walker of the program: one folder's entries with their kinds, and the walk of a
// whole tree built on it, so links, pipes and unreadable folders are treated alike everywhere.
// The source list's scan and the single-slot run list folders with ReadFolder; WalkFolderTree
// gives a copy run every entry of a folder row, with a cause for each one it cannot copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace pellaro {

// Asked between entries; true ends the listing or the walk early. Empty: never stop.
using StopCheck = std::function<bool()>;

enum class EntryKind {
  File,          // a plain file, or a link to one
  Folder,        // a folder itself, never a link to one
  LinkToFolder,  // never entered: following links can loop forever
  Special,       // a pipe, socket or device, or a link to one: nothing anyone hands out
  BrokenLink,    // a link whose target is not there
  Unreadable,    // what it is could not be learnt (see FolderEntry::error)
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Unreadable;
  std::error_code error;  // for Unreadable
};

struct FolderListing {
  std::vector<FolderEntry> entries;  // in name order (NameBefore)
  // Why the listing failed, at its start or part-way; the entries read until then are kept.
  std::error_code error;
  // A plain file of the folder was seen to open; then every plain file of it does, since what
  // could stop one is the folder's own permissions. False says nothing.
  bool filesOpen = false;
  bool stopped = false;  // the stop check ended the listing early
};

// Names of one folder in the order a Windows NTFS search returns them: ASCII letters compared
// without case, then byte order, instead of POSIX's arbitrary order.
bool NameBefore(const std::string& a, const std::string& b);

// One folder's entries ("." and ".." left out), with their kinds learnt as cheaply as the
// system allows: on Linux the type comes with each name, so a plain file or folder costs no
// look-up. Nothing is opened but the folder.
FolderListing ReadFolder(const std::string& folder, const StopCheck& stopped = {});

// One entry of a tree walk.
struct WalkItem {
  std::string rel;         // below the walked folder, in `sep`; a folder's ends in `sep`
  bool folder = false;     // a folder to make (its contents follow)
  std::uint64_t size = 0;  // of a file
  // Empty for a file or folder that can be copied; otherwise why it is not, in words a user can
  // act on. Such an item is never left out: a copy run records it as an entry that failed on
  // every drive (source, destination and this cause), as it does a file that failed to copy.
  std::string problem;
};

// Problems a walk names.
inline constexpr const char* kFolderUnreadable = "The folder cannot be read: ";
inline constexpr const char* kLinkToFolder = "It is a link to a folder; links to folders are not followed.";
inline constexpr const char* kBrokenLink = "It is a link whose target does not exist.";
inline constexpr const char* kPathTooLong = "The path is longer than the system allows.";
inline constexpr const char* kEntryUnreadable = "It cannot be read: ";

// Visits everything below `folder` (a path with or without its trailing separator): parents
// before their children, the names of one folder in name order, links to folders never
// entered. What cannot be reached is an item with its problem, never silently left out: a
// folder that can be listed but not entered or not listed at all, a path beyond the system's
// length, an entry whose type or size cannot be read, a pipe, socket or device ("not a regular
// file"), a broken link, a link to a folder. Returns false when `stopped` ended the walk early.
bool WalkFolderTree(const std::string& folder, char sep, const std::function<void(WalkItem&&)>& visit,
                    const StopCheck& stopped = {});

}  // namespace pellaro
