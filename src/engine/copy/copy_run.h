// The simultaneous run without windows: every source row onto every ticked drive, the drives of
// one batch written side by side. The main window, the command line and the single-slot run use it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/utilities.h"
#include "engine/copy/progress_copy.h"
#include "engine/copy/read_once.h"

namespace pellaro {

// What kind of failure an entry or a drive met, so that the windows and the command line name
// it in the same few words (failure_text.h) without reading the sentence in `cause`.
enum class FailureCause {
  Other,             // the sentence says it all (a name the drive refuses, a folder in the way, ...)
  DriveFull,
  WriteProtected,    // a read-only filesystem, a write-protect switch, a folder the user may not write
  DriveRemoved,      // gone during the run
  DriveChanged,      // no longer the filesystem it was at the start (unmounted, replaced)
  NotWritable,       // refused to be written for no reason the system tells
  FlushFailed,
  VerifyFailed,
  DoesNotFit,        // the checks before writing: too little room, a file or name the filesystem refuses
  SourceMissing,     // the source file or folder is not there
  SourceUnreadable,
  NotAFile,          // a pipe, socket or device where a file was listed
  SourceChanged,     // the source changed while it was being copied
};

// One entry (file or folder) that did not reach a drive, and why. For a drive that was skipped
// or lost as a whole, source and destination are empty.
struct EntryFailure {
  std::string source;
  std::string destination;
  std::string cause;
  FailureCause kind = FailureCause::Other;
};

struct DriveResult {
  std::string root;
  bool reached = false;   // the run came to this drive
  bool writable = true;   // passed the write test when the run came to it
  bool stopped = false;   // a stop cut its copy short
  bool synced = false;    // flushed to the device (one filesystem sync) before it was finished
  bool verified = false;  // every file written was read back from the device and matched its source
  std::uint64_t entries = 0;  // files copied and folders made
  std::uint64_t bytes = 0;    // bytes of the files copied
  // Files already on the drive as they are at the source (RunOptions::skipUnchanged), left as
  // they were, and their bytes; counted in neither `entries` nor `bytes`.
  std::uint64_t unchanged = 0;
  std::uint64_t unchangedBytes = 0;
  std::vector<EntryFailure> failures;
  double seconds = 0;  // from its first copy to the end of its flush

  // A drive failed when it refused the write test or any entry did not reach it.
  bool Failed() const { return !writable || !failures.empty(); }
};

// One line naming a failed drive and how many entries did not reach it, for the final report:
// "G:\ failed: 3 entries could not be copied."
std::string FailureSummary(const DriveResult& drive);

struct RunResult {
  // In the order of RunOptions::driveRoots; a root that is the same folder as an earlier one is
  // left out (see DistinctDriveRoots).
  std::vector<DriveResult> drives;
  bool stopped = false;
  bool AnyFailed() const;
};

struct RunOptions {
  std::vector<std::string> sources;     // source rows as listed: files, folders ending in sep, drive roots
  std::vector<std::string> driveRoots;  // ticked drive roots in list order, each ending in sep
  double depth = 0;                     // preserve depth (PreserveDepthOf)
  int batchSize = 1;                    // drives written side by side
  char sep = kSep;
  // A file already on the drive with its source's size and modification time (within what the
  // drive's filesystem can store, see SameModificationTime) is not copied again but counted as
  // unchanged; with `verify`, it is still read back and compared with its source.
  bool skipUnchanged = false;
  CopyRoutine copy;                                      // empty: the platform routine
  std::function<bool(const std::string&)> writeTest;    // empty: IsFolderWritable
  std::function<bool(const std::string&)> syncDrive;    // empty: PlatformSyncFilesystem
  // Read every file written back from the device once the drive is flushed, and compare it with
  // the hash of what was read from its source (the copy routine's). A file the routine did not
  // hash cannot be verified: the drive is then not "Verified", though not failed either.
  bool verify = false;
  std::function<HashOutcome(const std::string&)> readBack;     // empty: PlatformReadBackHash
  std::function<std::string(const std::string&)> driveIdentity;  // empty: PlatformVolumeIdentity
  // The drive's filesystem for the checks before writing; empty: PlatformFilesystemFacts.
  std::function<FilesystemFacts(const std::string&)> filesystemFacts;
  // Source bytes that may wait in memory for a drive when each file is read once for the drives
  // of a batch: a drive slower than the others holds them back by at most this much.
  std::uint64_t readOnceBuffer = std::uint64_t{16} << 20;
  // Gives a staged copy its final name; empty: PlatformPublishFile.
  std::function<std::string(const std::string& staged, const std::string& destination)> publish;
};

// Staged copies are published in groups: one filesystem flush for the group, then the renames.
// A flush per file costs several times the copy of a small file on a stick.
inline constexpr std::size_t kPublishGroupFiles = 256;
inline constexpr std::uint64_t kPublishGroupBytes = std::uint64_t{64} << 20;

// The cause of a drive that stopped being the mounted filesystem it was at the start.
inline constexpr const char* kDriveChanged =
    "The drive is no longer the one the copy started on (removed, unmounted or replaced); nothing more was written to it.";

// "verify failed: <file> differs"
std::string VerifyFailedCause(const std::string& file);

// The roots in their order, each folder once: a root that leads to the same folder as an earlier
// one (another spelling, a link) is left out. Different folders on one filesystem stay.
std::vector<std::string> DistinctDriveRoots(const std::vector<std::string>& roots);

// Texts of the refusals that come before anything starts.
inline constexpr const char* kBatchTooSmallMessage =
    "The number of drives to copy to at a time must be 1 or more.";
// "<source> is, or contains, the destination drive <root>. ..." for the first such pair.
std::string SelfCopyMessage(const std::string& source, const std::string& root);

// Refusals before the run starts: a batch size below 1, a folder or drive source that is, or
// contains, one of the destination drives. Empty when the run may start.
std::string CheckRun(const RunOptions& options);

// Refusal of a file the program would write (a report) that could touch an input or a drive:
// it is a source, lies inside a source folder row, or lies on a destination drive. Empty when
// it may be written.
std::string CheckOutputFile(const std::string& path, const RunOptions& options);

// Live counters of one drive, read from any thread while the run goes.
struct DriveProgress {
  std::string root;
  bool active = false;    // being written or flushed right now
  bool finished = false;  // flushed and reported
  bool verifying = false;  // its files are being read back
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;  // every file of every source row, as scanned at the start
  std::uint64_t entries = 0;
  std::uint64_t failures = 0;
  std::uint64_t unchanged = 0;  // files left as they were (their bytes count in bytesDone)
};

struct RunSnapshot {
  enum class Phase { NotStarted, Scanning, Copying, Flushing, Finished };
  Phase phase = Phase::NotStarted;
  std::size_t sourceIndex = 0;  // the source row being copied, from 0
  std::size_t sourceCount = 0;
  std::vector<std::string> batch;  // the roots of the batch being written
  std::vector<DriveProgress> drives;
};

// What the run tells as it goes. Calls come from the run's own threads, one at a time (never
// overlapping); a window hands them over to its own thread (queued signals).
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The drives of one batch start on one source row (0-based). When one batch holds every drive,
  // each drive goes through the rows at its own pace and a row is announced when the first
  // drive reaches it.
  virtual void BatchStarted(std::size_t /*sourceIndex*/, const std::vector<std::string>& /*roots*/) {}
  // One file copied or one folder made on a drive.
  virtual void EntryCopied(const std::string& /*root*/, const std::string& /*source*/,
                           const std::string& /*destination*/) {}
  virtual void EntryFailed(const std::string& /*root*/, const EntryFailure& /*failure*/) {}
  // One source row is done on one drive; `failures` of its entries did not get there (0: all
  // did). Not called for rows that a stop, or a drive given up on an earlier row, left out.
  virtual void RowFinished(const std::string& /*root*/, std::size_t /*sourceIndex*/, std::size_t /*failures*/) {}
  // The drive is done: everything it got is on the device.
  virtual void DriveFinished(const DriveResult& /*result*/) {}
  virtual void RunFinished(const RunResult& /*result*/) {}
};

class CopyRun {
 public:
  explicit CopyRun(RunOptions options, RunObserver* observer = nullptr);
  // Cancels (see Cancel) and waits for the end.
  ~CopyRun();
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  // Runs on a thread of its own and returns at once. Throws std::invalid_argument with the
  // CheckRun text when the run is refused. Once only.
  void Start();
  // Runs on the calling thread until the end. Throws like Start. Once only.
  RunResult Run();

  // No new file starts; the files being written finish, then every drive that got something is
  // flushed and the run ends.
  void RequestStop();
  // As RequestStop, and the files being written stop at once (the drives keep their old files);
  // the drives are not flushed. For closing the program.
  void Cancel();

  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Waits for the end (at once when the run never started); false when the time ran out first.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();

  RunSnapshot Snapshot() const;
  // Bytes read from the sources to copy them, when each file is read once for a batch (0 when
  // every drive reads for itself): with one batch, the payload once.
  std::uint64_t SourceBytesRead() const { return sourceBytesRead_.load(); }
  // The outcome; complete once Finished().
  const RunResult& Result() const { return result_; }

 private:
  struct SourcePlan;
  struct DriveState;
  class SlotPool;
  struct Feed;

  void Execute();
  void Scan();
  void CopyAll();
  void SetBatch(std::vector<std::string> roots);
  void CopyOneBatch();
  void GuardedStep(std::size_t sourceIndex, DriveState& drive);
  void CopyStep(std::size_t sourceIndex, DriveState& drive);
  void CopyFolderRow(const SourcePlan& source, DriveState& drive, const std::string& destFolder);
  bool CopyOneFile(const std::string& from, const std::string& to, std::uint64_t size, DriveState& drive,
                   std::size_t file);
  bool CopyFromFeed(const std::string& from, const std::string& to, DriveState& drive, std::size_t file);
  std::shared_ptr<OpenFolder> FolderOf(DriveState& drive, const std::string& folder, std::string& why);
  void AssignFiles();
  std::unique_ptr<Feed> StartFeed(std::size_t first, std::size_t end, std::vector<DriveState*> drives);
  void EndFeed(std::unique_ptr<Feed>& feed);
  // Ends a feed however its scope is left: a stop must never reach a reader that is gone.
  struct FeedScope {
    CopyRun* run;
    std::unique_ptr<Feed> feed;
    ~FeedScope();
  };
  bool LeaveUnchanged(const std::string& from, const std::string& to, DriveState& drive,
                      const OpenFolder* folder = nullptr, const std::string& name = {});
  bool CheckBeforeWriting(DriveState& drive);
  FailureCause WhyNotWritable(const std::string& root) const;
  bool EnsureFolder(const std::string& folder, DriveState& drive, const std::string& sourceForReport);
  void Fail(DriveState& drive, EntryFailure failure);
  void Copied(DriveState& drive, const std::string& source, const std::string& destination);
  static DriveResult ResultOf(DriveState& drive);
  void CheckDriveAfterFailure(DriveState& drive);
  void StartFlush(DriveState& drive);
  void Flush(DriveState& drive);
  bool SameDrive(DriveState& drive);
  void LoseDrive(DriveState& drive, const char* cause, FailureCause kind);
  bool PublishPending(DriveState& drive);
  void DiscardPending(DriveState& drive);
  void Verify(DriveState& drive);
  void RemoveTemporaries(const std::string& folder);

  RunOptions options_;
  bool platformCopy_ = false;  // options_.copy is the platform routine: it is called directly
  bool readOnce_ = false;      // each source file is read once for the drives of a batch (ReadOnce)
  bool customPublish_ = false;  // options_.publish was given: staged copies are published through it
  RunObserver* observer_;
  std::mutex observerMutex_;
  std::vector<SourcePlan> sources_;
  std::vector<std::unique_ptr<DriveState>> drives_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<int> phase_{0};
  std::atomic<std::size_t> sourceIndex_{0};
  mutable std::mutex batchMutex_;
  std::vector<std::string> batch_;
  bool started_ = false;

  std::vector<ReadOnce::Source> files_;  // every file to copy, in the order the drives copy them
  std::mutex feedMutex_;
  std::vector<ReadOnce*> feeds_;  // running, for a stop to reach
  std::atomic<std::uint64_t> sourceBytesRead_{0};

  std::mutex flushMutex_;
  std::vector<std::thread> flushers_;

  RunResult result_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  mutable std::mutex endMutex_;
  std::condition_variable endCv_;
};

}  // namespace pellaro
