// One file copied on a worker thread of its own, watched (and stopped) from the caller's thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/file_copy.h"

namespace pellaro {

// The routine that copies one file; the platform's by default, a recording double in tests.
using CopyRoutine = std::function<CopyOutcome(const std::string& source, const std::string& destination,
                                              const CopyProgressFn& progress)>;

// The platform routine, as a CopyRoutine.
CopyRoutine PlatformCopyRoutine();

// The one-file copier: a single file copied and watched, for a caller that copies files one at a
// time. The runs (CopyRun and the single-slot session) do not use it: they stage, flush and publish
// files in groups, which a copier of one file cannot do.
class clsProgressCopy {
 public:
  enum : int { kIdleOrDone = 0, kCopying = 1, kFailed = 2 };

  explicit clsProgressCopy(CopyRoutine routine = PlatformCopyRoutine());
  // A running copy is cancelled and waited for.
  ~clsProgressCopy();
  clsProgressCopy(const clsProgressCopy&) = delete;
  clsProgressCopy& operator=(const clsProgressCopy&) = delete;

  const std::string& SourceFileName() const { return sourceFileName_; }
  void SetSourceFileName(std::string path) { sourceFileName_ = std::move(path); }
  const std::string& DestinationFileName() const { return destinationFileName_; }
  void SetDestinationFileName(std::string path) { destinationFileName_ = std::move(path); }

  // Bytes copied over the file's size, as last reported; not reset by Copy. A file of size 0
  // reports 1.
  float Progress() const { return progress_.load(std::memory_order_relaxed); }

  // 1 while the worker runs (decided by the worker's own end), else 0 after success (or before
  // any copy) and 2 after a failure or a cancel.
  int State() const;

  // Starts copying SourceFileName to DestinationFileName on a new worker thread at the lowest
  // priority and returns at once. Ignored while a copy runs.
  void Copy();

  // Asks a running copy to stop; false (and nothing changed) when none runs. With `Wait`, returns
  // once the worker has ended.
  bool Cancel(bool Wait);

  // Why the last copy failed; meaningful once State() is 2 after a Copy.
  CopyOutcome LastOutcome() const;

 private:
  void Work();

  CopyRoutine routine_;
  std::string sourceFileName_;
  std::string destinationFileName_;
  // Stable copies of the names for the worker, kept until the next Copy.
  std::string workerSource_;
  std::string workerDestination_;

  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<int> result_{-1};  // nonzero success, 0 failure; -1 prepared
  std::atomic<int> cancel_{0};
  std::atomic<float> progress_{0.0F};
  CopyOutcome outcome_;  // written by the worker before it clears running_
};

}  // namespace pellaro
