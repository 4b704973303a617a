// Checks before anything is written to a drive: the files fit, none is larger than the drive's
// filesystem allows, no name or path is one it refuses. Facts come in as data, so every rule is
// tested without the filesystem at hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utilities.h"
#include "platform/file_copy.h"

namespace pellaro {


// The rules of a filesystem type, from a table; an unknown type has no limits.
struct FilesystemRules {
  std::string name;              // as users know it: "FAT32", "exFAT", "NTFS"
  std::uint64_t maxFileSize = 0;  // 0: no limit worth checking
  bool windowsNames = false;     // refuses < > : " | ? * \ and control characters, trailing dot or space, CON, NUL, ...
  std::size_t maxNameBytes = 0;  // one name; 0: no limit
  std::size_t maxPathChars = 0;  // below the root; 0: no limit
};
FilesystemRules RulesOf(const std::string& type);

// One file the run will write to the drive.
struct PlannedFile {
  std::string relative;             // below the drive root, with the run's separator
  std::uint64_t size = 0;
  std::uint64_t replacedSize = 0;   // the file it replaces, 0 when new
};

// Why the drive cannot take the files, one reason a line ("needs 3.2 GB, has 1.9 GB free";
// "big.iso is larger than FAT32 allows"); empty when it can.
std::vector<std::string> CheckDriveBeforeWriting(const FilesystemFacts& facts, const std::vector<PlannedFile>& files,
                                                 char sep = kSep);

// True when a file on a drive of filesystem `type` whose modification time is `copyMinusSource`
// away from its source's may be the same file: within what the filesystem can store (2 s on
// FAT, 10 ms on exFAT, 100 ns on NTFS, exact on ext4, btrfs, xfs and tmpfs, 2 s when unknown),
// and on FAT, which keeps local time, also exactly an hour either way (a change of daylight
// saving time since the copy was made).
bool SameModificationTime(const std::string& type, std::chrono::nanoseconds copyMinusSource);

// "3.2 GB", "512 kB", "0 B": powers of 1000, one decimal, as stick sizes are sold.
std::string ShortBytes(std::uint64_t bytes);

// The files that the source rows put on one drive (plan destinations, folder rows walked),
// with the size of each file already there. Unreadable entries are left to the copy to name.
std::vector<PlannedFile> PlannedFilesOf(const std::vector<std::string>& sources, const std::string& root, double depth,
                                        char sep = kSep);

}  // namespace pellaro
