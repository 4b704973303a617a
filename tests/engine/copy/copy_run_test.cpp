// The simultaneous run engine: order, batches side by side, plan destinations, failures, stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/copy/copy_run.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace std::chrono_literals;
using pellaro::test::ReadFile;
using pellaro::test::ScratchMount;
using pellaro::test::TempDir;

namespace {

// Records every copy, in the order they start, and how many ran at the same moment. The first
// `rendezvous` copies wait (up to a generous limit) until that many are in flight: copies that
// really run side by side all get there, copies run one after another never do.
class Recorder {
 public:
  struct Call {
    std::string source, destination;
    int sequence;
  };

  int rendezvous = 1;
  std::function<CopyOutcome(const std::string& src, const std::string& dst, const CopyProgressFn&)> behaviour;

  CopyRoutine routine() {
    return [this](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
      int mine = 0;
      {
        std::lock_guard lock(mutex_);
        mine = sequence_;
        calls_.push_back({src, dst, sequence_++});
      }
      const int now = ++inFlight_;
      int seen = maxInFlight_.load();
      while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
      }
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (mine < rendezvous && !met_.load() && std::chrono::steady_clock::now() < until) {
        if (inFlight_.load() >= rendezvous) met_ = true;
        std::this_thread::sleep_for(200us);
      }
      CopyOutcome outcome = behaviour ? behaviour(src, dst, progress) : CopyOutcome{true, false, {}};
      --inFlight_;
      return outcome;
    };
  }

  std::function<bool(const std::string&)> sync() {
    return [this](const std::string& root) {
      std::lock_guard lock(mutex_);
      syncs_.push_back({root, {}, sequence_++});
      return true;
    };
  }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> syncs() {
    std::lock_guard lock(mutex_);
    return syncs_;
  }
  int maxInFlight() const { return maxInFlight_.load(); }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<Call> syncs_;
  int sequence_ = 0;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
  std::atomic<bool> met_{false};
};

class RecordingObserver : public RunObserver {
 public:
  void BatchStarted(std::size_t sourceIndex, const std::vector<std::string>& roots) override {
    batches.emplace_back(sourceIndex, roots);
  }
  void EntryCopied(const std::string&, const std::string&, const std::string&) override { ++copied; }
  void EntryFailed(const std::string& root, const EntryFailure& failure) override {
    failures.emplace_back(root, failure.cause);
  }
  void RowFinished(const std::string& root, std::size_t sourceIndex, std::size_t failed) override {
    rows[root].emplace_back(sourceIndex, failed);
  }
  void DriveFinished(const DriveResult& result) override { finished.push_back(result.root); }
  void RunFinished(const RunResult&) override { ++runsFinished; }

  std::vector<std::pair<std::size_t, std::vector<std::string>>> batches;
  std::vector<std::pair<std::string, std::string>> failures;
  std::vector<std::string> finished;
  int runsFinished = 0;
  int copied = 0;
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> rows;  // per drive: row, failures
};

// The platform's separator as text: folder rows and drive roots end in it.
const std::string kSepText(1, kSep);

// Drive roots as folders of a scratch folder ("d1/", "d2/", ...).
std::vector<std::string> MakeDrives(const TempDir& dir, int n) {
  std::vector<std::string> roots;
  for (int i = 1; i <= n; ++i) roots.push_back(dir.MakeDir("d" + std::to_string(i)) + kSepText);
  return roots;
}

std::string DriveOf(const std::string& destination, const std::vector<std::string>& roots) {
  for (const auto& r : roots) {
    if (destination.rfind(r, 0) == 0) return r;
  }
  return {};
}

std::vector<std::string> PartFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().ends_with(".part")) out.push_back(it->path().string());
  }
  return out;
}

}  // namespace

TEST(CopyRun, SourcesOuterDrivesInnerAndEachBatchWrittenSideBySide) {
  struct Case {
    int batch;
    int expectedTogether;  // copies in flight at once
  };
  for (const Case c : {Case{2, 2}, Case{5, 4}, Case{1, 1}, Case{3, 3}, Case{4, 4}}) {
    SCOPED_TRACE("batch " + std::to_string(c.batch));
    TempDir dir;
    const auto roots = MakeDrives(dir, 4);
    Recorder rec;
    rec.rendezvous = c.expectedTogether;
    RecordingObserver obs;
    RunOptions o;
    o.sources = {dir / "s1.txt", dir / "s2.txt", dir / "s3.txt"};
    o.driveRoots = roots;
    o.batchSize = c.batch;
    o.copy = rec.routine();
    o.syncDrive = rec.sync();
    CopyRun run(o, &obs);
    const RunResult result = run.Run();

    const auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(rec.maxInFlight(), c.expectedTogether);
    // Every drive gets the source rows in their order.
    for (const auto& root : roots) {
      std::vector<std::string> got;
      for (const auto& call : calls) {
        if (DriveOf(call.destination, roots) == root) got.push_back(call.source);
      }
      EXPECT_EQ(got, std::vector<std::string>({dir / "s1.txt", dir / "s2.txt", dir / "s3.txt"})) << root;
    }
    // With more drives than a batch holds: source rows outer, the batches in order within a
    // row, any order within a batch. (One batch for all drives: each drive goes at its own pace.)
    size_t at = 0;
    for (int s = 1; s <= 3 && c.batch < 4; ++s) {
      for (size_t first = 0; first < roots.size(); first += static_cast<size_t>(c.batch)) {
        const size_t end = std::min(first + static_cast<size_t>(c.batch), roots.size());
        std::set<std::string> expected(roots.begin() + static_cast<long>(first), roots.begin() + static_cast<long>(end));
        std::set<std::string> got;
        for (size_t k = first; k < end; ++k, ++at) {
          EXPECT_EQ(calls[at].source, dir / ("s" + std::to_string(s) + ".txt"));
          got.insert(DriveOf(calls[at].destination, roots));
        }
        EXPECT_EQ(got, expected);
      }
    }
    // One batch notice per row and batch, naming the drives of the batch.
    const size_t batchesPerRow = (roots.size() + static_cast<size_t>(c.batch) - 1) / static_cast<size_t>(c.batch);
    ASSERT_EQ(obs.batches.size(), 3 * batchesPerRow);
    EXPECT_EQ(obs.batches[0].first, 0u);
    EXPECT_EQ(obs.batches[0].second.front(), roots[0]);
    EXPECT_EQ(obs.batches.back().first, 2u);

    // Each drive is flushed once, after its last copy, and only then reported finished.
    const auto syncs = rec.syncs();
    ASSERT_EQ(syncs.size(), 4u);
    for (const auto& sync : syncs) {
      int lastCopy = -1;
      for (const auto& call : calls) {
        if (DriveOf(call.destination, roots) == sync.source) lastCopy = std::max(lastCopy, call.sequence);
      }
      EXPECT_GT(sync.sequence, lastCopy) << sync.source;
    }
    EXPECT_EQ(std::set<std::string>(obs.finished.begin(), obs.finished.end()),
              std::set<std::string>(roots.begin(), roots.end()));
    EXPECT_EQ(obs.runsFinished, 1);
    ASSERT_EQ(result.drives.size(), 4u);
    for (const auto& d : result.drives) {
      EXPECT_FALSE(d.Failed()) << d.root;
      EXPECT_TRUE(d.synced);
      EXPECT_EQ(d.entries, 3u);
    }
  }
}

TEST(CopyRun, FollowsThePlanDestinationsAndMakesTheirFoldersFirst) {
  TempDir dir;
  const std::string file = dir.Write("src/test/text/testing/1.txt", "one");
  dir.Write("src/data/photos/sub/2.txt", "two");
  dir.Write("src/data/photos/3.txt", "three");
  dir.MakeDir("src/data/photos/empty");
  const auto roots = MakeDrives(dir, 2);

  struct Case {
    double depth;
    std::vector<std::string> expected;  // relative to each drive
  };
  const Case cases[] = {
      {0, {"1.txt", "3.txt", "sub/2.txt", "empty"}},
      {1, {"testing/1.txt", "photos/3.txt", "photos/sub/2.txt", "photos/empty"}},
      {2, {"text/testing/1.txt", "data/photos/3.txt", "data/photos/sub/2.txt", "data/photos/empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    for (const auto& r : roots) {
      fs::remove_all(r);
      fs::create_directory(r);
    }
    RunOptions o;
    o.sources = {file, dir / "src/data/photos/"};
    o.driveRoots = roots;
    o.depth = c.depth;
    o.batchSize = 2;
    CopyRun run(o);
    const RunResult result = run.Run();
    for (const auto& d : result.drives) {
      EXPECT_FALSE(d.Failed()) << (d.failures.empty() ? "" : d.failures[0].cause);
      EXPECT_EQ(d.entries, 5u);  // four files and one folder of the folder row
      EXPECT_EQ(d.bytes, 3u + 3u + 5u);
      for (const std::string& rel : c.expected) EXPECT_TRUE(fs::exists(d.root + rel)) << d.root + rel;
    }
    EXPECT_EQ(ReadFile(roots[1] + c.expected[2]), "two");
  }
}

#ifndef _WIN32  // links, a pipe and a line break in a name: none of them can be made on Windows
TEST(CopyRun, FolderRowsCopyWhatCanBeCopiedAndNameWhatCannot) {
  TempDir dir;
  const std::string src = dir.MakeDir("src");
  dir.Write("src/odd 'name' \"q\" ünï\nline.txt", "odd");
  dir.Write("src/sub/target.txt", "target");
  fs::create_symlink(src + "/sub/target.txt", src + "/link-to-file");
  fs::create_directory_symlink(src + "/sub", src + "/link-to-folder");
  fs::create_symlink(src + "/nowhere", src + "/dangling");
  ASSERT_EQ(::mkfifo((src + "/pipe").c_str(), 0600), 0);
  const auto roots = MakeDrives(dir, 2);
  RunOptions o;
  // The pipe is also given as a file row of its own: opening it would wait for a writer forever.
  o.sources = {src + "/", src + "/pipe"};
  o.driveRoots = roots;
  CopyRun run(o);
  const RunResult result = run.Run();
  ASSERT_EQ(result.drives.size(), 2u);
  for (const DriveResult& d : result.drives) {
    SCOPED_TRACE(d.root);
    EXPECT_EQ(ReadFile(d.root + "odd 'name' \"q\" ünï\nline.txt"), "odd");
    EXPECT_EQ(ReadFile(d.root + "link-to-file"), "target");  // a link to a file brings the file
    EXPECT_FALSE(fs::is_symlink(d.root + "link-to-file"));
    EXPECT_EQ(ReadFile(d.root + "sub/target.txt"), "target");
    EXPECT_FALSE(fs::exists(d.root + "pipe"));  // not a file anyone hands out: named, never opened
    ASSERT_EQ(d.failures.size(), 4u);
    EXPECT_EQ(d.failures[0].source, src + "/dangling");
    EXPECT_EQ(d.failures[0].destination, d.root + "dangling");
    EXPECT_NE(d.failures[0].cause.find("does not exist"), std::string::npos);
    EXPECT_EQ(d.failures[1].source, src + "/link-to-folder");
    EXPECT_NE(d.failures[1].cause.find("not followed"), std::string::npos);
    EXPECT_EQ(d.failures[2].source, src + "/pipe");
    EXPECT_EQ(d.failures[2].cause, "not a regular file");
    EXPECT_EQ(d.failures[3].source, src + "/pipe");  // the file row
    EXPECT_EQ(d.failures[3].destination, d.root + "pipe");
    EXPECT_EQ(d.failures[3].cause, "not a regular file");
    EXPECT_EQ(d.entries, 4u);  // three files and the folder sub
    EXPECT_EQ(FailureSummary(d), d.root + " failed: 4 entries could not be copied.");
  }
}
#endif

TEST(CopyRun, ReportsEveryFailureAndGoesOnWithTheOtherDrives) {
  TempDir dir;
  const auto roots = MakeDrives(dir, 4);
  const std::string a = dir.Write("src/a.txt", "a");
  const std::string b = dir.Write("src/b.txt", "b");
  const std::string c = dir.Write("src/c.txt", "c");
  std::atomic<bool> d3Gone{false};
  Recorder rec;
  rec.behaviour = [&](const std::string& src, const std::string& dst, const CopyProgressFn&) {
    if (!fs::exists(src)) return CopyOutcome{false, false, "Cannot read " + src + ": The source file does not exist."};
    if (dst.rfind(roots[1], 0) == 0 && src == b) return CopyOutcome{false, false, "Cannot write b: The name is not allowed."};
    if (dst.rfind(roots[2], 0) == 0 && src == b) {
      d3Gone = true;  // pulled out while b was written
      return CopyOutcome{false, false, "Cannot write b: Input/output error (was the drive removed?)."};
    }
    return CopyOutcome{true, false, {}};
  };
  RecordingObserver obs;
  RunOptions o;
  o.sources = {a, b, c, dir / "src/gone.txt"};
  o.driveRoots = roots;
  o.batchSize = 2;
  o.copy = rec.routine();
  o.syncDrive = rec.sync();
  o.writeTest = [&](const std::string& root) {
    if (root == roots[0]) return false;  // write-protected
    return !(root == roots[2] && d3Gone.load());
  };
  CopyRun run(o, &obs);
  const RunResult result = run.Run();

  const DriveResult& d1 = result.drives[0];
  EXPECT_TRUE(d1.Failed());
  EXPECT_FALSE(d1.writable);
  EXPECT_EQ(d1.entries, 0u);
  ASSERT_EQ(d1.failures.size(), 1u);
  EXPECT_NE(d1.failures[0].cause.find("cannot be written"), std::string::npos);

  const DriveResult& d2 = result.drives[1];
  EXPECT_TRUE(d2.Failed());
  EXPECT_EQ(d2.entries, 2u);  // a and c; b and the missing source failed
  ASSERT_EQ(d2.failures.size(), 2u);
  EXPECT_EQ(d2.failures[0].source, b);
  EXPECT_EQ(d2.failures[0].cause, "Cannot write b: The name is not allowed.");

  const DriveResult& d3 = result.drives[2];
  EXPECT_TRUE(d3.Failed());
  EXPECT_EQ(d3.entries, 1u);  // a only: after the drive was lost nothing more was tried
  ASSERT_EQ(d3.failures.size(), 2u);
  EXPECT_NE(d3.failures[1].cause.find("removed"), std::string::npos);

  EXPECT_EQ(result.drives[3].entries, 3u);
  ASSERT_EQ(result.drives[3].failures.size(), 1u);  // the missing source on the healthy drive
  EXPECT_NE(result.drives[3].failures[0].cause.find("does not exist"), std::string::npos);
  EXPECT_TRUE(result.AnyFailed());

  for (const auto& call : rec.calls()) {
    EXPECT_NE(DriveOf(call.destination, roots), roots[0]) << "copied to a drive that failed the write test";
    if (DriveOf(call.destination, roots) == roots[2]) {
      EXPECT_NE(call.source, c);
    }
  }
  EXPECT_EQ(obs.failures.size(), 6u);
  // Per drive and row, how many entries failed: what a run log names line by line.
  using Rows = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(obs.rows[roots[0]], (Rows{{0, 1}}));
  EXPECT_EQ(obs.rows[roots[1]], (Rows{{0, 0}, {1, 1}, {2, 0}, {3, 1}}));
  EXPECT_EQ(obs.rows[roots[2]], (Rows{{0, 0}, {1, 2}}));
  EXPECT_EQ(obs.rows[roots[3]], (Rows{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
  EXPECT_EQ(obs.copied, 2 + 1 + 3);
  EXPECT_EQ(rec.syncs().size(), 3u);  // the unwritable drive got nothing to flush
}

TEST(CopyRun, AStopLetsTheFilesInFlightFinishThenFlushesAndEnds) {
  // One drive at a time (the others wait their turn), and one batch for all three drives.
  for (const int batch : {1, 3}) {
    SCOPED_TRACE(batch);
    TempDir dir;
    const auto roots = MakeDrives(dir, 3);
    const size_t inFlight = batch == 1 ? 1 : 3;
    std::atomic<size_t> entered{0};
    std::atomic<bool> release{false};
    Recorder rec;
    rec.behaviour = [&](const std::string&, const std::string&, const CopyProgressFn&) {
      ++entered;
      while (!release) std::this_thread::sleep_for(1ms);
      return CopyOutcome{true, false, {}};
    };
    RunOptions o;
    o.sources = {dir / "s1", dir / "s2"};
    o.driveRoots = roots;
    o.batchSize = batch;
    o.copy = rec.routine();
    o.syncDrive = rec.sync();
    CopyRun run(o);
    run.Start();
    while (entered < inFlight) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(run.Finished());
    const RunSnapshot during = run.Snapshot();
    EXPECT_EQ(during.phase, RunSnapshot::Phase::Copying);
    EXPECT_EQ(during.batch, std::vector<std::string>(roots.begin(), roots.begin() + static_cast<long>(inFlight)));
    run.RequestStop();
    release = true;
    ASSERT_TRUE(run.WaitFor(30s));
    const RunResult& result = run.Result();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(rec.calls().size(), inFlight);
    for (size_t k = 0; k < roots.size(); ++k) {
      const DriveResult& d = result.drives[k];
      EXPECT_TRUE(d.stopped) << d.root;
      EXPECT_FALSE(d.Failed()) << d.root;
      const bool got = k < inFlight;  // what it got is on the device
      EXPECT_EQ(d.reached, got) << d.root;
      EXPECT_EQ(d.entries, got ? 1u : 0u) << d.root;
      EXPECT_EQ(d.synced, got) << d.root;
    }
    EXPECT_EQ(rec.syncs().size(), inFlight);
    EXPECT_EQ(run.Snapshot().phase, RunSnapshot::Phase::Finished);
  }
}

TEST(CopyRun, CancelStopsTheFileBeingWritten) {
  TempDir dir;
  const auto roots = MakeDrives(dir, 1);
  std::atomic<bool> entered{false};
  Recorder rec;
  rec.behaviour = [&](const std::string&, const std::string&, const CopyProgressFn& progress) {
    entered = true;
    while (progress(1, 2)) std::this_thread::sleep_for(1ms);
    return CopyOutcome{false, true, "Cancelled"};
  };
  RunOptions o;
  o.sources = {dir / "s1", dir / "s2"};
  o.driveRoots = roots;
  o.copy = rec.routine();
  o.syncDrive = rec.sync();
  auto run = std::make_unique<CopyRun>(o);
  run->Start();
  while (!entered) std::this_thread::sleep_for(1ms);
  run->Cancel();
  ASSERT_TRUE(run->WaitFor(30s));
  EXPECT_TRUE(run->Result().drives[0].stopped);
  EXPECT_FALSE(run->Result().drives[0].Failed());
  EXPECT_EQ(rec.calls().size(), 1u);
  EXPECT_TRUE(rec.syncs().empty());  // closing the program does not wait for the devices
}

TEST(CopyRun, RefusesBadBatchesAndSourcesThatHoldADrive) {
  TempDir dir;
  const auto roots = MakeDrives(dir, 2);
  RunOptions o;
  o.sources = {dir / "src/a.txt"};
  o.driveRoots = roots;
  o.batchSize = 0;
  EXPECT_EQ(CheckRun(o), kBatchTooSmallMessage);
  o.batchSize = -3;
  EXPECT_EQ(CheckRun(o), kBatchTooSmallMessage);
  o.batchSize = 2;
  EXPECT_EQ(CheckRun(o), "");

  o.sources = {dir.path() + kSepText, roots[0] + "x.txt"};  // the folder that holds both drives
  EXPECT_EQ(CheckRun(o), SelfCopyMessage(dir.path() + kSepText, roots[0]));
  o.sources = {roots[1]};  // a drive as its own source
  EXPECT_EQ(CheckRun(o), SelfCopyMessage(roots[1], roots[1]));
  const std::string dotted = dir / "d1/../d2/";
  o.sources = {dotted};
  EXPECT_EQ(CheckRun(o), SelfCopyMessage(dotted, roots[1]));
  o.sources = {roots[0] + "sub" + kSepText};  // a folder on a drive, copied to the drives: fine
  EXPECT_EQ(CheckRun(o), "");

  o.sources = {dir.path() + kSepText};
  CopyRun run(o);
  EXPECT_THROW(run.Start(), std::invalid_argument);
}

TEST(CopyRun, RealCopyOntoAFullDriveFailsThatDriveOnlyAndLeavesNoPartFiles) {
  ScratchMount small(512 * 1024);
  if (!small.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  TempDir dir;
  const std::string big = dir.Write("src/big.bin", std::string(2 << 20, 'b'));
  const std::string little = dir.Write("src/little.txt", "little");
  const std::string keep = small.root() + "big.bin";
  std::ofstream(keep) << "old";
  const std::string healthy = dir.MakeDir("healthy") + kSepText;

  RunOptions o;
  o.sources = {big, little};
  o.driveRoots = {healthy, small.root()};
  o.batchSize = 2;
  // A drive that fills up while written (its free space unknown beforehand, or taken by another
  // writer): the check before writing cannot catch it, the copy must.
  o.filesystemFacts = [](const std::string&) { return FilesystemFacts{}; };
  CopyRun run(o);
  const RunResult result = run.Run();
  EXPECT_FALSE(result.drives[0].Failed());
  EXPECT_EQ(ReadFile(healthy + "big.bin"), ReadFile(big));
  const DriveResult& full = result.drives[1];
  ASSERT_TRUE(full.Failed());
  EXPECT_EQ(full.failures[0].source, big);
  EXPECT_NE(full.failures[0].cause.find("full"), std::string::npos) << full.failures[0].cause;
  EXPECT_EQ(ReadFile(keep), "old");             // the old file was not given up
  EXPECT_EQ(ReadFile(small.root() + "little.txt"), "little");  // the drive still takes what fits
  EXPECT_TRUE(PartFiles(small.root()).empty());
  EXPECT_TRUE(PartFiles(dir.path()).empty());
  const RunSnapshot snap = run.Snapshot();
  EXPECT_EQ(snap.drives[0].bytesTotal, (2u << 20) + 6u);
  EXPECT_EQ(snap.drives[0].bytesDone, snap.drives[0].bytesTotal);
  EXPECT_TRUE(snap.drives[1].finished);
}
