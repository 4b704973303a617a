// The platform's routine that copies one file, with progress and cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pellaro {

// Called on the copying thread at the start and after each chunk; return false to stop.
using CopyProgressFn = std::function<bool(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

struct CopyOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string error;  // why it failed, in words a user can act on
};

// Copies source to destination, replacing an existing destination only once the new copy is
// complete: the data goes to a temporary file in the destination folder that is renamed over
// the destination at the end. A failed or cancelled copy removes the temporary file and leaves
// an existing destination as it was. Keeps the modification time.
CopyOutcome PlatformCopyFile(const std::string& source, const std::string& destination,
                             const CopyProgressFn& progress);

// Flushes everything written to the filesystem that holds `path` to its device.
bool PlatformSyncFilesystem(const std::string& path);

// Opens a path or web address with the desktop's default application (file manager, browser).
bool PlatformOpenExternal(const std::string& target);

}  // namespace pellaro
