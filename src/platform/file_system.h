// File-system facts and small file operations whose answer differs by OS: attributes, drive
// roots, path limits, folder creation, the write-a-temporary-then-rename helper. On Windows every
// path goes to the wide calls in the long-path form ("\\?\"), so folders past 260 characters
// work; the C runtime's stat, and so std::filesystem, takes neither that form nor such paths there.
#pragma once

#include <string>

namespace pellaro {

// The path's attributes in the Windows encoding (see base/utilities.h, Attribute); kNoAttributes
// when unreadable. Windows stores them; on POSIX they are derived: hidden when the name begins
// with "."; read-only when no write bit is set; reparse point for a symbolic link; archive for
// every file; system never.
inline constexpr unsigned kNoAttributes = 0xFFFFFFFFu;
unsigned PathAttributes(const std::string& path);

// True where the system keeps attributes of its own (Windows). Elsewhere they follow from the
// name and the mode, so a scan that only wants the hidden or system bits need not ask for them.
bool AttributesAreStored();

// Sets a file's attribute bits; failures are ignored. On POSIX only the read-only bit has a
// meaning: set, it clears the write bits; clear, it restores the owner's.
void SetAttributesQuietly(const std::string& path, unsigned attributes);

// True for the root of a drive: "X:\" on Windows; "/" or a mount point on POSIX.
bool IsDriveRoot(const std::string& folder);

// True when the path's last-modified time can be read; false on any failure.
bool FileExists(const std::string& path);

// True when the path's attributes can be read and include the directory bit.
bool IsFolder(const std::string& path);

// True for an existing folder, asked as cheaply as the system allows (a scan asks it for every
// folder it meets).
bool IsDirectory(const std::string& path);

// Creates a folder with its missing parents. True when the folder exists afterwards; otherwise
// `why` says what stopped it.
bool MakeFolders(const std::string& path, std::string& why);

// True when the path names an existing plain file (not a folder, device or pipe) that the file
// system opens for querying. No read access is needed, and nothing is opened that could wait
// (a pipe) or have effects (a device).
bool FileCanBeOpened(const std::string& path);

// True when a path is too long to be scanned: MAX_PATH characters on Windows, PATH_MAX bytes on
// POSIX.
bool IsLongPath(const std::string& path);

// Why an existing path given as a file cannot be copied as one ("not a regular file" for a pipe,
// socket or device, or a link to one), learnt without opening it; empty for a plain file or a
// path that is not there (the copy names that itself).
std::string NotAFileReason(const std::string& path);
inline constexpr const char* kNotARegularFile = "not a regular file";

// A path typed on a command line as the system should read it. On Windows "G:" alone is drive
// G's root (the system would read the current folder of drive G); elsewhere it is unchanged.
std::string CommandLinePath(const std::string& operand);

// Writes `contents` as the whole new content of `path`. The bytes go to a temporary file in
// the same folder, are flushed to the device and then renamed over `path`, so a failure (a
// folder that cannot be written, a full disk) leaves an existing file as it was and no
// half-written file under the chosen name. A replaced file keeps its permissions. Returns why it
// failed, empty on success.
std::string WriteFileReplacing(const std::string& path, const std::string& contents);

}  // namespace pellaro
