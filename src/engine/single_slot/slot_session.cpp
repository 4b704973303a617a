// The single-slot run: one drive after another is filled with the source list as it arrives.
#include "engine/single_slot/slot_session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "base/error_trap.h"
#include "base/path_text.h"
#include "engine/copy/copy_plan.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// The subfolders and files directly in a drive's root, each in name order.
struct DriveListing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::string refusal;  // why the drive is not copied at all
};

DriveListing ListDrive(const std::string& folder) {
  DriveListing out;
  for (FolderEntry& e : ReadFolder(folder).entries) {
    if (e.kind == EntryKind::Folder) out.folders.push_back(std::move(e.name));
    if (e.kind == EntryKind::File) out.files.push_back(std::move(e.name));
  }
  return out;
}

// Creates a folder with its missing parents, up to `attempts` times while it does not exist.
bool MakeFolder(const std::string& folder, int attempts) {
  for (int i = 0; i < attempts && !IsFolder(folder); ++i) {
    std::string why;
    MakeFolders(folder, why);
  }
  return IsFolder(folder);
}

// What became of one source entry on one drive.
struct EntryResult {
  bool ok = false;
  bool stopped = false;  // a stop cut it short
  std::string refusal;   // the engine refused it before starting (a drive copied into itself)
  std::size_t failures = 0;  // entries of it that did not reach the drive
  std::string cause;         // the first of them, in full
  bool driveLost = false;    // the engine gave the drive up (see DriveLoss)
  std::string driveCause;    // the engine's words for it
  // Files of it read back from the drive that differ from their sources: the source file when
  // the run copied it, else the drive's file.
  std::vector<std::string> verifyFailed;
  bool verified = false;  // every file it wrote or left was read back and matched
};

// The file a verification failure names, when `cause` is one (VerifyFailedCause's words).
std::optional<std::string> VerifiedFileOf(const std::string& cause) {
  static const std::string pattern = VerifyFailedCause(std::string(1, '\x01'));
  static const std::string head = pattern.substr(0, pattern.find('\x01'));
  static const std::string tail = pattern.substr(pattern.find('\x01') + 1);
  if (cause.size() <= head.size() + tail.size() || cause.compare(0, head.size(), head) != 0 ||
      cause.compare(cause.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  return cause.substr(head.size(), cause.size() - head.size() - tail.size());
}

// What the engine runs of one drive do beside the copy.
struct RunChoices {
  bool verify = false;
  bool skipUnchanged = false;
  std::function<void()> verifying;  // called on the worker before a file is read back
};

// The run tests the drive once, when it comes to it, and again whenever a copy fails. The
// engine's own test when it reaches the drive is skipped (one engine run is made per entry, or
// per few rows); the one after a failed copy, which tells a full or pulled drive, is kept.
std::function<bool(const std::string&)> TestAfterFailures(const std::function<bool(const std::string&)>& test) {
  auto reached = std::make_shared<std::atomic<bool>>(false);
  return [test, reached](const std::string& root) { return reached->exchange(true) ? test(root) : true; };
}

// A failure of the drive as a whole; a file that read back wrong is that file's failure.
bool IsDriveFailure(const EntryFailure& f) {
  return f.source.empty() && f.destination.empty() && !VerifiedFileOf(f.cause);
}

// The first failure of a drive, in full: the entry (when there is one) and the engine's words.
std::string CauseOf(const DriveResult& drive) {
  for (const EntryFailure& f : drive.failures) {
    if (!f.source.empty()) return f.source + ": " + f.cause;
  }
  return drive.failures.empty() ? std::string() : drive.failures.front().cause;
}

// An engine run onto the one drive in the slot, at the plan's depth. The engine flushes a group
// of staged files before they take their names, and the drive at its end: a stick pulled at any
// moment holds each file whole or its old one.
// With verification, each run reads its own files back after its last flush.
RunOptions OneDriveOptions(const SlotCopyTools& tools, const std::string& root, double depth, char sep,
                           const RunChoices& choices) {
  RunOptions options;
  options.driveRoots = {root};
  options.depth = depth;
  options.batchSize = 1;
  options.sep = sep;
  options.copy = tools.copy;
  options.writeTest = TestAfterFailures(tools.writeTest);
  options.syncDrive = tools.syncDrive;
  options.verify = choices.verify;
  options.skipUnchanged = choices.skipUnchanged;
  if (choices.verify) {
    std::function<HashOutcome(const std::string&)> readBack = tools.readBack;
    if (!readBack) readBack = PlatformReadBackHash;
    options.readBack = [readBack, verifying = choices.verifying](const std::string& path) {
      if (verifying) verifying();
      return readBack(path);
    };
  }
  return options;
}

// Which source each file on the drive came from, to name a file that read back wrong.
class CopiedFiles : public RunObserver {
 public:
  void EntryCopied(const std::string&, const std::string& source, const std::string& destination) override {
    sourceOf[destination] = source;
  }
  std::map<std::string, std::string> sourceOf;
};

// One source entry onto one drive through the copy engine, at the plan's depth. The engine
// tests the drive, makes the plan's folders, copies each file into a temporary that replaces
// the old file only when complete and flushed, and stops as `stop` says.
EntryResult CopyEntry(const SlotCopyTools& tools, const std::string& row, const std::string& root, double depth,
                      char sep, const RunChoices& choices, SlotStop& stop) {
  RunOptions options = OneDriveOptions(tools, root, depth, sep, choices);
  options.sources = {row};
  EntryResult result;
  result.refusal = CheckRun(options);
  if (!result.refusal.empty()) return result;
  // A read-only file of that name is made writable, so that it can be replaced.
  if (!IsFolderRow(row, sep)) {
    const std::string dest = DestinationOfPair(row, root, depth, sep);
    if (FileExists(dest)) SetAttributesQuietly(dest, kAttrNormal);
  }
  CopiedFiles copied;
  CopyRun run(std::move(options), &copied);
  stop.Attach(&run);
  const RunResult outcome = run.Run();
  stop.Detach();
  const DriveResult& drive = outcome.drives.front();
  result.stopped = drive.stopped;
  result.ok = !drive.Failed() && !drive.stopped;
  result.verified = drive.verified && result.ok;
  if (drive.Failed()) {
    result.failures = std::max<std::size_t>(1, drive.failures.size());
    result.cause = CauseOf(drive);
    for (const EntryFailure& f : drive.failures) {
      if (const std::optional<std::string> file = VerifiedFileOf(f.cause)) {
        const auto it = copied.sourceOf.find(*file);
        result.verifyFailed.push_back(it != copied.sourceOf.end() ? it->second : *file);
        continue;
      }
      if (IsDriveFailure(f) && !result.driveLost) {
        result.driveLost = true;
        result.driveCause = f.cause;
      }
    }
  }
  return result;
}

// What the run learns of a drive and its rows before it copies anything.
struct DriveStart {
  bool writable = false;
  std::vector<bool> present;           // a file row whose file is there (a gone one is left out, unlogged)
  std::vector<std::uint64_t> bytes;    // of each row, for the percent done
};

DriveStart StartDrive(const SlotCopyTools& tools, const std::string& probeRoot, const std::vector<std::string>& rows,
                      const std::vector<SourceKind>& kinds, char sep) {
  DriveStart out;
  out.writable = tools.writeTest(probeRoot);
  out.present.assign(rows.size(), true);
  out.bytes.assign(rows.size(), 0);
  if (!out.writable) return out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::error_code ec;
    if (kinds[i] == SourceKind::File) {
      out.present[i] = FileExists(rows[i]);
      if (out.present[i]) out.bytes[i] = fs::file_size(PathOf(rows[i]), ec);
      if (ec) out.bytes[i] = 0;
    } else {
      WalkFolderTree(rows[i], sep, [&](WalkItem&& item) { out.bytes[i] += item.size; });
    }
  }
  return out;
}

// What became of each file row of one step, in row order.
struct FileRowsResult {
  struct Row {
    std::size_t index = 0;  // into the source rows
    bool present = true;
    bool finished = false;  // the engine told what became of its file: copied, left, or failed
    std::string destination;  // its file on the drive
    bool copied = false;
    bool rowDone = false;      // the engine came to the end of its row
    bool unchanged = false;    // already on the drive as at the source: left as it was
    bool verifyFailed = false;  // read back from the drive, it differs from its source
    std::size_t failures = 0;
    std::string cause;      // the first failure, in full
  };
  std::vector<Row> rows;
  bool driveLost = false;
  std::string driveCause;
  // With verification: engine runs whose every file read back as its source, and whether any
  // run's did not.
  std::size_t verifiedRuns = 0;
  bool unverified = false;
  std::vector<std::string> strayVerifyFailures;  // drive files that read back wrong, of no row
};

// Gives each file row what the engine did with its file: copied (under its name on the drive)
// or failed. Files are staged and take their names in groups, so a row's outcome may come
// after later rows have started: the source tells which row it is.
class FileRowsObserver : public RunObserver {
 public:
  FileRowsObserver(std::vector<FileRowsResult::Row*> rows, const std::vector<std::string>& sources, char sep)
      : rows_(std::move(rows)) {
    for (FileRowsResult::Row* row : rows_) {
      bySource_.emplace(FixDoubleBackslashes(sources[row->index], sep), row);
      byDestination_.emplace(row->destination, row);
    }
  }
  void BatchStarted(std::size_t sourceIndex, const std::vector<std::string>&) override { current_ = sourceIndex; }
  void EntryCopied(const std::string&, const std::string& source, const std::string&) override {
    if (FileRowsResult::Row* row = RowOf(source)) {
      row->finished = true;
      row->copied = true;
    }
  }
  void RowFinished(const std::string&, std::size_t sourceIndex, std::size_t) override {
    if (sourceIndex < rows_.size()) rows_[sourceIndex]->rowDone = true;
  }
  void EntryFailed(const std::string&, const EntryFailure& f) override {
    if (const std::optional<std::string> file = VerifiedFileOf(f.cause)) {
      FileRowsResult::Row* row = nullptr;
      if (const auto it = byDestination_.find(*file); it != byDestination_.end()) row = it->second;
      if (!row && !f.source.empty()) row = RowOf(f.source);
      if (row) {
        row->finished = true;
        row->verifyFailed = true;
        ++row->failures;
        if (row->cause.empty()) row->cause = f.cause;
      } else {
        strayVerifyFailures.push_back(*file);  // still a failure of the drive, named by its file
      }
      return;
    }
    if (IsDriveFailure(f) && !driveLost) {
      driveLost = true;
      driveCause = f.cause;
    }
    FileRowsResult::Row* row = RowOf(f.source);
    if (!row) return;
    row->finished = true;
    ++row->failures;
    if (row->cause.empty()) row->cause = f.source.empty() ? f.cause : f.source + ": " + f.cause;
  }
  bool driveLost = false;
  std::string driveCause;
  std::vector<std::string> strayVerifyFailures;

 private:
  FileRowsResult::Row* RowOf(const std::string& source) {
    const auto it = bySource_.find(source);
    if (it != bySource_.end()) return it->second;
    // A drive's own failure (no source) belongs to nothing but the drive.
    return source.empty() || current_ >= rows_.size() ? nullptr : rows_[current_];
  }
  std::vector<FileRowsResult::Row*> rows_;
  std::map<std::string, FileRowsResult::Row*> bySource_;
  std::map<std::string, FileRowsResult::Row*> byDestination_;
  std::size_t current_ = static_cast<std::size_t>(-1);
};

// Consecutive file rows onto the drive, a few per engine run, until they are done, a stop
// comes, the drive is lost, or about a quarter of a second has gone (so that the log and the
// status keep up). One step for many small files: a step of its own per file, and an engine
// run per file, cost far more than the copy itself.
FileRowsResult CopyFileRows(const SlotCopyTools& tools, const std::vector<std::string>& rows,
                            const std::vector<std::size_t>& indexes, const std::string& root, double depth, char sep,
                            const RunChoices& choices, SlotStop& stop) {
  // One engine run per group of files the engine publishes at once: each run flushes the drive
  // before it names its files and again at its end.
  constexpr std::size_t kRowsPerRun = kPublishGroupFiles;
  const auto started = std::chrono::steady_clock::now();
  FileRowsResult result;
  result.rows.reserve(indexes.size());
  std::size_t next = 0;
  while (next < indexes.size() && !stop.Any() && !result.driveLost &&
         std::chrono::steady_clock::now() - started < std::chrono::milliseconds(250)) {
    const std::size_t first = result.rows.size();
    RunOptions options = OneDriveOptions(tools, root, depth, sep, choices);
    for (; next < indexes.size() && options.sources.size() < kRowsPerRun; ++next) {
      FileRowsResult::Row row;
      row.index = indexes[next];
      const std::string& source = rows[row.index];
      row.present = FileExists(FixDoubleBackslashes(source, sep));
      if (row.present) {
        // A read-only file of that name is made writable, so that it can be replaced.
        const std::string dest = DestinationOfPair(source, root, depth, sep);
        row.destination = dest;
        if (FileExists(dest)) SetAttributesQuietly(dest, kAttrNormal);
        options.sources.push_back(source);
      }
      result.rows.push_back(std::move(row));
    }
    if (options.sources.empty()) continue;
    std::vector<FileRowsResult::Row*> inRun;
    for (std::size_t k = first; k < result.rows.size(); ++k) {
      if (result.rows[k].present) inRun.push_back(&result.rows[k]);
    }
    const std::vector<FileRowsResult::Row*> runRows = inRun;
    FileRowsObserver observer(std::move(inRun), rows, sep);
    CopyRun run(std::move(options), &observer);
    stop.Attach(&run);
    const RunResult outcome = run.Run();
    stop.Detach();
    result.driveLost = observer.driveLost;
    result.driveCause = observer.driveCause;
    result.strayVerifyFailures.insert(result.strayVerifyFailures.end(), observer.strayVerifyFailures.begin(),
                                      observer.strayVerifyFailures.end());
    const DriveResult& drive = outcome.drives.front();
    // The engine tells of no file it left as it was: a row it finished without a copy or a
    // failure is one, when it left any.
    if (drive.unchanged > 0 && !drive.stopped) {
      for (FileRowsResult::Row* row : runRows) {
        if (row->rowDone && !row->copied && row->failures == 0) {
          row->unchanged = true;
          row->finished = true;
        }
      }
    }
    if (choices.verify) {
      if (drive.verified && !drive.Failed() && !drive.stopped) {
        ++result.verifiedRuns;
      } else {
        result.unverified = true;
      }
    }
  }
  return result;
}

// The name the status shows for a row: its last part.
std::string ShownName(const std::string& row, char sep) {
  std::string text = row;
  while (text.size() > 1 && text.back() == sep) text.pop_back();
  const auto cut = text.rfind(sep);
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// How every failed-drive status ends.
constexpr std::string_view kInsertNextTail = " Please insert the next USB in the same slot.";

std::string WithoutTrailing(std::string text, char sep) {
  while (text.size() > 1 && text.back() == sep) text.pop_back();
  return text;
}

// co_await of one turn of the window's queue: what was posted before it runs first.
struct NextTurn {
  const StepRunner& runner;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    runner(nullptr, [h] { h.resume(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

struct SlotSession::VerifyNotice {
  std::atomic<bool> posted{false};  // set on the worker
  bool open = true;                 // the step is in hand (the window's thread only)
};

std::function<void()> SlotSession::VerifyingNotifier(const std::shared_ptr<VerifyNotice>& notice,
                                                     const std::shared_ptr<SlotStop>& stop) {
  // The runner's copy takes care that nothing runs once the session is gone.
  return [this, runner = runner_, notice, stop] {
    if (stop->Any() || notice->posted.exchange(true)) return;
    runner(nullptr, [this, notice] {
      if (!notice->open) return;
      Trap trap("Form4", "CopyFiles");
      trap.Do(168, [&] { hooks_.status(std::string(kStatusVerifying)); });
    });
  };
}

std::string UsbLogLine(int counter) {
  std::string line;
  if (counter == 1) line += "Copy multiple drives started with ";
  line += "USB #" + std::to_string(counter);
  if (counter > 1) line += " inserted";
  return line;
}

std::string UsbVerifiedLine(int counter) {
  return "USB #" + std::to_string(counter) + " verified: every file was read back from it and matches its source";
}

std::string UsbLogLine(int counter, const std::string& identity) {
  return identity.empty() ? UsbLogLine(counter) : UsbLogLine(counter) + " (" + identity + ")";
}

std::string CopyingStatus(const std::string& name, int percent) {
  return std::string(kStatusCopying) + " " + name + " (" + std::to_string(percent) + "%)";
}

std::string SlotFailedStatus(int counter, const std::string& why) {
  return "USB #" + std::to_string(counter) + " failed: " + why + ". Please insert the next USB in the same slot.";
}

std::string BriefCause(const std::string& cause, std::size_t entries) {
  std::string lower = cause;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto says = [&](const char* words) { return lower.find(words) != std::string::npos; };
  // The file that read back wrong, in the engine's words ("verify failed: <file> differs").
  if (const auto at = lower.find("verify failed: "); at != std::string::npos && VerifiedFileOf(cause.substr(at))) {
    return cause.substr(at);
  }
  if (says("was removed or can no longer be written")) return "the drive was removed or can no longer be written to";
  if (says("drive is full") || says("no space left") || says("not enough space")) return "the drive is full";
  if (says("read-only") || says("write protected")) return "the drive is write-protected";
  if (says("could not be flushed")) return "the drive could not be flushed (was it removed?)";
  if (says("no longer the one the copy started on")) return "the drive was removed or replaced during the copy";
  if (says("was the drive removed")) return "the drive could not be written to (was it removed?)";
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " could not be copied";
}

SourceKind KindOfSource(std::string_view source, char sep, const std::vector<std::string>& driveRoots) {
  if (source.empty() || source.back() != sep) return SourceKind::File;
  if (sep == '\\' && source.size() == 3) return SourceKind::WholeDrive;
  const std::string folder = WithoutTrailing(std::string(source), sep);
  for (const std::string& root : driveRoots) {
    if (WithoutTrailing(root, sep) == folder) return SourceKind::WholeDrive;
  }
  return SourceKind::Folder;
}

void SlotStop::AfterFile() {
  std::lock_guard lock(mutex_);
  afterFile_ = true;
  if (run_) run_->RequestStop();
}

void SlotStop::Now() {
  std::lock_guard lock(mutex_);
  afterFile_ = true;
  now_ = true;
  if (run_) run_->Cancel();
}

void SlotStop::Attach(CopyRun* run) {
  std::lock_guard lock(mutex_);
  run_ = run;
  if (now_) {
    run_->Cancel();
  } else if (afterFile_) {
    run_->RequestStop();
  }
}

void SlotStop::Detach() {
  std::lock_guard lock(mutex_);
  run_ = nullptr;
}

SlotSession::SlotSession(Hooks hooks, StepRunner runner, SlotCopyTools tools, char sep)
    : hooks_(std::move(hooks)), sep_(sep) {
  // An empty copy routine stays empty: the engine's own stages each file under a temporary
  // name and publishes a group after one flush, where the plain routine flushes every file.
  if (!tools.writeTest) tools.writeTest = IsFolderWritable;
  if (!tools.syncDrive) tools.syncDrive = PlatformSyncFilesystem;
  tools_ = std::make_shared<const SlotCopyTools>(std::move(tools));
  // A step that ends after the session is gone must not resume a run that no longer exists.
  std::weak_ptr<int> alive = alive_;
  runner_ = [runner = std::move(runner), alive](std::function<void()> work, std::function<void()> done) {
    runner(std::move(work), [alive, done = std::move(done)] {
      if (alive.lock()) done();
    });
  };
}

SlotSession::~SlotSession() {
  Abandon();
  alive_.reset();
  task_.Reset();
}

void SlotSession::Activate() {
  resetUsbCounter();
  CopyFiles();
}

void SlotSession::CopyFiles() {
  if (closing_) return;
  if (running_) {
    pendingRun_ = true;
    return;
  }
  Trap trap("Form4", "CopyFiles");
  // Ticked rows of the list window win; without any, the drive that has just arrived.
  const std::vector<std::string> ticked =
      trap.Value(100, std::vector<std::string>{}, [&] { return hooks_.tickedDrives(); });
  const bool caseA = !ticked.empty();
  std::vector<std::string> roots = ticked;
  if (!caseA && !arrived_.empty()) roots.push_back(arrived_);
  // A drive is filled once while it stays plugged in: two sticks inserted together are both
  // ticked when the first run starts, and the second one's queued arrival must not fill them again.
  roots.erase(std::remove_if(roots.begin(), roots.end(), [&](const std::string& r) { return Served(r); }),
              roots.end());
  if (roots.empty()) {
    // Later the closing status of the last drive asks for the next one.
    if (counter_ == 1) trap.Do(101, [&] { hooks_.status(std::string(kStatusWaiting)); });
    return;
  }
  served_.insert(served_.end(), roots.begin(), roots.end());

  running_ = true;
  writing_.emplace();
  runRoots_ = roots;
  removedInRun_.clear();
  task_ = Run(std::move(roots), caseA);
  task_.Start();
}

SlotTask SlotSession::Run(std::vector<std::string> roots, bool caseA) {
  Trap trap("Form4", "CopyFiles");
  // The rows and the depth are taken once: a list edited during the run changes nothing under it.
  const std::vector<std::string> sources =
      trap.Value(102, std::vector<std::string>{}, [&] { return hooks_.sources(); });
  const double depth = trap.Value(104, 0.0, [&] { return hooks_.depth(); });
  const std::vector<std::string> driveRoots = trap.Value(106, std::vector<std::string>{}, [&] {
    return hooks_.driveRoots ? hooks_.driveRoots() : std::vector<std::string>{};
  });
  RunSettings settings;
  settings.verify = trap.Value(107, false, [&] { return hooks_.verify ? hooks_.verify() : false; });
  settings.skipUnchanged = trap.Value(109, false, [&] { return hooks_.skipUnchanged ? hooks_.skipUnchanged() : false; });
  // Every drive of the run that did not get every file, named in the closing status.
  std::string failedStatus;
  for (const std::string& root : roots) {
    if (closing_) break;
    trap.Do(108, [&] {
      hooks_.log(UsbLogLine(counter_, hooks_.driveIdentity ? hooks_.driveIdentity(root) : std::string()));
    });
    trap.Do(110, [&] { hooks_.busy(true); });
    DriveTally tally;
    SlotTask fill = FillDrive(root, sources, depth, driveRoots, settings, tally);
    co_await std::move(fill);
    if (!tally.why.empty() || tally.failedEntries > 0) {
      const std::string why = !tally.why.empty() ? tally.why : BriefCause(tally.firstCause, tally.failedEntries);
      std::string line = SlotFailedStatus(counter_, why);
      // Several failed drives share one request for the next drive.
      if (!failedStatus.empty()) failedStatus.resize(failedStatus.size() - kInsertNextTail.size());
      failedStatus += (failedStatus.empty() ? "" : " ") + line;
    }
    ++counter_;
  }
  if (!closing_) {
    if (caseA) trap.Do(112, [&] { hooks_.rebuildPreview(); });
    // Never "Finished copying" over a drive that did not get every file.
    trap.Do(114, [&] { hooks_.status(failedStatus.empty() ? std::string(kStatusFinished) : failedStatus); });
    trap.Do(116, [&] { hooks_.log(std::string(kLogInsertNext)); });
  }
  trap.Do(118, [&] { hooks_.busy(false); });
  // The next run, if any, starts once this coroutine has ended.
  runner_(nullptr, [this] { AfterRun(); });
}

SlotTask SlotSession::FillDrive(std::string root, std::vector<std::string> sources, double depth,
                                std::vector<std::string> driveRoots, RunSettings settings, DriveTally& tally) {
  Trap trap("Form4", "CopyFiles");
  auto stop = std::make_shared<SlotStop>();
  if (closing_) stop->AfterFile();
  if (Removed(root)) stop->Now();
  stop_ = stop;
  currentRoot_ = root;
  const std::shared_ptr<const SlotCopyTools> tools = tools_;
  const char sep = sep_;
  const std::string probeRoot = FixDoubleBackslashes(root + sep, sep);
  const std::string usb = "USB #" + std::to_string(counter_);
  std::vector<SourceKind> kinds;
  for (const std::string& row : sources) kinds.push_back(KindOfSource(FixDoubleBackslashes(row, sep), sep, driveRoots));

  // The drive is tested once here, and again by the engine whenever a copy fails: a drive
  // that fills up or turns read-only shows itself by a failed copy.
  OffThread startStep(runner_, trap, 122, DriveStart{}, [tools, probeRoot, sources, kinds, sep] {
    std::vector<std::string> fixed;
    for (const std::string& row : sources) fixed.push_back(FixDoubleBackslashes(row, sep));
    return StartDrive(*tools, probeRoot, fixed, kinds, sep);
  });
  const DriveStart start = co_await startStep;
  bool writable = start.writable;
  // The drive is given up: it failed the write test, or the engine gave it up with `cause`
  // (flush failed, drive changed).
  auto unwritable = [&](const std::string& cause) {
    const bool writeTest = cause.empty() || cause.find("can no longer be written") != std::string::npos;
    if (writable) {
      trap.Do(124, [&] {
        hooks_.log(writeTest ? usb + " cannot be written to (write-protected, full or not ready)"
                             : usb + " failed: " + cause);
      });
    }
    writable = false;
    tally.why = writeTest ? "the drive cannot be written to (write-protected, full or not ready)" : BriefCause(cause, 1);
  };
  if (!writable && !stop->now()) {
    writable = true;
    unwritable({});
  }
  std::uint64_t bytesTotal = 0, bytesDone = 0;
  for (std::uint64_t b : start.bytes) bytesTotal += b;
  std::size_t rowsDone = 0;
  // "Status: Copying.. report.pdf (42%)": the entry in hand and how much of the drive is done.
  auto showCopying = [&](int step, const std::string& name) {
    const std::uint64_t percent =
        bytesTotal > 0 ? bytesDone * 100 / bytesTotal : rowsDone * 100 / std::max<std::size_t>(1, sources.size());
    trap.Do(step, [&] { hooks_.status(CopyingStatus(name, static_cast<int>(percent))); });
  };

  for (std::size_t i = 0; i < sources.size() && writable;) {
    if (stop->Any()) break;
    const std::string& row = sources[i];
    const std::string source = FixDoubleBackslashes(row, sep);

    switch (kinds[i]) {
      case SourceKind::WholeDrive: {
        // Each top-level folder and file of the drive is an entry of its own, logged by name.
        // A folder keeps its own name on the destination (depth 1 of "D:\name\"); a file
        // lands in the root, as the whole drive does at every depth.
        // A drive copied onto itself is refused as a whole, as the engine refuses a folder.
        OffThread listStep(runner_, trap, 130, DriveListing{}, [source, row, root, sep] {
          RunOptions whole;
          whole.sources = {row};
          whole.driveRoots = {root};
          whole.sep = sep;
          DriveListing listing;
          listing.refusal = CheckRun(whole);
          if (listing.refusal.empty()) listing = ListDrive(source);
          return listing;
        });
        const DriveListing listing = co_await listStep;
        if (!listing.refusal.empty()) {
          trap.Do(131, [&] { hooks_.log(listing.refusal); });
          ++tally.failedEntries;
          if (tally.firstCause.empty()) tally.firstCause = listing.refusal;
          break;
        }
        std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
        for (const std::string& name : listing.folders) entries.emplace_back(name, true);
        for (const std::string& name : listing.files) entries.emplace_back(name, false);
        for (const auto& [name, folder] : entries) {
          if (stop->Any() || !writable) break;
          const std::string entry = FixDoubleBackslashes(source + sep + name + (folder ? std::string(1, sep) : ""), sep);
          showCopying(134, name);
          bool cut = false;
          std::string lost;
          SlotTask copy =
              CopyAndLog(entry, root, folder ? 1.0 : 0.0, settings, stop, {132, 136}, name, cut, lost, tally);
          co_await std::move(copy);
          if (cut) break;
          if (!lost.empty()) unwritable(lost);
        }
        break;
      }
      case SourceKind::Folder: {
        // At depth 0 the destination is the drive root, so its folder is the root without
        // its separator (E: or the mount folder).
        const std::string from = source.substr(0, source.size() - 1);
        const std::string dest = DestinationOfPair(row, root, depth, sep);
        const std::string to = WithoutTrailing(dest, sep);
        showCopying(156, ShownName(from, sep));
        OffThread makeStep(runner_, trap, 150, false, [to] { return MakeFolder(to, 10); });
        const bool exists = co_await makeStep;
        if (stop->now()) break;
        if (!exists) {
          trap.Do(152, [&] { hooks_.message("Destination folder does not exist.\r\n" + to); });
          ++tally.failedEntries;
          if (tally.firstCause.empty()) tally.firstCause = "Destination folder does not exist: " + to;
          break;
        }
        bool cut = false;
        std::string lost;
        SlotTask copy = CopyAndLog(row, root, depth, settings, stop, {154, 158}, from, cut, lost, tally);
        co_await std::move(copy);
        if (!lost.empty()) unwritable(lost);
        break;
      }
      case SourceKind::File: {
        // The file rows that follow one another go in one step. A source that is gone leaves
        // the drive's file of that name as it is, unlogged.
        std::vector<std::size_t> indexes;
        for (std::size_t k = i; k < sources.size() && kinds[k] == SourceKind::File; ++k) indexes.push_back(k);
        std::size_t firstPresent = i;
        while (firstPresent < i + indexes.size() && !start.present[firstPresent]) ++firstPresent;
        if (firstPresent == i + indexes.size()) {
          i += indexes.size();
          continue;
        }
        showCopying(162, ShownName(sources[firstPresent], sep));
        auto notice = std::make_shared<VerifyNotice>();
        const RunChoices choices{settings.verify, settings.skipUnchanged, VerifyingNotifier(notice, stop)};
        OffThread filesStep(runner_, trap, 160, FileRowsResult{},
                            [tools, sources, indexes, root, depth, sep, choices, stop] {
                              return CopyFileRows(*tools, sources, indexes, root, depth, sep, choices, *stop);
                            });
        const FileRowsResult done = co_await filesStep;
        if (notice->posted.load()) {
          NextTurn turn{runner_};
          co_await turn;
        }
        notice->open = false;
        tally.verifiedRuns += done.verifiedRuns;
        tally.unverified = tally.unverified || done.unverified;
        for (const FileRowsResult::Row& r : done.rows) {
          if (!r.present) continue;
          // A pulled drive: the rows done before it went are logged, the one in hand is not.
          if (stop->now() && (!r.finished || r.failures > 0)) break;
          if (!r.finished) {
            // Left out by a stop, or by a drive lost on an earlier row.
            if (stop->Any() || done.driveLost) break;
            ++tally.failedEntries;
            if (tally.firstCause.empty()) tally.firstCause = sources[r.index] + ": it was not copied";
            trap.Do(166, [&] { hooks_.log(FixDoubleBackslashes(sources[r.index], sep) + " failed"); });
            continue;
          }
          bytesDone += start.bytes[r.index];
          ++rowsDone;
          if (r.failures > 0) {
            tally.failedEntries += r.failures;
            if (tally.firstCause.empty()) tally.firstCause = r.cause;
          }
          const char* outcome = r.verifyFailed ? " verify failed"
                                : r.failures > 0 ? " failed"
                                : r.unchanged    ? " already on the drive"
                                                 : " copied";
          trap.Do(166, [&] { hooks_.log(FixDoubleBackslashes(sources[r.index], sep) + outcome); });
        }
        for (const std::string& file : done.strayVerifyFailures) {
          ++tally.failedEntries;
          if (tally.firstCause.empty()) tally.firstCause = VerifyFailedCause(file);
          trap.Do(166, [&] { hooks_.log(file + " verify failed"); });
        }
        if (done.driveLost) unwritable(done.driveCause);
        // Nothing done and no stop: the step gave up at once; the rows are not tried again.
        i += done.rows.empty() ? indexes.size() : done.rows.size();
        continue;
      }
    }
    bytesDone += start.bytes[i];
    ++rowsDone;
    ++i;
  }

  // The user pulls the drive when told it is finished: what was written must be on it by then.
  if (!stop->now()) {
    OffThread flushStep(runner_, trap, 170, false, [tools, probeRoot] { return tools->syncDrive(probeRoot); });
    const bool flushed = co_await flushStep;
    // A drive given up already has its cause logged.
    if (!flushed && !stop->now() && writable) {
      trap.Do(172, [&] { hooks_.log(usb + " could not be flushed: eject it before removing it"); });
      tally.why = "the drive could not be flushed (eject it before removing it)";
    }
  }
  if (stop->now()) {
    trap.Do(174, [&] { hooks_.log(usb + " was removed before copying finished"); });
    tally.why = "the drive was removed before copying finished";
  } else if (tally.why.empty() && tally.failedEntries > 0) {
    const std::size_t n = tally.failedEntries;
    trap.Do(176, [&] {
      hooks_.log(usb + " failed: " + std::to_string(n) + (n == 1 ? " entry" : " entries") +
                 " could not be copied; the first: " + tally.firstCause);
    });
  } else if (settings.verify && tally.why.empty() && !tally.unverified && tally.verifiedRuns > 0) {
    const int counter = counter_;
    trap.Do(178, [&] { hooks_.log(UsbVerifiedLine(counter)); });
  }
  if (stop_ == stop) stop_.reset();
  currentRoot_.clear();
}

SlotTask SlotSession::CopyAndLog(std::string entry, std::string root, double depth, RunSettings settings,
                                 std::shared_ptr<SlotStop> stop, EntrySteps steps, std::string shown, bool& cut,
                                 std::string& lost, DriveTally& tally) {
  Trap trap("Form4", "CopyFiles");
  const std::shared_ptr<const SlotCopyTools> tools = tools_;
  const char sep = sep_;
  auto notice = std::make_shared<VerifyNotice>();
  const RunChoices choices{settings.verify, settings.skipUnchanged, VerifyingNotifier(notice, stop)};
  OffThread copyStep(runner_, trap, steps.copy, EntryResult{}, [tools, entry, root, depth, sep, choices, stop] {
    return CopyEntry(*tools, entry, root, depth, sep, choices, *stop);
  });
  const EntryResult done = co_await copyStep;
  if (notice->posted.load()) {
    NextTurn turn{runner_};
    co_await turn;
  }
  notice->open = false;
  cut = stop->now() || done.stopped;
  if (cut) co_return;
  if (settings.verify) {
    if (done.verified) {
      ++tally.verifiedRuns;
    } else {
      tally.unverified = true;
    }
  }
  for (const std::string& file : done.verifyFailed) {
    trap.Do(steps.log, [&] { hooks_.log(file + " verify failed"); });
  }
  if (done.driveLost) lost = done.driveCause.empty() ? "The drive was lost." : done.driveCause;
  if (!done.refusal.empty() || !done.ok) {
    tally.failedEntries += done.refusal.empty() ? done.failures : 1;
    if (tally.firstCause.empty()) tally.firstCause = done.refusal.empty() ? done.cause : done.refusal;
  }
  trap.Do(steps.log, [&] { hooks_.log(done.refusal.empty() ? shown + (done.ok ? " copied" : " failed") : done.refusal); });
}

void SlotSession::AfterRun() {
  Trap trap("Form4", "CopyFiles");
  const std::exception_ptr escaped = task_.Error();
  task_.Reset();
  running_ = false;
  writing_.reset();
  stop_.reset();
  runRoots_.clear();
  removedInRun_.clear();
  if (escaped) trap.Do(190, [&] { std::rethrow_exception(escaped); });
  if (closing_) {
    trap.Do(192, [&] { hooks_.closeWhenStopped(); });
    return;
  }
  if (!waiting_.empty()) {
    arrived_ = waiting_.front();
    waiting_.pop_front();
    pendingRun_ = false;
    CopyFiles();
  } else if (pendingRun_) {
    pendingRun_ = false;
    CopyFiles();
  }
}

void SlotSession::VolumeArrived(const std::string& root) {
  arrived_ = root;
  if (closing_) return;
  if (running_) {
    // No run starts inside another: this drive is served when the run has ended.
    const bool queued = std::any_of(waiting_.begin(), waiting_.end(),
                                    [&](const std::string& r) { return SameDrive(r, root); });
    if (!queued) waiting_.push_back(root);
    return;
  }
  // Between runs an arrival is a drive to fill, even at the root of one filled before whose
  // removal went unheard.
  served_.erase(std::remove_if(served_.begin(), served_.end(), [&](const std::string& r) { return SameDrive(r, root); }),
                served_.end());
  CopyFiles();
}

void SlotSession::VolumeRemoved(const std::string& root) {
  Trap trap("Form4", "SysInfo1_DeviceRemoveComplete");
  trap.Do(100, [&] { hooks_.status(std::string(kStatusRemoved)); });
  arrived_.clear();
  served_.erase(std::remove_if(served_.begin(), served_.end(), [&](const std::string& r) { return SameDrive(r, root); }),
                served_.end());
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [&](const std::string& r) { return SameDrive(r, root); }),
                 waiting_.end());
  if (!running_) return;
  for (const std::string& r : runRoots_) {
    if (SameDrive(r, root) && !Removed(r)) removedInRun_.push_back(r);
  }
  // The drive being written: abandon the file in hand, write nothing more to it.
  if (stop_ && SameDrive(currentRoot_, root)) stop_->Now();
}

bool SlotSession::RequestClose() {
  if (!running_) return true;
  closing_ = true;
  waiting_.clear();
  pendingRun_ = false;
  if (stop_) stop_->AfterFile();
  return false;
}

void SlotSession::Abandon() {
  closing_ = true;
  waiting_.clear();
  if (stop_) stop_->Now();
}

bool SlotSession::SameDrive(const std::string& a, const std::string& b) const {
  return WithoutTrailing(a, sep_) == WithoutTrailing(b, sep_);
}

bool SlotSession::Served(const std::string& root) const {
  return std::any_of(served_.begin(), served_.end(), [&](const std::string& r) { return SameDrive(r, root); });
}

bool SlotSession::Removed(const std::string& root) const {
  return std::any_of(removedInRun_.begin(), removedInRun_.end(),
                     [&](const std::string& r) { return SameDrive(r, root); });
}

}  // namespace pellaro
