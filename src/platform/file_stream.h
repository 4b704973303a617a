// One read of a source serving several drives: the source is read in chunks on one thread, and
// each drive writes its copy from those chunks into a folder it holds open. Working relative to
// open folders saves a walk of the whole path per call and keeps every write on the filesystem
// the folder was opened on, even if the drive's mount folder is replaced meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_copy.h"

namespace pellaro {

// False where the system does not offer these; the runs then copy drive by drive.
bool PlatformReadOnceOffered();

// What a copy takes over from its source.
struct SourceFacts {
  std::uint64_t size = 0;
  std::uint32_t mode = 0;      // permission bits
  std::int64_t accessed = 0;   // nanoseconds from the platform's epoch
  std::int64_t modified = 0;
};

// A folder held open; files are made, looked up and renamed relative to it.
class OpenFolder {
 public:
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Opens an existing folder; null with `error` set (why, in a user's words) when it cannot.
  static std::shared_ptr<OpenFolder> Open(const std::string& path, std::string& error);
  // Makes the folder `name` in this one, or takes the one that is there, and opens it. `path` is
  // its whole path, kept for messages and for callers that need it.
  std::shared_ptr<OpenFolder> Make(const std::string& name, const std::string& path, std::string& error) const;

  const std::string& Path() const { return path_; }
  // Made by this program just now: it is empty, so there is nothing in it to look up or clean.
  bool Fresh() const { return fresh_; }

  // The file `name` in this folder, links not followed.
  FileStamp Stamp(const std::string& name) const;
  // Gives the staged copy `stagedName` the name `name`, replacing what is there. Empty on
  // success, else why not ("Cannot write <destination>: ..."); a failed publish removes the copy.
  std::string Publish(const std::string& stagedName, const std::string& name, const std::string& destination) const;
  void Discard(const std::string& stagedName) const;

 private:
  friend class StagedCopy;
  friend class ReadOnceSource;
  OpenFolder() = default;
  std::intptr_t handle_ = -1;
  std::string path_;
  bool fresh_ = false;
};

// A source file opened for one read.
class ReadOnceSource {
 public:
  ReadOnceSource() = default;
  ~ReadOnceSource();
  ReadOnceSource(const ReadOnceSource&) = delete;
  ReadOnceSource& operator=(const ReadOnceSource&) = delete;

  // Opens `path` (the file `name` in `folder` when a folder is given). Empty on success, else
  // the failure as PlatformCopyFile names it: missing, a folder, not a regular file, unreadable.
  std::string Open(const std::string& path, const OpenFolder* folder = nullptr, const std::string& name = {});
  const SourceFacts& Facts() const { return facts_; }
  // Reads up to `size` bytes: how many were read, 0 at the end, -1 with `error` set.
  long long Read(char* buffer, std::size_t size, std::string& error);
  // True when the source still has the size and time it had when opened.
  bool Unchanged() const;
  void Close();
  // The kind of the last failure of Open or Read.
  CopyFault Fault() const { return fault_; }

 private:
  std::intptr_t handle_ = -1;
  std::string path_;
  SourceFacts facts_;
  CopyFault fault_ = CopyFault::Other;
};

// A copy written under a temporary name in an open folder, published later by the folder.
class StagedCopy {
 public:
  StagedCopy() = default;
  // Removes the temporary unless Finish succeeded.
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Opens a fresh temporary in `folder` for the copy `destination` (its whole path, for
  // messages) of the source described by `facts`. Empty on success, else why not.
  std::string Create(const OpenFolder& folder, const std::string& destination, const SourceFacts& facts);
  std::string Write(const char* data, std::size_t size);
  // Gives the copy the source's permissions and times, hands its data to the device without
  // waiting, and closes it: it waits under StagedName() for OpenFolder::Publish.
  std::string Finish(const SourceFacts& facts);
  // Removes the temporary.
  void Abandon();
  const std::string& StagedName() const { return stagedName_; }
  // The kind of the last failure of Create, Write or Finish.
  CopyFault Fault() const { return fault_; }

 private:
  CopyFault fault_ = CopyFault::Other;
  std::intptr_t handle_ = -1;
  std::intptr_t folder_ = -1;
  std::string stagedName_;
  std::string destination_;
  std::uint64_t size_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t handedOver_ = 0;
  bool reserved_ = false;
  bool modeSet_ = false;  // created with the source's permissions already
  bool finished_ = false;
};

}  // namespace pellaro
