// The platform's routine that copies one file, with progress and cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace pellaro {

// Called on the copying thread at the start and after each chunk; return false to stop.
using CopyProgressFn = std::function<bool(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

// A 128-bit hash of a file's bytes (XXH3), to compare a copy with what was read from its source.
struct ContentHash {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const ContentHash&) const = default;
};

// What kind of failure a copy met, so that a caller names it without reading its words. Other:
// the words are all there is (a name the drive refuses, a folder in the way, ...).
enum class CopyFault { Other, SourceMissing, SourceUnreadable, NotAFile, SourceChanged, DriveFull, DriveReadOnly, DriveGone };

struct CopyOutcome {
  CopyOutcome() = default;
  CopyOutcome(bool succeeded, bool wasCancelled, std::string why, CopyFault kind)
      : ok(succeeded), cancelled(wasCancelled), error(std::move(why)), fault(kind) {}
  CopyOutcome(bool succeeded, bool wasCancelled, std::string why)
      : ok(succeeded), cancelled(wasCancelled), error(std::move(why)) {}

  bool ok = false;
  bool cancelled = false;
  std::string error;  // why it failed, in words a user can act on
  CopyFault fault = CopyFault::Other;  // when it failed
  // When not empty, the complete copy waits under this temporary name beside the destination
  // until PlatformPublishFile gives it its name (after the drive was flushed).
  std::string staged;
  // The hash of the bytes read from the source, when the copy was asked for it.
  bool hashed = false;
  ContentHash hash;
  // The system refused to copy between these two filesystems itself, so the bytes went through
  // the program: further copies onto the same drive may skip the attempt (CopyMode::byHand).
  bool inSystemCopyRefused = false;
};

// The cause of a failed entry whose source changed (size or time) while it was copied.
inline constexpr const char* kSourceChanged = "changed while being copied";

struct CopyMode {
  bool stage = false;  // leave the copy under its temporary name (see CopyOutcome::staged)
  bool hash = false;   // hash the source's bytes as they are read
  bool byHand = false;  // pass the bytes through the program; the system's own copy is known not to apply
};

// Copies source to destination, replacing an existing destination only once the new copy is
// complete: the data goes to a temporary file in the destination folder that is renamed over
// the destination at the end. A failed or cancelled copy removes the temporary file and leaves
// an existing destination as it was. Keeps the modification time.
CopyOutcome PlatformCopyFile(const std::string& source, const std::string& destination,
                             const CopyProgressFn& progress);

// As PlatformCopyFile, with the choices of `mode`. A platform that cannot stage or hash does the
// plain copy and says so through an empty `staged` and a false `hashed`.
CopyOutcome PlatformCopyFileWith(const std::string& source, const std::string& destination,
                                 const CopyProgressFn& progress, CopyMode mode);

// What a top-up compares of a file, learnt in one look-up.
struct FileStamp {
  bool found = false;    // it exists and could be looked up
  bool regular = false;  // a plain file (with `followLinks`, also a link to one)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // modification time in nanoseconds from the platform's epoch
};
FileStamp PlatformFileStamp(const std::string& path, bool followLinks);

// Gives a staged copy its final name, replacing what is there. Empty on success, else why not;
// a failed publish removes the staged copy.
std::string PlatformPublishFile(const std::string& staged, const std::string& destination);
// Removes a staged copy that will not be published.
void PlatformDiscardFile(const std::string& staged);

// True for the names of the copy routine's own temporary files (".pellaro-<hex>.part"), which a
// run that was killed mid-file leaves behind.
bool IsCopyTemporaryName(const std::string& name);

struct HashOutcome {
  bool ok = false;
  ContentHash hash;
  std::string error;
};
// Hashes a file as read through the system's cache (a source).
HashOutcome PlatformHashFile(const std::string& path);
// Hashes a file as its device holds it: cached pages are dropped first (or bypassed), so what
// was flushed is what is read. Call after the filesystem was flushed.
HashOutcome PlatformReadBackHash(const std::string& path);

// What makes a drive's root the filesystem it is: device and mount. Empty when not known. Two
// different answers for one root mean it is no longer the same mounted filesystem.
std::string PlatformVolumeIdentity(const std::string& root);

// What the checks before writing need to know of a drive's filesystem.
struct FilesystemFacts {
  std::string type;  // the system's name: "vfat", "exfat", "ntfs", "ext4", "FAT32", ... empty when unknown
  bool freeKnown = false;
  std::uint64_t freeBytes = 0;  // what this user may still write
};
FilesystemFacts PlatformFilesystemFacts(const std::string& root);

// Flushes everything written to the filesystem that holds `path` to its device; false when it
// could not.
bool PlatformSyncFilesystem(const std::string& path);

// Opens a path or web address with the desktop's default application (file manager, browser).
bool PlatformOpenExternal(const std::string& target);

}  // namespace pellaro
