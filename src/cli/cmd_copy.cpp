// pellaro copy: the simultaneous run without windows, with progress per drive and a report.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <cstdlib>
#include <utility>

#include "base/utilities.h"
#include "cli/commands.h"
#include "cli/destinations.h"
#include "cli/operands.h"
#include "cli/progress_view.h"
#include "cli/run_report.h"
#include "engine/copy/copy_run.h"
#include "engine/drives/copy_run_flag.h"
#include "platform/terminal.h"

namespace pellaro::cli {

namespace {

constexpr int kDefaultBatch = 2;  // as the window's default, "Copy to 2 drives at a time"
// How often the loop in RunCopy polls the run; each tick redraws progress and checks for new
// interrupts.
constexpr auto kTick = std::chrono::milliseconds(200);

// For the tests of stopping: the copy of the source this names waits, before its first byte,
// until a file of the same name with ".release" added exists, or the run is cancelled.
constexpr const char* kHoldSourceEnv = "PELLARO_TEST_HOLD_SOURCE";

// Incremented by the interrupt callback and read by the waiting loop, hence atomic; the loop
// compares it with the count it last acted on.
std::atomic<int> g_interrupts{0};
void CountInterrupt() { g_interrupts.fetch_add(1); }

// Failures and finished drives as the run reports them from its threads, picked up by the
// command's own thread at every tick.
class Collector : public RunObserver {
 public:
  // Called from the run's threads. pending_ queues each failure for printing, while firstFailure_
  // keeps one cause per drive root for the progress line.
  void EntryFailed(const std::string& root, const EntryFailure& failure) override {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(root, failure);
    auto& first = firstFailure_[root];
    if (first.empty()) first = failure.cause;
  }
  // A later result for the same root replaces the earlier one.
  void DriveFinished(const DriveResult& result) override {
    std::lock_guard lock(mutex_);
    finished_[result.root] = result;
  }

  std::vector<std::pair<std::string, EntryFailure>> TakeFailures() {
    std::lock_guard lock(mutex_);
    // Leaves the queue empty, so each failure is handed out once.
    return std::exchange(pending_, {});
  }
  std::string FirstFailure(const std::string& root) {
    std::lock_guard lock(mutex_);
    const auto it = firstFailure_.find(root);
    return it == firstFailure_.end() ? std::string() : it->second;
  }
  bool Finished(const std::string& root, DriveResult& result) {
    std::lock_guard lock(mutex_);
    const auto it = finished_.find(root);
    if (it == finished_.end()) return false;
    result = it->second;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, EntryFailure>> pending_;
  std::map<std::string, std::string> firstFailure_;
  std::map<std::string, DriveResult> finished_;
};

DrivePhase PhaseOf(const DriveResult& r) {
  // A failure outranks a stop, and a stop outranks verification: a drive that both stopped and
  // failed shows as Failed.
  if (r.Failed()) return DrivePhase::Failed;
  if (r.stopped) return DrivePhase::Stopped;
  return r.verified ? DrivePhase::Verified : DrivePhase::Done;
}

std::vector<DriveStatus> Statuses(const CopyRun& run, const std::vector<Destination>& destinations,
                                  Collector& collector) {
  const RunSnapshot snapshot = run.Snapshot();
  std::vector<DriveStatus> statuses;
  // Destinations and snapshot drives are paired by position, since driveRoots was filled from
  // destinations in the same order; the shorter list bounds the loop.
  for (size_t i = 0; i < destinations.size() && i < snapshot.drives.size(); ++i) {
    const DriveProgress& p = snapshot.drives[i];
    DriveStatus s;
    s.root = destinations[i].root;
    s.label = destinations[i].label;
    s.bytesDone = p.bytesDone;
    s.bytesTotal = p.bytesTotal;
    s.failures = static_cast<int>(p.failures);
    s.firstFailure = collector.FirstFailure(p.root);
    DriveResult result;
    // A drive shows a final phase only once the snapshot marks it finished and the collector holds
    // its result; its byte count then comes from the result instead of the live progress.
    if (p.finished && collector.Finished(p.root, result)) {
      s.phase = PhaseOf(result);
      s.seconds = result.seconds;
      s.bytesDone = result.bytes;
      s.unchanged = result.unchanged;
    } else {
      // Every byte there while still at work: the drive is being flushed.
      s.phase = !p.active                       ? DrivePhase::Waiting
                : p.verifying                 ? DrivePhase::Verifying
                : p.bytesDone >= p.bytesTotal ? DrivePhase::Flushing
                                              : DrivePhase::Copying;
    }
    statuses.push_back(std::move(s));
  }
  return statuses;
}

// The report goes to a temporary beside it and takes its name only once complete: a run that
// ends badly never leaves half a report, nor an empty one over an old one.
class ReportFile {
 public:
  explicit ReportFile(std::string path) : path_(std::move(path)) {
    const std::filesystem::path target = Native(path_);
    // ".pellaro-", 16 hex digits and ".part" make 30 characters, which fit the buffer. The
    // temporary sits in the report's own folder.
    std::random_device rd;
    char name[40];
    std::snprintf(name, sizeof name, ".pellaro-%08x%08x.part", rd(), rd());
    temporary_ = target.parent_path() / name;
    // Cleared so that the errno RunCopy prints after a failed open comes from this open.
    errno = 0;
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
  }
  ~ReportFile() {
    // A report that was never committed, for example when an exception leaves RunCopy, is removed.
    if (!done_) Discard();
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool ok() const { return static_cast<bool>(out_); }
  std::ostream& stream() { return out_; }
  // Closes and renames; false when something of it could not be written.
  bool Commit() {
    out_.close();
    // Set before the rename so the destructor cannot remove a committed report. The stream state
    // tested after close covers every earlier write and the final flush.
    done_ = true;
    std::error_code ec;
    if (out_) std::filesystem::rename(temporary_, Native(path_), ec);
    if (!out_ || ec) {
      Discard();
      return false;
    }
    return true;
  }

 private:
  static std::filesystem::path Native(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  }
  void Discard() {
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
  }

  std::string path_;
  std::filesystem::path temporary_;
  std::ofstream out_;
  bool done_ = false;
};

std::string FailureLine(const std::string& root, const EntryFailure& f) {
  // An empty source marks a failure of the whole drive rather than of one entry.
  if (f.source.empty()) return "pellaro: " + root + ": " + f.cause;
  return "pellaro: " + root + ": " + f.source + " was not copied: " + f.cause;
}

}  // namespace

int RunCopy(const ParsedCommand& parsed, Console& console) {
  const std::string where = "pellaro copy";
  // All options are checked before any drive is touched, so wrong usage throws UsageError with
  // nothing done.
  const int depth = DepthOption(parsed, where);
  const int batch = BatchOption(parsed, where, kDefaultBatch);
  const std::vector<std::string> sources = SourceRows(parsed, where);
  if (parsed.Has("--verify") && parsed.Has("--no-verify")) {
    throw UsageError(where + ": --verify and --no-verify cannot both be given");
  }
  if (parsed.Has("--skip-unchanged") && parsed.Has("--copy-all")) {
    throw UsageError(where + ": --skip-unchanged and --copy-all cannot both be given");
  }
  // One folder named twice (another spelling, a link) is one drive.
  std::vector<Destination> destinations;
  {
    const std::vector<Destination> named =
        parsed.Has("--retry-failed") ? RetryDestinations(parsed, where) : Destinations(parsed, where, true);
    std::vector<std::string> roots;
    for (const Destination& d : named) roots.push_back(d.root);
    // A root missing from the distinct list is dropped, and one already taken is not added again;
    // the named order is kept.
    const std::vector<std::string> distinct = DistinctDriveRoots(roots);
    for (const Destination& d : named) {
      const bool kept = std::find(distinct.begin(), distinct.end(), d.root) != distinct.end();
      const bool twice = std::any_of(destinations.begin(), destinations.end(), [&](const Destination& k) { return k.root == d.root; });
      if (kept && !twice) destinations.push_back(d);
    }
  }

  RunOptions options;
  options.sources = sources;
  for (const Destination& d : destinations) options.driveRoots.push_back(d.root);
  options.depth = depth;
  options.batchSize = batch;
  // Verifying and skipping unchanged files are on unless turned off; --verify and --skip-unchanged
  // take part only in the conflict checks above.
  options.verify = !parsed.Has("--no-verify");
  options.skipUnchanged = !parsed.Has("--copy-all");
  if (const std::string refusal = CheckRun(options); !refusal.empty()) throw UsageError(where + ": " + refusal);
  // Active only when the variable is set and not empty.
  if (const char* held = std::getenv(kHoldSourceEnv); held && *held) {
    const std::string heldSource = held;
    const CopyMode mode{true, options.verify};
    options.copy = [heldSource, mode](const std::string& source, const std::string& destination,
                                      const CopyProgressFn& progress) {
      std::error_code ec;
      // Polls every 20 ms. Calling progress(0, 0) lets the run refuse to go on, which ends this
      // copy as cancelled; sources other than the held one are copied at once.
      while (source == heldSource && !std::filesystem::exists(heldSource + ".release", ec)) {
        if (progress && !progress(0, 0)) return CopyOutcome{false, true, "Cancelled"};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return PlatformCopyFileWith(source, destination, progress, mode);
    };
  }
  // A report that cannot be written is found out before anything is copied, and only once
  // everything else is known to be right, so wrong usage leaves no empty report behind.
  const std::optional<std::string> reportPath = parsed.Value("--report");
  std::unique_ptr<ReportFile> report;
  if (reportPath) {
    if (const std::string refusal = CheckOutputFile(*reportPath, options); !refusal.empty()) {
      throw UsageError(where + ": the report file " + refusal);
    }
    // Opening creates the temporary file, and only after CheckOutputFile has found nothing to
    // refuse.
    report = std::make_unique<ReportFile>(*reportPath);
    if (!report->ok()) {
      throw UsageError(where + ": the report file " + *reportPath + " cannot be written" +
                       (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    }
  }

  // Declared before the run so that it is destroyed after it and outlives every call the run makes
  // into it.
  Collector collector;
  CopyRunScope writing;
  CopyRun run(options, &collector);
  // Reset so that only interrupts during this run are counted.
  g_interrupts.store(0);
  OnInterrupt(CountInterrupt);
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  TerminalProgress terminal(console.width);
  PlainProgress plain;
  std::vector<std::pair<std::string, EntryFailure>> failures;
  int interruptsSeen = 0;

  auto show = [&] {
    // Nothing is drawn before the run reaches its copying phase.
    if (run.Snapshot().phase < RunSnapshot::Phase::Copying) return;
    const std::vector<DriveStatus> statuses = Statuses(run, destinations, collector);
    console.out << (console.terminal ? terminal.Redraw(statuses, seconds()) : plain.Update(statuses, seconds()));
    console.out.flush();
    for (auto& f : collector.TakeFailures()) {
      // Written at once to a log; under the redrawn lines of a terminal they wait for the end.
      if (console.terminal) {
        failures.push_back(std::move(f));
      } else {
        console.err << FailureLine(f.first, f.second) << '\n';
      }
    }
  };

  run.Start();
  // WaitFor returns true once the run has ended; until then, each tick handles interrupts and
  // redraws.
  while (!run.WaitFor(kTick)) {
    const int interrupts = g_interrupts.load();
    if (interrupts > interruptsSeen) {
      interruptsSeen = interrupts;
      // The first interrupt lets the files being written finish, and a later one cancels. Two
      // interrupts within one tick go straight to cancelling, since the count is then 2.
      if (interrupts == 1) {
        run.RequestStop();
        if (!console.terminal) console.err << "pellaro: stopping after the files being written\n";
      } else {
        run.Cancel();
        OnInterrupt(nullptr);  // a third Ctrl+C ends the program at once
      }
    }
    show();
  }
  // One last draw shows the final phases and collects failures reported after the last tick.
  show();
  OnInterrupt(nullptr);
  for (const auto& f : failures) console.err << FailureLine(f.first, f.second) << '\n';

  const RunResult& result = run.Result();
  std::vector<DriveReportRow> rows;
  int failed = 0;
  for (size_t i = 0; i < result.drives.size(); ++i) {
    const DriveResult& r = result.drives[i];
    // A drive that stopped or failed counts against the exit status, and it is reported as
    // verified only when it is ok.
    const bool ok = !r.Failed() && !r.stopped;
    if (!ok) ++failed;
    if (r.stopped && !r.Failed()) console.err << "pellaro: " << r.root << ": stopped before every entry was copied\n";
    // destinations[i] is matched to result.drives[i] by position, as in Statuses.
    rows.push_back({r.root, destinations[i].label, static_cast<int>(r.entries), r.bytes,
                    static_cast<int>(r.failures.size()), r.seconds, ok, r.stopped, ok && r.verified,
                    destinations[i].port, destinations[i].serial, destinations[i].capacity,
                    destinations[i].fileSystem, r.unchanged});
  }
  if (failed == 0) {
    console.out << "Done: " << result.drives.size() << (result.drives.size() == 1 ? " drive" : " drives")
                << " got every entry.\n";
  } else {
    // Three drives with one stopped give "Done, but 1 of 3 drives did not get every entry."
    console.out << "Done, but " << failed << " of " << result.drives.size()
                << (result.drives.size() == 1 ? " drive" : " drives") << " did not get every entry.\n";
  }
  if (report) {
    WriteRunReport(report->stream(), rows);
    // An incomplete report makes the exit status a failure even when every drive got every entry.
    if (!report->Commit()) {
      console.err << "pellaro: the report file " << *reportPath << " could not be written completely\n";
      return kExitFailed;
    }
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace pellaro::cli
