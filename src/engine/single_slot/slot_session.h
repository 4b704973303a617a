// The single-slot run: one drive after another is filled with the source list as it arrives,
// and every step is logged. Plain C++: the run window only wires its controls to it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utilities.h"
#include "engine/copy/copy_run.h"
#include "engine/drives/copy_run_flag.h"
#include "engine/single_slot/slot_task.h"

namespace pellaro {

inline constexpr std::string_view kStatusCopying = "Status: Copying..";
inline constexpr std::string_view kStatusFinished = "Finished copying. Please insert the next USB in the same slot.";
// While no drive is being filled and none has been yet.
inline constexpr std::string_view kStatusWaiting = "Please insert a USB in the slot to copy onto it.";
inline constexpr std::string_view kStatusRemoved = "USB removed. Please insert the next USB in the same slot.";
// While the files just written are read back from the drive and compared with their sources.
inline constexpr std::string_view kStatusVerifying = "Status: Verifying..";
inline constexpr std::string_view kLogInsertNext =
    "Please insert the next USB in the same slot or press 'Finished' button";

// "Status: Copying.. report.pdf (42%)": the entry being copied and how much of the drive is done.
std::string CopyingStatus(const std::string& name, int percent);
// The end status of a drive that did not get every file: "USB #2 failed: the drive is full.
// Please insert the next USB in the same slot." (`why` without its full stop).
std::string SlotFailedStatus(int counter, const std::string& why);
// `why` for SlotFailedStatus from the engine's words for the first failed entry of a drive:
// the drive full, write-protected or gone when the words say so, otherwise how many entries
// did not get there.
std::string BriefCause(const std::string& cause, std::size_t entries);

// "Copy multiple drives started with USB #1" for the first drive of a run window, then
// "USB #2 inserted", "USB #3 inserted", ...
std::string UsbLogLine(int counter);
// The same with what tells the drive apart, when the system gave it:
// "USB #3 inserted (Hub 2 · Port 3, serial 4C530001)". An empty `identity` adds nothing.
std::string UsbLogLine(int counter, const std::string& identity);
// The log line of a drive whose every file was read back and matched: "USB #2 verified: ...".
std::string UsbVerifiedLine(int counter);

// How far a drive's filling may go on. The window's thread sets it; the engine run that copies
// the drive's current entry hears it at once.
class SlotStop {
 public:
  // The window is closing: the file being written is finished, nothing after it starts.
  void AfterFile();
  // The drive was pulled out: the file being written is abandoned (the drive keeps its old file).
  void Now();
  bool afterFile() const { return afterFile_.load(); }
  bool now() const { return now_.load(); }
  bool Any() const { return afterFile() || now(); }

  // The run copying the current entry, while it runs (called on the worker).
  void Attach(CopyRun* run);
  void Detach();

 private:
  std::mutex mutex_;
  CopyRun* run_ = nullptr;
  std::atomic<bool> afterFile_{false};
  std::atomic<bool> now_{false};
};

// The parts of the copy engine the run uses; empty ones are the engine's own. Tests put in
// doubles to fail a copy, refuse a drive or act in the middle of a copy.
struct SlotCopyTools {
  CopyRoutine copy;                                   // the copy run's own (staged)
  std::function<bool(const std::string&)> writeTest;  // IsFolderWritable
  std::function<bool(const std::string&)> syncDrive;  // PlatformSyncFilesystem
  std::function<HashOutcome(const std::string&)> readBack;  // PlatformReadBackHash
};

enum class SourceKind { WholeDrive, Folder, File };

// A source row's kind after FixDoubleBackslashes: a whole drive when it is the root of one of
// `driveRoots` (the drives the platform lists) or, with '\\', any text of three characters
// ("D:\"); a folder when it ends in the separator; a file otherwise.
SourceKind KindOfSource(std::string_view source, char sep = kSep, const std::vector<std::string>& driveRoots = {});

class SlotSession {
 public:
  // What the session needs of the windows.
  struct Hooks {
    std::function<std::vector<std::string>()> tickedDrives;  // roots of the ticked drive rows, in order
    std::function<std::vector<std::string>()> sources;       // the source rows, in order
    std::function<std::vector<std::string>()> driveRoots;    // every drive's root, to tell whole-drive rows
    // The preserve depth of the copy plan, the one the list window's preview uses: files go
    // where the preview said they would.
    std::function<double()> depth;
    std::function<void(const std::string&)> log;      // AddLogItem
    std::function<void(const std::string&)> status;   // the status line
    std::function<void(const std::string&)> message;  // a message box with an OK button
    std::function<void(bool)> busy;                   // busy pointer on or off
    std::function<void()> rebuildPreview;             // the list window's preview
    std::function<void()> closeWhenStopped;           // a close waited for the run: close now
    // DriveIdentityText of the drive at a root, for its first log line; empty: not shown.
    std::function<std::string(const std::string& root)> driveIdentity;
    // The main window's settings, read when a run starts; empty: off. With `verify`, every file
    // written is read back from the drive and compared with its source; with `skipUnchanged`, a
    // file already on the drive as it is at the source is left as it is.
    std::function<bool()> verify;
    std::function<bool()> skipUnchanged;
  };

  SlotSession(Hooks hooks, StepRunner runner, SlotCopyTools tools = {}, char sep = kSep);
  ~SlotSession();
  SlotSession(const SlotSession&) = delete;
  SlotSession& operator=(const SlotSession&) = delete;

  // The window became active: the USB counter restarts at 1, then CopyFiles.
  void Activate();
  // One copy run over the chosen destinations; without one, before the first drive, the status
  // asks for a drive. While a run goes on, a further run waits for it.
  void CopyFiles();
  // A volume arrived: it becomes the arrived drive and is served by CopyFiles, at once or,
  // while a run goes on, after it, in arrival order.
  void VolumeArrived(const std::string& root);
  // A volume left: the status asks for the next drive, the arrived drive is forgotten, and a
  // run that writes to that drive stops writing to it.
  void VolumeRemoved(const std::string& root);
  // "Finished" or the close box. True when the window may close now; otherwise the run stops
  // after the file being written, and closeWhenStopped is called when it has.
  bool RequestClose();
  // Stops writing at once (the window is being destroyed).
  void Abandon();

  bool running() const { return running_; }
  int usbCounter() const { return counter_; }
  // A new run of the window: the count starts at 1 and every drive may be filled again.
  void resetUsbCounter() {
    counter_ = 1;
    served_.clear();
  }
  const std::string& arrivedDrive() const { return arrived_; }

 private:
  // What kept one drive from getting every file: empty when nothing did.
  struct DriveTally {
    std::size_t failedEntries = 0;
    std::string firstCause;  // in full
    std::string why;         // for the status; set for the whole drive (unwritable, removed, not flushed)
    // With verification: engine runs whose every file was read back and matched, and whether
    // any run was not (a file failed, or could not be read back).
    std::size_t verifiedRuns = 0;
    bool unverified = false;
  };
  // What the engine runs of one drive do beyond the copy, as the settings said at the start.
  struct RunSettings {
    bool verify = false;
    bool skipUnchanged = false;
  };
  SlotTask Run(std::vector<std::string> roots, bool caseA);
  SlotTask FillDrive(std::string root, std::vector<std::string> sources, double depth,
                     std::vector<std::string> driveRoots, RunSettings settings, DriveTally& tally);
  // The trap steps of one copy-then-log: the copy, the log line.
  struct EntrySteps {
    int copy;
    int log;
  };
  // One source entry onto the drive through the engine, then its log line: `shown` + " copied"
  // or " failed", or the engine's refusal. `cut` tells that a stop cut it short (nothing logged),
  // `lost` the engine's words when it gave the drive up (a failed write test after a failed
  // copy, a failed flush, another drive in its place).
  SlotTask CopyAndLog(std::string entry, std::string root, double depth, RunSettings settings,
                      std::shared_ptr<SlotStop> stop, EntrySteps steps, std::string shown, bool& cut,
                      std::string& lost, DriveTally& tally);
  // Told from a worker when an engine run starts to read its files back: the status says so
  // on the window's thread, while the step that runs it is still in hand.
  struct VerifyNotice;
  std::function<void()> VerifyingNotifier(const std::shared_ptr<VerifyNotice>& notice,
                                          const std::shared_ptr<SlotStop>& stop);
  void AfterRun();
  bool SameDrive(const std::string& a, const std::string& b) const;
  bool Removed(const std::string& root) const;
  bool Served(const std::string& root) const;

  Hooks hooks_;
  StepRunner runner_;
  std::shared_ptr<const SlotCopyTools> tools_;
  char sep_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  int counter_ = 1;
  std::string arrived_;
  std::deque<std::string> waiting_;  // arrivals during a run, in order
  bool pendingRun_ = false;          // a CopyFiles asked for during a run
  bool running_ = false;
  std::optional<CopyRunScope> writing_;  // "Eject All" waits while the run writes
  bool closing_ = false;
  SlotTask task_;
  std::shared_ptr<SlotStop> stop_;   // of the drive being filled
  std::string currentRoot_;          // the drive being filled
  std::vector<std::string> runRoots_;
  std::vector<std::string> removedInRun_;
  // Drives filled since they arrived (or since the window became active): a later run, such as
  // the one an arrival queued during a run that already served every ticked drive, skips them.
  std::vector<std::string> served_;
};

}  // namespace pellaro
