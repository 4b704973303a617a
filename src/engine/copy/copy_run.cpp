// The simultaneous run without windows: every source row onto every ticked drive, the drives of
// one batch written side by side.
#include "engine/copy/copy_run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/path_text.h"
#include "engine/copy/copy_plan.h"
#include "engine/copy/drive_checks.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"
#include "platform/thread_priority.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

constexpr const char* kDriveNotWritable =
    "The drive cannot be written to (it may be write-protected, full or no longer there).";
constexpr const char* kDriveLost =
    "The drive was removed or can no longer be written to; nothing more was copied to it.";
constexpr const char* kFlushFailed = "The data could not be flushed to the drive (was it removed?).";

constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);
// Folders a drive holds open at a time; the rest are opened again when needed.
constexpr std::size_t kOpenFolders = 8;
// With folders held open, nothing can land beside the drive; its identity is still asked again
// every so many files or bytes, so a stick replaced mid-run is given up soon, not only at the
// next group flush.
constexpr std::uint64_t kIdentityEveryFiles = 32;
constexpr std::uint64_t kIdentityEveryBytes = std::uint64_t{8} << 20;

// The folder that holds `path`, with its trailing separator; empty when there is none.
std::string ParentFolder(const std::string& path, char sep) {
  const auto pos = path.rfind(sep);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// The components of a path without empty ones (a trailing separator gives an empty one).
std::vector<fs::path> Components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const fs::path& c : p) {
    if (!c.empty()) out.push_back(c);
  }
  return out;
}

// True when `inner` is `outer` or lies below it, after resolving links and dots.
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  std::error_code e1;
  std::error_code e2;
  const fs::path in = fs::weakly_canonical(PathOf(inner), e1);
  const fs::path out = fs::weakly_canonical(PathOf(outer), e2);
  if (e1 || e2) return false;
  const auto a = Components(in);
  const auto b = Components(out);
  if (b.empty() || a.size() < b.size()) return b.empty() && !a.empty();
  return std::equal(b.begin(), b.end(), a.begin());
}

// A folder's identity on its filesystem, for telling two spellings of one folder apart.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = fs::equivalent(PathOf(a), PathOf(b), ec);
  return !ec && same;
}

// The kind of a failed copy, as the copy routine tells it; a routine that cannot tell (Other)
// about a source that has gone meanwhile is taken at its word that the source is missing.
FailureCause KindOfCopyFailure(const CopyOutcome& outcome, const std::string& from) {
  switch (outcome.fault) {
    case CopyFault::SourceMissing: return FailureCause::SourceMissing;
    case CopyFault::SourceUnreadable: return FailureCause::SourceUnreadable;
    case CopyFault::NotAFile: return FailureCause::NotAFile;
    case CopyFault::SourceChanged: return FailureCause::SourceChanged;
    case CopyFault::DriveFull: return FailureCause::DriveFull;
    case CopyFault::DriveReadOnly: return FailureCause::WriteProtected;
    case CopyFault::DriveGone: return FailureCause::DriveRemoved;
    case CopyFault::Other: break;
  }
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(PathOf(from), ec))) return FailureCause::SourceMissing;
  return FailureCause::Other;
}

bool RootGone(const std::string& root) {
  std::error_code ec;
  return !fs::is_directory(PathOf(root), ec);
}

double SecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

std::string VerifyFailedCause(const std::string& file) { return "verify failed: " + file + " differs"; }

std::vector<std::string> DistinctDriveRoots(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const std::string& kept) { return kept == root || SameFolder(kept, root); });
    if (!seen) out.push_back(root);
  }
  return out;
}

bool RunResult::AnyFailed() const {
  return std::any_of(drives.begin(), drives.end(), [](const DriveResult& d) { return d.Failed(); });
}

std::string FailureSummary(const DriveResult& drive) {
  if (!drive.writable) return drive.root + " failed: it cannot be written to (write-protected, full or removed).";
  std::size_t entries = 0;
  std::string driveCause;
  for (const EntryFailure& f : drive.failures) {
    if (!f.source.empty() || !f.destination.empty()) {
      ++entries;
    } else if (driveCause.empty()) {
      driveCause = f.cause;
    }
  }
  std::string line = drive.root + " failed:";
  if (entries > 0) {
    line += " " + std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " could not be copied.";
  }
  if (!driveCause.empty()) line += " " + driveCause;
  return line;
}

std::string SelfCopyMessage(const std::string& source, const std::string& root) {
  return source + " is, or contains, the destination drive " + root +
         ". A drive cannot be copied into itself: remove that source from the list or untick the drive.";
}

std::string CheckRun(const RunOptions& options) {
  if (options.batchSize < 1) return kBatchTooSmallMessage;
  for (const std::string& source : options.sources) {
    if (!IsFolderRow(source, options.sep)) continue;
    const std::string folder = FixDoubleBackslashes(source, options.sep);
    for (const std::string& root : options.driveRoots) {
      if (IsSameOrInside(root, folder)) return SelfCopyMessage(source, root);
    }
  }
  return {};
}

std::string CheckOutputFile(const std::string& path, const RunOptions& options) {
  const char sep = options.sep;
  for (const std::string& source : options.sources) {
    const std::string clean = FixDoubleBackslashes(source, sep);
    if (IsFolderRow(source, sep)) {
      if (IsSameOrInside(path, clean)) {
        return path + " lies inside the source folder " + source + ": it would be written over what is being copied.";
      }
    } else if (SameFolder(path, clean) || IsSameOrInside(path, clean)) {
      return path + " is one of the sources: it would be written over what is being copied.";
    }
  }
  for (const std::string& root : options.driveRoots) {
    if (IsSameOrInside(path, root)) {
      return path + " lies on the destination drive " + root + ": nothing but the copies is written there.";
    }
  }
  return {};
}

// What one source row holds, listed once when the run starts.
struct CopyRun::SourcePlan {
  struct Item {
    enum class Kind { File, Folder, Problem };
    std::string rel;  // below the source folder, with the run's separator
    Kind kind = Kind::File;
    std::uint64_t size = 0;
    std::string cause;  // for Problem
    std::size_t file = kNoFile;  // for File: its place in the run's order of files (CopyRun::files_)
  };
  std::string text;  // as listed
  std::string path;  // cleaned up
  bool folder = false;
  bool missing = false;  // a folder row whose folder is not there
  std::string notAFile;  // for a file row: why it cannot be copied as a file (NotAFileReason)
  std::vector<Item> items;
  std::uint64_t bytes = 0;
  std::size_t file = kNoFile;  // a file row's place in the run's order of files
  std::size_t filesBegin = 0;  // the row's files are [filesBegin, filesEnd) of that order
  std::size_t filesEnd = 0;
};

struct CopyRun::DriveState {
  std::string root;
  std::atomic<bool> active{false};
  std::atomic<bool> finished{false};
  std::atomic<std::uint64_t> bytesTotal{0};
  std::atomic<std::uint64_t> bytesDone{0};    // of the files completed
  std::atomic<std::uint64_t> currentDone{0};  // of the file being written
  std::atomic<std::uint64_t> entries{0};
  std::atomic<std::uint64_t> failureCount{0};
  std::atomic<std::uint64_t> unchanged{0};
  std::atomic<std::uint64_t> unchangedBytes{0};
  std::string filesystemType;  // as the checks before writing learnt it
  bool byHand = false;  // the system refused to copy onto this drive itself: not asked again
  // With each file read once for the batch: the reader this drive takes its bytes from and its
  // place among the reader's drives, and the drive's folders held open (most recent last).
  ReadOnce* feed = nullptr;
  std::size_t slot = 0;
  std::vector<std::shared_ptr<OpenFolder>> folders;
  std::uint64_t filesSinceIdentity = 0;
  std::uint64_t bytesSinceIdentity = 0;

  // Touched by one thread at a time: the slot that copies to it, then its flusher.
  bool reached = false;
  bool writable = true;
  bool abandoned = false;
  bool stopped = false;
  bool complete = false;
  bool flushStarted = false;
  bool synced = false;
  bool verified = false;
  std::atomic<bool> verifying{false};
  std::string identity;  // the mounted filesystem it was at the start
  // Complete copies under their temporary names, waiting for the group flush.
  struct Pending {
    std::string source;
    std::string destination;
    std::string staged;
    bool hashed = false;
    ContentHash hash;
    // Staged in a folder held open: published and discarded there while it still is.
    std::weak_ptr<OpenFolder> folder;
    std::string stagedName;
    std::string name;
  };
  std::vector<Pending> pending;
  std::uint64_t pendingBytes = 0;
  // Files under their final names, for the read-back; a name written twice counts as its last.
  std::vector<Pending> written;
  std::unordered_map<std::string, std::size_t> writtenAt;
  void Written(Pending file) {
    const auto [it, fresh] = writtenAt.emplace(file.destination, written.size());
    if (fresh) {
      written.push_back(std::move(file));
    } else {
      written[it->second] = std::move(file);
    }
  }
  std::chrono::steady_clock::time_point start;
  double seconds = 0;
  std::unordered_set<std::string> madeFolders;
  std::unordered_set<std::string> freshFolders;  // made empty by this run
  std::unordered_set<std::string> destinations;  // files this run wrote (or is writing) here

  std::mutex mutex;  // failures
  std::vector<EntryFailure> failures;
};

// One thread per slot of a batch; RunAll gives task i to slot i and returns when all are done.
class CopyRun::SlotPool {
 public:
  explicit SlotPool(std::size_t slots) {
    try {
      for (std::size_t i = 0; i < slots; ++i) threads_.emplace_back([this, i] { Loop(i); });
    } catch (...) {
      Quit();  // the threads made so far end before the failure goes on
      throw;
    }
  }
  ~SlotPool() { Quit(); }
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  void RunAll(std::vector<std::function<void()>> tasks) {
    std::unique_lock lock(mutex_);
    tasks_ = std::move(tasks);
    pending_ = tasks_.size();
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void Quit() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void Loop(std::size_t slot) {
    LowerCurrentThreadPriority();
    unsigned seen = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        if (slot >= tasks_.size()) continue;
        task = tasks_[slot];
      }
      task();
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::function<void()>> tasks_;
  std::size_t pending_ = 0;
  unsigned generation_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

// The reader of one batch and its thread's task.
struct CopyRun::Feed {
  std::unique_ptr<ReadOnce> reader;
  std::vector<DriveState*> drives;
};

CopyRun::CopyRun(RunOptions options, RunObserver* observer)
    : options_(std::move(options)), observer_(observer) {
  platformCopy_ = !options_.copy;
  customPublish_ = static_cast<bool>(options_.publish);
  readOnce_ = platformCopy_ && PlatformReadOnceOffered();
  if (!options_.copy) {
    // Staged, so that a group of files is flushed once before any of them takes its name.
    const CopyMode mode{true, options_.verify};
    options_.copy = [mode](const std::string& source, const std::string& destination, const CopyProgressFn& progress) {
      return PlatformCopyFileWith(source, destination, progress, mode);
    };
  }
  if (!options_.writeTest) options_.writeTest = IsFolderWritable;
  if (!options_.syncDrive) options_.syncDrive = PlatformSyncFilesystem;
  if (!options_.readBack) options_.readBack = PlatformReadBackHash;
  if (!options_.driveIdentity) options_.driveIdentity = PlatformVolumeIdentity;
  if (!options_.publish) options_.publish = PlatformPublishFile;
  if (!options_.filesystemFacts) options_.filesystemFacts = PlatformFilesystemFacts;
  // One folder given twice is one drive: written once, counted once.
  options_.driveRoots = DistinctDriveRoots(options_.driveRoots);
  for (const std::string& root : options_.driveRoots) {
    auto d = std::make_unique<DriveState>();
    d->root = root;
    drives_.push_back(std::move(d));
  }
}

CopyRun::~CopyRun() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void CopyRun::Start() {
  if (started_) throw std::logic_error("The run has already started.");
  if (const std::string refusal = CheckRun(options_); !refusal.empty()) throw std::invalid_argument(refusal);
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

RunResult CopyRun::Run() {
  if (started_) throw std::logic_error("The run has already started.");
  if (const std::string refusal = CheckRun(options_); !refusal.empty()) throw std::invalid_argument(refusal);
  started_ = true;
  Execute();
  return result_;
}

void CopyRun::RequestStop() {
  stop_.store(true);
  std::lock_guard lock(feedMutex_);
  for (ReadOnce* feed : feeds_) feed->Stop(false);
}

void CopyRun::Cancel() {
  stop_.store(true);
  cancel_.store(true);
  std::lock_guard lock(feedMutex_);
  for (ReadOnce* feed : feeds_) feed->Stop(true);
}

std::unique_ptr<CopyRun::Feed> CopyRun::StartFeed(std::size_t first, std::size_t end, std::vector<DriveState*> drives) {
  if (!readOnce_) return nullptr;
  auto feed = std::make_unique<Feed>();
  feed->reader = std::make_unique<ReadOnce>(files_, first, end, drives.size(), options_.readOnceBuffer, options_.verify,
                                            options_.sep);
  for (std::size_t k = 0; k < drives.size(); ++k) {
    drives[k]->feed = feed->reader.get();
    drives[k]->slot = k;
  }
  feed->drives = std::move(drives);
  std::lock_guard lock(feedMutex_);
  feeds_.push_back(feed->reader.get());
  // A stop that came before the reader was known reaches it here.
  if (stop_.load()) feed->reader->Stop(cancel_.load());
  return feed;
}

CopyRun::FeedScope::~FeedScope() { run->EndFeed(feed); }

void CopyRun::EndFeed(std::unique_ptr<Feed>& feed) {
  if (!feed) return;
  {
    std::lock_guard lock(feedMutex_);
    feeds_.erase(std::remove(feeds_.begin(), feeds_.end(), feed->reader.get()), feeds_.end());
  }
  sourceBytesRead_.fetch_add(feed->reader->BytesRead());
  for (DriveState* d : feed->drives) d->feed = nullptr;
  feed.reset();
}

bool CopyRun::WaitFor(std::chrono::milliseconds timeout) {
  if (!started_) return true;
  std::unique_lock lock(endMutex_);
  return endCv_.wait_for(lock, timeout, [this] { return Finished(); });
}

void CopyRun::Wait() {
  if (!started_) return;
  std::unique_lock lock(endMutex_);
  endCv_.wait(lock, [this] { return Finished(); });
}

RunSnapshot CopyRun::Snapshot() const {
  RunSnapshot s;
  s.phase = static_cast<RunSnapshot::Phase>(phase_.load());
  s.sourceIndex = sourceIndex_.load();
  s.sourceCount = options_.sources.size();
  {
    std::lock_guard lock(batchMutex_);
    s.batch = batch_;
  }
  s.drives.reserve(drives_.size());
  for (const auto& d : drives_) {
    DriveProgress p;
    p.root = d->root;
    p.active = d->active.load();
    p.finished = d->finished.load();
    p.verifying = d->verifying.load();
    p.bytesDone = d->bytesDone.load() + d->currentDone.load();
    p.bytesTotal = d->bytesTotal.load();
    p.entries = d->entries.load();
    p.failures = d->failureCount.load();
    p.unchanged = d->unchanged.load();
    s.drives.push_back(std::move(p));
  }
  return s;
}

void CopyRun::Execute() {
  try {
    phase_.store(static_cast<int>(RunSnapshot::Phase::Scanning));
    Scan();
    std::uint64_t total = 0;
    for (const SourcePlan& s : sources_) total += s.bytes;
    for (auto& d : drives_) d->bytesTotal.store(total);
    phase_.store(static_cast<int>(RunSnapshot::Phase::Copying));
    CopyAll();
  } catch (const std::exception& e) {
    // Out of threads or memory: the drives not done are reported, never left as if complete.
    stop_.store(true);
    for (auto& d : drives_) {
      if (!d->flushStarted) Fail(*d, EntryFailure{{}, {}, std::string("The copy could not go on: ") + e.what()});
    }
  }

  phase_.store(static_cast<int>(RunSnapshot::Phase::Flushing));
  SetBatch({});
  const bool stopped = stop_.load();
  // After a stop, the drives that got something are flushed all the same.
  for (auto& d : drives_) {
    if (d->flushStarted) continue;  // its flusher owns it now
    if (stopped && !d->complete) d->stopped = true;
    if (d->reached) StartFlush(*d);
  }
  {
    std::vector<std::thread> flushers;
    {
      std::lock_guard lock(flushMutex_);
      flushers.swap(flushers_);
    }
    for (std::thread& t : flushers) t.join();
  }

  result_.stopped = stopped;
  result_.drives.clear();
  for (auto& d : drives_) result_.drives.push_back(ResultOf(*d));
  phase_.store(static_cast<int>(RunSnapshot::Phase::Finished));
  if (observer_) {
    std::lock_guard lock(observerMutex_);
    observer_->RunFinished(result_);
  }
  {
    std::lock_guard lock(endMutex_);
    finished_.store(true, std::memory_order_release);
  }
  endCv_.notify_all();
}

void CopyRun::CopyAll() {
  const std::size_t batch = static_cast<std::size_t>(std::max(1, options_.batchSize));
  const std::size_t driveCount = drives_.size();
  if (driveCount > 0 && driveCount <= batch) {
    CopyOneBatch();
  } else {
    // One slot more for the reader of each file, when files are read once per batch.
    SlotPool pool(std::min(batch, driveCount) + (readOnce_ ? 1 : 0));
    for (std::size_t i = 0; i < sources_.size() && !stop_.load(); ++i) {
      sourceIndex_.store(i);
      const bool lastRow = i + 1 == sources_.size();
      for (std::size_t first = 0; first < driveCount && !stop_.load(); first += batch) {
        const std::size_t end = std::min(first + batch, driveCount);
        std::vector<std::string> roots;
        std::vector<DriveState*> members;
        std::vector<std::function<void()>> tasks;
        for (std::size_t k = first; k < end; ++k) {
          DriveState& drive = *drives_[k];
          roots.push_back(drive.root);
          members.push_back(&drive);
          tasks.emplace_back([this, i, lastRow, &drive] {
            GuardedStep(i, drive);
            if (drive.feed) drive.feed->Leave(drive.slot);
            if (lastRow) {
              drive.complete = !drive.stopped;
              StartFlush(drive);
            }
          });
        }
        FeedScope feed{this, StartFeed(sources_[i].filesBegin, sources_[i].filesEnd, std::move(members))};
        if (feed.feed) tasks.emplace_back([reader = feed.feed->reader.get()] { reader->ReadAll(); });
        SetBatch(roots);
        if (observer_) {
          std::lock_guard lock(observerMutex_);
          observer_->BatchStarted(i, roots);
        }
        pool.RunAll(std::move(tasks));
      }
    }
  }

}

void CopyRun::SetBatch(std::vector<std::string> roots) {
  std::lock_guard lock(batchMutex_);
  batch_ = std::move(roots);
}

void CopyRun::GuardedStep(std::size_t sourceIndex, DriveState& drive) {
  drive.active.store(true);
  const std::uint64_t failuresBefore = drive.failureCount.load();
  const bool skipped = drive.abandoned;
  try {
    CopyStep(sourceIndex, drive);
  } catch (const std::exception& e) {
    Fail(drive, EntryFailure{sources_[sourceIndex].path, {}, e.what()});
  }
  // Whatever this drive skipped of the row, the reader need not keep for it.
  if (drive.feed) drive.feed->Reach(drive.slot, sources_[sourceIndex].filesEnd);
  drive.active.store(false);
  // A row counts as done (perhaps with failures) unless the drive had been given up before it,
  // or a stop cut it short.
  if (!skipped && !drive.stopped && observer_) {
    std::lock_guard lock(observerMutex_);
    observer_->RowFinished(drive.root, sourceIndex, static_cast<std::size_t>(drive.failureCount.load() - failuresBefore));
  }
}

void CopyRun::CopyOneBatch() {
  // Every drive is in the one batch: each walks the source rows on its own, in order, so a
  // fast drive never waits for a slow one between rows. The rows are announced in order, as
  // the first drive reaches each.
  std::vector<std::string> roots;
  for (const auto& d : drives_) roots.push_back(d->root);
  SetBatch(roots);
  std::size_t announced = 0;
  auto announce = [&](std::size_t row) {
    std::lock_guard lock(observerMutex_);
    while (announced <= row) {
      sourceIndex_.store(announced);
      if (observer_) observer_->BatchStarted(announced, roots);
      ++announced;
    }
  };
  std::vector<std::function<void()>> tasks;
  for (auto& d : drives_) {
    DriveState& drive = *d;
    tasks.emplace_back([this, &drive, &announce] {
      std::size_t i = 0;
      for (; i < sources_.size() && !stop_.load(); ++i) {
        announce(i);
        GuardedStep(i, drive);
      }
      if (drive.feed) drive.feed->Leave(drive.slot);
      if (i < sources_.size()) drive.stopped = true;
      if (i == sources_.size()) drive.complete = !drive.stopped;
      if (drive.reached) StartFlush(drive);
    });
  }
  std::vector<DriveState*> members;
  for (auto& d : drives_) members.push_back(d.get());
  FeedScope feed{this, StartFeed(0, files_.size(), std::move(members))};
  if (feed.feed) tasks.emplace_back([reader = feed.feed->reader.get()] { reader->ReadAll(); });
  SlotPool pool(tasks.size());
  pool.RunAll(std::move(tasks));
}

void CopyRun::Scan() {
  const char sep = options_.sep;
  sources_.clear();
  sources_.reserve(options_.sources.size());
  for (const std::string& text : options_.sources) {
    SourcePlan s;
    s.text = text;
    s.path = FixDoubleBackslashes(text, sep);
    s.folder = IsFolderRow(text, sep);
    std::error_code ec;
    if (!s.folder) {
      // A pipe, socket or device is never opened: a pipe would wait for a writer forever.
      s.notAFile = NotAFileReason(s.path);
      const auto size = s.notAFile.empty() ? fs::file_size(PathOf(s.path), ec) : 0;
      s.bytes = ec ? 0 : size;
    } else if (!fs::is_directory(PathOf(s.path), ec)) {
      s.missing = true;
    } else {
      // Parents before their children, names in order, links never followed into folders; what
      // cannot be copied is kept as an item with its cause. A stop ends a long scan too.
      using Kind = SourcePlan::Item::Kind;
      const bool whole = WalkFolderTree(
          s.path, sep,
          [&](WalkItem&& i) {
            s.items.push_back({std::move(i.rel), !i.problem.empty() ? Kind::Problem : i.folder ? Kind::Folder : Kind::File,
                               i.size, std::move(i.problem)});
          },
          [this] { return stop_.load() || cancel_.load(); });
      if (!whole) {
        sources_.push_back(std::move(s));
        AssignFiles();
        return;
      }
      for (const auto& item : s.items) s.bytes += item.size;
    }
    sources_.push_back(std::move(s));
  }
  AssignFiles();
}

void CopyRun::AssignFiles() {
  // Every drive copies the files in this order, which is the order the reader goes through them.
  files_.clear();
  for (SourcePlan& s : sources_) {
    s.filesBegin = files_.size();
    if (!s.folder && s.notAFile.empty()) {
      s.file = files_.size();
      files_.push_back({s.path, s.bytes});
    }
    for (SourcePlan::Item& item : s.items) {
      if (item.kind != SourcePlan::Item::Kind::File) continue;
      item.file = files_.size();
      files_.push_back({s.path + item.rel, item.size});
    }
    s.filesEnd = files_.size();
  }
}

void CopyRun::CopyStep(std::size_t sourceIndex, DriveState& drive) {
  if (stop_.load()) {
    drive.stopped = true;
    return;
  }
  if (!drive.reached) {
    drive.reached = true;
    drive.start = std::chrono::steady_clock::now();
    drive.identity = options_.driveIdentity(drive.root);
    if (!options_.writeTest(drive.root)) {
      drive.writable = false;
      drive.abandoned = true;
      Fail(drive, EntryFailure{{}, {}, kDriveNotWritable, WhyNotWritable(drive.root)});
      return;
    }
    if (!CheckBeforeWriting(drive)) return;
  }
  if (drive.abandoned) return;
  const SourcePlan& source = sources_[sourceIndex];
  const std::string dest = DestinationOfPair(source.text, drive.root, options_.depth, options_.sep);
  if (source.folder) {
    CopyFolderRow(source, drive, dest);
    return;
  }
  if (!source.notAFile.empty()) {
    Fail(drive, EntryFailure{source.path, dest, source.notAFile, FailureCause::NotAFile});
    return;
  }
  // The plan's folders between the drive root and the file are made first.
  if (!EnsureFolder(ParentFolder(dest, options_.sep), drive, source.path)) return;
  CopyOneFile(source.path, dest, source.bytes, drive, source.file);
}

void CopyRun::CopyFolderRow(const SourcePlan& source, DriveState& drive, const std::string& destFolder) {
  if (source.missing) {
    Fail(drive, EntryFailure{source.path, destFolder, "The source folder does not exist.", FailureCause::SourceMissing});
    return;
  }
  if (!EnsureFolder(destFolder, drive, source.path)) return;
  for (const SourcePlan::Item& item : source.items) {
    if (stop_.load()) {
      drive.stopped = true;
      return;
    }
    if (drive.abandoned) return;
    const std::string from = source.path + item.rel;
    const std::string to = destFolder + item.rel;
    switch (item.kind) {
      case SourcePlan::Item::Kind::Folder:
        if (EnsureFolder(to, drive, from)) Copied(drive, from, to);
        break;
      case SourcePlan::Item::Kind::File:
        CopyOneFile(from, to, item.size, drive, item.file);
        break;
      case SourcePlan::Item::Kind::Problem:
        Fail(drive, EntryFailure{from, to, item.cause,
                                 item.cause == kNotARegularFile ? FailureCause::NotAFile : FailureCause::SourceUnreadable});
        break;
    }
  }
}

bool CopyRun::CopyOneFile(const std::string& from, const std::string& to, std::uint64_t size, DriveState& drive,
                          std::size_t file) {
  if (drive.feed && file != kNoFile) return CopyFromFeed(from, to, drive, file);
  // Nothing is written for a file left as it is; the drive's identity is checked again before
  // anything is (and before its flush).
  if (options_.skipUnchanged && LeaveUnchanged(from, to, drive)) return true;
  if (!SameDrive(drive)) {
    LoseDrive(drive, kDriveChanged, FailureCause::DriveChanged);
    return false;
  }
  std::uint64_t reported = 0;
  bool anyReport = false;
  drive.currentDone.store(0);
  CopyOutcome outcome;
  try {
    const CopyProgressFn progress = [&](std::uint64_t done, std::uint64_t) {
      reported = done;
      anyReport = true;
      drive.currentDone.store(done, std::memory_order_relaxed);
      return !cancel_.load(std::memory_order_relaxed);
    };
    if (platformCopy_) {
      // Staged, so that a group of files is flushed once before any of them takes its name.
      outcome = PlatformCopyFileWith(from, to, progress, CopyMode{true, options_.verify, drive.byHand});
      if (outcome.inSystemCopyRefused) drive.byHand = true;
    } else {
      outcome = options_.copy(from, to, progress);
    }
  } catch (const std::exception& e) {
    outcome = CopyOutcome{false, false, e.what()};
  }
  drive.currentDone.store(0);
  if (outcome.ok) {
    const std::uint64_t bytes = anyReport ? reported : size;
    drive.bytesDone.fetch_add(bytes);
    DriveState::Pending file{from, to, outcome.staged, outcome.hashed, outcome.hash, {}, {}, {}};
    if (outcome.staged.empty()) {
      // Already under its final name (a routine that does not stage).
      drive.Written(std::move(file));
      Copied(drive, from, to);
      return true;
    }
    drive.pending.push_back(std::move(file));
    drive.pendingBytes += bytes;
    if (drive.pending.size() >= kPublishGroupFiles || drive.pendingBytes >= kPublishGroupBytes) {
      return PublishPending(drive);
    }
    return true;
  }
  if (outcome.cancelled || (cancel_.load() && !outcome.ok)) {
    drive.stopped = true;
    return false;
  }
  Fail(drive, EntryFailure{from, to, outcome.error.empty() ? "The copy failed." : outcome.error,
                           KindOfCopyFailure(outcome, from)});
  CheckDriveAfterFailure(drive);
  return false;
}

bool CopyRun::LeaveUnchanged(const std::string& from, const std::string& to, DriveState& drive,
                             const OpenFolder* folder, const std::string& name) {
  // Learnt now rather than at the scan: the source's time is the one the copy would take. One
  // look-up each: a top-up of thousands of small files is nothing but these.
  const FileStamp copy = folder ? folder->Stamp(name) : PlatformFileStamp(to, false);
  if (!copy.regular) return false;
  const FileStamp source = PlatformFileStamp(from, true);
  if (!source.regular || source.size != copy.size) return false;
  if (!SameModificationTime(drive.filesystemType, std::chrono::nanoseconds(copy.modified - source.modified))) return false;
  const std::uint64_t size = source.size;
  if (options_.verify) {
    // Same size and time say nothing of the bytes: the file is read back like a copy, against
    // the source's hash. A source that cannot be read is left to the copy to name.
    const HashOutcome hash = PlatformHashFile(from);
    if (!hash.ok) return false;
    drive.Written(DriveState::Pending{from, to, {}, true, hash.hash, {}, {}, {}});
  }
  drive.unchanged.fetch_add(1);
  drive.unchangedBytes.fetch_add(size);
  drive.bytesDone.fetch_add(size);
  return true;
}

std::shared_ptr<OpenFolder> CopyRun::FolderOf(DriveState& drive, const std::string& folder, std::string& why) {
  auto& open = drive.folders;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if ((*it)->Path() != folder) continue;
    std::shared_ptr<OpenFolder> found = *it;
    if (it != open.rbegin()) {
      open.erase(std::next(it).base());
      open.push_back(found);
    }
    return found;
  }
  // Made inside its parent when that is open: one call, and nothing walks the path again.
  std::string path = folder;
  const auto isDriveRoot = [](const std::string& p) { return p.size() == 3 && p[1] == ':'; };
  while (path.size() > 1 && path.back() == options_.sep && !isDriveRoot(path)) path.pop_back();
  const std::string parent = ParentFolder(path, options_.sep);
  std::shared_ptr<OpenFolder> made;
  for (auto it = open.rbegin(); it != open.rend() && !parent.empty(); ++it) {
    if ((*it)->Path() != parent) continue;
    const std::shared_ptr<OpenFolder> above = *it;
    made = above->Make(path.substr(parent.size()), folder, why);
    if (!made) return nullptr;
    if (made->Fresh()) drive.freshFolders.insert(folder);
    // The parent stays open beside its newest child: its next child is made there too.
    open.erase(std::next(it).base());
    open.push_back(above);
    break;
  }
  if (!made) {
    // Opened by its path: the drive must still be the one it was, or this would reach whatever
    // now lies at its mount folder.
    if (!SameDrive(drive)) {
      LoseDrive(drive, kDriveChanged, FailureCause::DriveChanged);
      return nullptr;
    }
    if (!MakeFolders(path, why)) return nullptr;
    made = OpenFolder::Open(folder, why);
    if (!made) return nullptr;
  }
  open.push_back(made);
  if (open.size() > kOpenFolders) open.erase(open.begin());
  return made;
}

bool CopyRun::CopyFromFeed(const std::string& from, const std::string& to, DriveState& drive, std::size_t file) {
  ReadOnce& feed = *drive.feed;
  const std::size_t slot = drive.slot;
  const std::string folderPath = ParentFolder(to, options_.sep);
  const std::string name = to.substr(folderPath.size());
  // Whatever happens to this file on this drive, the reader keeps nothing more of it for it.
  struct Release {
    ReadOnce& feed;
    std::size_t slot;
    std::size_t next;
    ~Release() { feed.Reach(slot, next); }
  } release{feed, slot, file + 1};
  const auto failed = [&](const std::string& cause, CopyFault fault = CopyFault::Other) {
    Fail(drive, EntryFailure{from, to, cause, KindOfCopyFailure(CopyOutcome{false, false, cause, fault}, from)});
    CheckDriveAfterFailure(drive);
    return false;
  };

  std::string why;
  const std::shared_ptr<OpenFolder> folder = FolderOf(drive, folderPath, why);
  if (!folder) return drive.abandoned ? false : failed("Cannot write " + to + ": " + why);
  // A folder this run made holds nothing it did not put there.
  const bool known = drive.freshFolders.count(folderPath) && !drive.destinations.count(to);
  if (options_.skipUnchanged && !known && LeaveUnchanged(from, to, drive, folder.get(), name)) return true;
  if (++drive.filesSinceIdentity > kIdentityEveryFiles || drive.bytesSinceIdentity > kIdentityEveryBytes) {
    drive.filesSinceIdentity = 1;
    drive.bytesSinceIdentity = 0;
    if (!SameDrive(drive)) {
      LoseDrive(drive, kDriveChanged, FailureCause::DriveChanged);
      return false;
    }
  }

  SourceFacts facts;
  ReadOnce::Ending ending;
  StagedCopy copy;
  std::uint64_t done = 0;
  drive.currentDone.store(0);
  if (feed.Begin(slot, file, facts, ending)) {
    if (const std::string error = copy.Create(*folder, to, facts); !error.empty()) return failed(error, copy.Fault());
    std::shared_ptr<const ReadOnce::Chunk> chunk;
    while (feed.Next(slot, chunk, ending)) {
      if (cancel_.load(std::memory_order_relaxed)) {
        drive.currentDone.store(0);
        drive.stopped = true;
        return false;  // the copy's temporary goes with it
      }
      if (const std::string error = copy.Write(chunk->bytes.get(), chunk->size); !error.empty()) {
        drive.currentDone.store(0);
        return failed(error, copy.Fault());
      }
      done += chunk->size;
      drive.currentDone.store(done, std::memory_order_relaxed);
    }
  }
  drive.currentDone.store(0);
  drive.bytesSinceIdentity += done;
  if (ending.stopped) {
    drive.stopped = true;
    return false;
  }
  if (!ending.error.empty()) return failed(ending.error, ending.fault);
  if (ending.changed) return failed(kSourceChanged, CopyFault::SourceChanged);
  if (const std::string error = copy.Finish(ending.facts); !error.empty()) return failed(error, copy.Fault());

  drive.bytesDone.fetch_add(done);
  drive.destinations.insert(to);
  drive.pending.push_back(DriveState::Pending{from, to, folder->Path() + copy.StagedName(), ending.hashed, ending.hash,
                                              folder, copy.StagedName(), name});
  drive.pendingBytes += done;
  if (drive.pending.size() >= kPublishGroupFiles || drive.pendingBytes >= kPublishGroupBytes) {
    return PublishPending(drive);
  }
  return true;
}

bool CopyRun::EnsureFolder(const std::string& folder, DriveState& drive, const std::string& sourceForReport) {
  if (folder.empty() || drive.madeFolders.count(folder)) return true;
  if (drive.feed) {
    std::string why;
    const std::shared_ptr<OpenFolder> open = FolderOf(drive, folder, why);
    if (!open) {
      if (drive.abandoned) return false;
      Fail(drive, EntryFailure{sourceForReport, folder, "Cannot create the folder " + folder + ": " + why});
      CheckDriveAfterFailure(drive);
      return false;
    }
    drive.madeFolders.insert(folder);
    if (!drive.freshFolders.count(folder)) RemoveTemporaries(open->Path());
    return true;
  }
  std::string path = folder;
  // A drive root keeps its separator: "E:" alone names the current folder of drive E.
  const auto isDriveRoot = [](const std::string& p) { return p.size() == 3 && p[1] == ':'; };
  while (path.size() > 1 && path.back() == options_.sep && !isDriveRoot(path)) path.pop_back();
  std::string why;
  if (!MakeFolders(path, why)) {
    Fail(drive, EntryFailure{sourceForReport, folder, "Cannot create the folder " + folder + ": " + why});
    CheckDriveAfterFailure(drive);
    return false;
  }
  drive.madeFolders.insert(folder);
  RemoveTemporaries(path);
  return true;
}

bool CopyRun::CheckBeforeWriting(DriveState& drive) {
  // The whole run's files for this drive, as scanned, with what each one replaces.
  std::vector<PlannedFile> planned;
  const std::string& root = drive.root;
  // Nothing lies in a folder that is not there: one look-up per missing folder instead of one
  // per file (a fresh drive has none of the folders).
  std::unordered_map<std::string, bool> folderThere;
  std::function<bool(const std::string&)> isThere = [&](const std::string& folder) {
    if (folder.size() <= root.size()) return true;
    const auto known = folderThere.find(folder);
    if (known != folderThere.end()) return known->second;
    std::string trimmed = folder;
    trimmed.pop_back();
    const std::string parent = ParentFolder(trimmed, options_.sep);
    const bool there = (parent.empty() || isThere(parent)) && IsDirectory(trimmed);
    folderThere.emplace(folder, there);
    return there;
  };
  auto existing = [&](const std::string& path) -> std::uint64_t {
    if (!isThere(ParentFolder(path, options_.sep))) return 0;
    const FileStamp stamp = PlatformFileStamp(path, false);
    return stamp.regular ? stamp.size : 0;
  };
  auto below = [&](const std::string& dest) { return dest.compare(0, root.size(), root) == 0 ? dest.substr(root.size()) : dest; };
  for (const SourcePlan& source : sources_) {
    const std::string dest = DestinationOfPair(source.text, root, options_.depth, options_.sep);
    if (!source.folder) {
      if (!source.missing && source.notAFile.empty()) planned.push_back({below(dest), source.bytes, existing(dest)});
      continue;
    }
    for (const SourcePlan::Item& item : source.items) {
      if (item.kind == SourcePlan::Item::Kind::File) planned.push_back({below(dest + item.rel), item.size, existing(dest + item.rel)});
    }
  }
  const FilesystemFacts facts = options_.filesystemFacts(root);
  drive.filesystemType = facts.type;
  const std::vector<std::string> reasons = CheckDriveBeforeWriting(facts, planned, options_.sep);
  if (reasons.empty()) return true;
  // A drive that cannot take the files is not written at all.
  drive.abandoned = true;
  for (const std::string& reason : reasons) Fail(drive, EntryFailure{{}, {}, reason, FailureCause::DoesNotFit});
  return false;
}

void CopyRun::RemoveTemporaries(const std::string& folder) {
  // What a run killed mid-file left behind takes space a refill needs. Only the copy routine's
  // own names, and only in the folders this run writes.
  std::error_code ec;
  for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code se;
    if (IsCopyTemporaryName(TextOf(it->path().filename())) && it->is_regular_file(se)) fs::remove(it->path(), se);
  }
}

bool CopyRun::SameDrive(DriveState& drive) {
  return drive.identity.empty() || options_.driveIdentity(drive.root) == drive.identity;
}

void CopyRun::LoseDrive(DriveState& drive, const char* cause, FailureCause kind) {
  DiscardPending(drive);
  drive.folders.clear();  // a filesystem gone from its mount folder is let go
  if (drive.abandoned) return;
  drive.abandoned = true;
  Fail(drive, EntryFailure{{}, {}, cause, RootGone(drive.root) ? FailureCause::DriveRemoved : kind});
}

FailureCause CopyRun::WhyNotWritable(const std::string& root) const {
  if (RootGone(root)) return FailureCause::DriveRemoved;
  // One more probe, for the system's reason this time.
  std::error_code ec;
  const fs::path probe = PathOf(root) / "temp000-why";
  if (fs::create_directory(probe, ec) && !ec) {
    fs::remove(probe, ec);
    return FailureCause::NotWritable;
  }
  if (ec == std::errc::no_space_on_device) return FailureCause::DriveFull;
  if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
      ec == std::errc::operation_not_permitted) {
    return FailureCause::WriteProtected;
  }
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device) return FailureCause::DriveRemoved;
  return FailureCause::NotWritable;
}

void CopyRun::DiscardPending(DriveState& drive) {
  for (const DriveState::Pending& p : drive.pending) {
    if (const auto folder = p.folder.lock()) {
      folder->Discard(p.stagedName);
    } else {
      PlatformDiscardFile(p.staged);
    }
  }
  drive.pending.clear();
  drive.pendingBytes = 0;
}

bool CopyRun::PublishPending(DriveState& drive) {
  if (drive.pending.empty()) return true;
  if (!SameDrive(drive)) {
    LoseDrive(drive, kDriveChanged, FailureCause::DriveChanged);
    return false;
  }
  // The group's data reaches the device before any of its files takes its name: a stick pulled
  // at any moment holds each file complete or not at all.
  if (!options_.syncDrive(drive.root)) {
    LoseDrive(drive, kFlushFailed, FailureCause::FlushFailed);
    return false;
  }
  bool all = true;
  std::vector<DriveState::Pending> group;
  group.swap(drive.pending);
  drive.pendingBytes = 0;
  for (DriveState::Pending& p : group) {
    const auto folder = customPublish_ ? nullptr : p.folder.lock();
    const std::string error =
        folder ? folder->Publish(p.stagedName, p.name, p.destination) : options_.publish(p.staged, p.destination);
    if (!error.empty()) {
      all = false;
      Fail(drive, EntryFailure{p.source, p.destination, error});
      continue;
    }
    Copied(drive, p.source, p.destination);
    drive.Written(std::move(p));
  }
  if (!all) CheckDriveAfterFailure(drive);
  return all;
}

void CopyRun::Verify(DriveState& drive) {
  drive.verifying.store(true);
  bool allMatch = true;
  for (const DriveState::Pending& w : drive.written) {
    if (cancel_.load() || !w.hashed) {
      allMatch = false;
      continue;
    }
    const HashOutcome back = options_.readBack(w.destination);
    if (!back.ok || !(back.hash == w.hash)) {
      allMatch = false;
      Fail(drive, EntryFailure{{}, {}, VerifyFailedCause(w.destination), FailureCause::VerifyFailed});
    }
  }
  drive.verified = allMatch;
  drive.verifying.store(false);
}

DriveResult CopyRun::ResultOf(DriveState& drive) {
  DriveResult r;
  r.root = drive.root;
  r.reached = drive.reached;
  r.writable = drive.writable;
  r.stopped = drive.stopped;
  r.synced = drive.synced;
  r.verified = drive.verified;
  r.entries = drive.entries.load();
  r.unchanged = drive.unchanged.load();
  r.unchangedBytes = drive.unchangedBytes.load();
  r.bytes = drive.bytesDone.load() - r.unchangedBytes;
  {
    std::lock_guard lock(drive.mutex);
    r.failures = drive.failures;
  }
  r.seconds = drive.seconds;
  return r;
}

void CopyRun::Copied(DriveState& drive, const std::string& source, const std::string& destination) {
  drive.entries.fetch_add(1);
  if (observer_) {
    std::lock_guard lock(observerMutex_);
    observer_->EntryCopied(drive.root, source, destination);
  }
}

void CopyRun::Fail(DriveState& drive, EntryFailure failure) {
  {
    std::lock_guard lock(drive.mutex);
    drive.failures.push_back(failure);
  }
  drive.failureCount.fetch_add(1);
  if (observer_) {
    std::lock_guard lock(observerMutex_);
    observer_->EntryFailed(drive.root, failure);
  }
}

void CopyRun::CheckDriveAfterFailure(DriveState& drive) {
  // A failure may be the file's own (a name the drive refuses) or the drive's (pulled out,
  // full, turned read-only): the write test tells them apart, so a lost drive is not tried
  // again for every remaining file.
  if (drive.abandoned || options_.writeTest(drive.root)) return;
  drive.abandoned = true;
  // The drive's own reason where the system tells one.
  Fail(drive, EntryFailure{{}, {}, kDriveLost, WhyNotWritable(drive.root)});
}

void CopyRun::StartFlush(DriveState& drive) {
  drive.flushStarted = true;
  drive.active.store(true);
  try {
    std::lock_guard lock(flushMutex_);
    flushers_.emplace_back([this, &drive] { Flush(drive); });
    return;
  } catch (const std::system_error&) {
    // No thread to spare: flush here, which only makes the run wait for it.
  }
  Flush(drive);
}

void CopyRun::Flush(DriveState& drive) {
  // A cancel (the program is closing) does not wait for slow devices: what was written is in
  // the system's hands and reaches the drive in its own time.
  if (drive.writable && !cancel_.load()) {
    // The last group is published, then flushed again so that the names are on the device too.
    // A drive that is no longer the one it was is not flushed: that would flush another disk.
    PublishPending(drive);
    if (SameDrive(drive)) {
      drive.synced = options_.syncDrive(drive.root);
      if (!drive.synced && !drive.abandoned) {
        Fail(drive, EntryFailure{{}, {}, kFlushFailed,
                                 RootGone(drive.root) ? FailureCause::DriveRemoved : FailureCause::FlushFailed});
      }
    } else {
      LoseDrive(drive, kDriveChanged, FailureCause::DriveChanged);
    }
    if (drive.synced && options_.verify && !drive.abandoned && !drive.stopped) Verify(drive);
  } else {
    DiscardPending(drive);
  }
  // Folders held open would keep the drive from being ejected.
  drive.folders.clear();
  drive.seconds = SecondsBetween(drive.start, std::chrono::steady_clock::now());
  const DriveResult r = ResultOf(drive);
  drive.active.store(false);
  drive.finished.store(true);
  if (observer_) {
    std::lock_guard lock(observerMutex_);
    observer_->DriveFinished(r);
  }
}

}  // namespace pellaro
