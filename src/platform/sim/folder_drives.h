// Folder drives: every subfolder of one folder stands for a removable drive, so the program can
// be tried, and tested end to end, without USB sticks.
#pragma once

#include <string>
#include <vector>

#include "platform/drive_events.h"
#include "platform/drives.h"
#include "platform/eject_steps.h"

namespace pellaro {

// Files inside a drive folder that the backend reads.
inline constexpr const char* kFolderDriveLabelFile = ".label";      // first line: the label
inline constexpr const char* kFolderDriveEjectedFile = ".ejected";  // written by Eject: gone
inline constexpr const char* kFolderDriveBusyFile = ".busy";        // present: cannot be ejected
// The drive's identity, one fact per file, first line; a fact without its file stays empty.
inline constexpr const char* kFolderDrivePortFile = ".port";              // "1-2.3", "Port_#0003.Hub_#0002"
inline constexpr const char* kFolderDriveSerialFile = ".serial";
inline constexpr const char* kFolderDriveCapacityFile = ".capacity";      // bytes
inline constexpr const char* kFolderDriveFileSystemFile = ".filesystem";  // "vfat", "FAT32", ...
inline constexpr const char* kFolderDriveFreeFile = ".free";              // bytes

class FolderDrives : public DriveProvider {
 public:
  // `folder` holds the drives; it need not exist yet.
  explicit FolderDrives(std::string folder, EjectRetryPolicy policy = {});

  // Every visible, not ejected subfolder, by name; label from .label, else the folder's name;
  // identity from the fact files (a number that does not read as one is left out).
  std::vector<DriveInfo> Drives() override;

  // Marks the drive ejected, which drops it from the list. A drive with a .busy file stays in
  // use through every attempt (kEjectBusy); a root that is not a drive here gives
  // kEjectOpenFailed. Safe to call from any thread.
  int Eject(const std::string& root) override;

  // Looks at the folder again and reports the drives that came and went since the last look.
  // The caller runs it on its event thread (a folder watcher, a timer).
  void Rescan();

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  EjectRetryPolicy policy_;
  SeenRoots seen_;
};

// The demo set-up under `base`: `base`/drives with three drive folders and `base`/files with a
// few files to copy, each made only when it is missing or empty. Returns false when a folder
// could not be made.
struct DemoFolders {
  std::string drives;
  std::string files;
};
bool PrepareDemoFolders(const std::string& base, DemoFolders& made);

}  // namespace pellaro
