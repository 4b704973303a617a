// Each source file read once for the drives of a batch: every drive gets every byte, the source is
// read once however many drives there are, a slow drive holds the others back by no more than its
// buffer, a source that changes while read is named, and a drive that fails or is pulled fails alone.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/copy/copy_run.h"
#include "engine/copy/read_once.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::ReadFile;
using pellaro::test::ScratchMount;
using pellaro::test::TempDir;

namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// Bytes this process has read through read() and its kin, as the kernel counts them.
std::uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xff);
  return s;
}

// A source folder row of small files in two folders and one file of several chunks.
struct Payload {
  TempDir dir;
  std::string folder;
  std::vector<std::string> rels;
  std::uint64_t bytes = 0;
  explicit Payload(std::uint64_t bigBytes = 5 * kMB + 123) {
    folder = dir.MakeDir("src") + "/";
    for (int i = 0; i < 40; ++i) Add((i % 2 ? "a/" : "b/c/") + std::to_string(i) + ".txt", 100 + 97 * i);
    Add("big.bin", bigBytes);
    Add("empty.txt", 0);
  }
  void Add(const std::string& rel, std::uint64_t size) {
    dir.Write("src/" + rel, Pattern(size, static_cast<unsigned>(rels.size())));
    rels.push_back(rel);
    bytes += size;
  }
  // Every file on the drive as at the source, and nothing else left behind.
  void ExpectOn(const std::string& root) const {
    for (const std::string& rel : rels) {
      ASSERT_TRUE(fs::exists(root + rel)) << root + rel;
      EXPECT_TRUE(ReadFile(root + rel) == ReadFile(folder + rel)) << root + rel;
      EXPECT_EQ(fs::last_write_time(root + rel), fs::last_write_time(folder + rel)) << root + rel;
    }
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      EXPECT_FALSE(IsCopyTemporaryName(e.path().filename().string())) << e.path();
    }
  }
};

bool HasCause(const DriveResult& drive, const std::string& cause) {
  for (const EntryFailure& f : drive.failures) {
    if (f.cause.find(cause) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(ReadOnce, EveryDriveGetsEveryByteWhileTheSourceIsReadOnce) {
  // In one batch and in batches of two; with and without verification (the hash comes from the
  // same read). Reading per drive would read the payload once per drive.
  struct Case {
    int drives;
    int batch;
    bool verify;
  };
  for (const Case c : {Case{4, 4, false}, Case{4, 4, true}, Case{3, 3, true}, Case{1, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.drives) + " drives, batch " + std::to_string(c.batch) + (c.verify ? ", verify" : ""));
    Payload payload;
    RunOptions o;
    o.sources = {payload.folder};
    for (int i = 0; i < c.drives; ++i) o.driveRoots.push_back(payload.dir.MakeDir("d" + std::to_string(i)) + "/");
    o.batchSize = c.batch;
    o.verify = c.verify;
    o.readBack = [](const std::string& path) { return PlatformHashFile(path); };  // not the device: a plain folder
    CopyRun run(o);
    const std::uint64_t before = BytesReadByProcess();
    const RunResult result = run.Run();
    const std::uint64_t read = BytesReadByProcess() - before;
    for (const DriveResult& d : result.drives) {
      EXPECT_FALSE(d.Failed()) << FailureSummary(d);
      EXPECT_EQ(d.verified, c.verify);
      payload.ExpectOn(d.root);
    }
    EXPECT_EQ(run.SourceBytesRead(), payload.bytes);
    // What the kernel counted: the payload once, plus the read-back when verifying.
    const std::uint64_t readBack = c.verify ? payload.bytes * static_cast<std::uint64_t>(c.drives) : 0;
    EXPECT_GE(read, payload.bytes + readBack);
    EXPECT_LT(read, payload.bytes + readBack + 64 * 1024);
  }
}

TEST(ReadOnce, BatchesOfFewerDrivesThanTicked) {
  // Two batches of two: each source row is read once per batch.
  Payload payload(2 * kMB);
  RunOptions o;
  o.sources = {payload.folder};
  for (int i = 0; i < 4; ++i) o.driveRoots.push_back(payload.dir.MakeDir("d" + std::to_string(i)) + "/");
  o.batchSize = 2;
  CopyRun run(o);
  const RunResult result = run.Run();
  for (const DriveResult& d : result.drives) {
    EXPECT_FALSE(d.Failed()) << FailureSummary(d);
    payload.ExpectOn(d.root);
  }
  EXPECT_EQ(run.SourceBytesRead(), 2 * payload.bytes);
}

TEST(ReadOnce, ASlowDriveHoldsTheOthersBackByAtMostItsBuffer) {
  TempDir dir;
  const std::uint64_t size = 12 * kMB;
  const std::uint64_t buffer = 2 * kMB;
  const std::string source = dir.Write("big.bin", Pattern(size, 3));
  const std::vector<ReadOnce::Source> files = {{source, size}};
  ReadOnce feed(files, 0, 1, 2, buffer, false, '/');
  std::thread reader([&] { feed.ReadAll(); });

  // Drive 1 is the slow one: it says what it has asked for before each request, so what it has
  // taken never runs ahead of this count.
  std::atomic<std::uint64_t> slowAsked{0};
  std::atomic<std::uint64_t> fastGot{0};
  std::atomic<std::uint64_t> slowAskedWhenFastEnded{0};
  std::string fastCopy;
  std::thread fast([&] {
    SourceFacts facts;
    ReadOnce::Ending ending;
    ASSERT_TRUE(feed.Begin(0, 0, facts, ending));
    std::shared_ptr<const ReadOnce::Chunk> chunk;
    while (feed.Next(0, chunk, ending)) {
      fastCopy.append(chunk->bytes.get(), chunk->size);
      fastGot += chunk->size;
    }
    slowAskedWhenFastEnded = slowAsked.load();
    EXPECT_FALSE(ending.changed);
    feed.Reach(0, 1);
  });
  SourceFacts facts;
  ReadOnce::Ending ending;
  ASSERT_TRUE(feed.Begin(1, 0, facts, ending));
  // The fast drive gets a buffer's worth while the slow one takes nothing...
  while (fastGot.load() < buffer) std::this_thread::yield();
  EXPECT_LE(feed.BytesRead(), buffer + kMB);
  std::string slowCopy;
  std::shared_ptr<const ReadOnce::Chunk> chunk;
  for (;;) {
    slowAsked += kMB;  // a chunk is at most this long
    if (!feed.Next(1, chunk, ending)) break;
    slowCopy.append(chunk->bytes.get(), chunk->size);
    // ...and neither the reader nor the fast drive is ever more than a buffer (and the chunk
    // being read) ahead of it.
    EXPECT_LE(feed.BytesRead(), slowAsked.load() + buffer + kMB);
    EXPECT_LE(fastGot.load(), slowCopy.size() + buffer + kMB);
  }
  feed.Reach(1, 1);
  fast.join();
  reader.join();
  // The fast drive could only finish once the slow one was within a buffer of the end.
  EXPECT_GE(slowAskedWhenFastEnded.load() + buffer + kMB, size);
  EXPECT_TRUE(fastCopy == ReadFile(source));
  EXPECT_TRUE(slowCopy == fastCopy);
  EXPECT_EQ(feed.BytesRead(), size);
}

TEST(ReadOnce, ASourceCutOrGrownWhileReadEndsAsChanged) {
  struct Case {
    const char* name;
    std::uintmax_t newSize;
  };
  for (const Case c : {Case{"cut short", kMB / 2}, Case{"grown", 20 * kMB}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = dir.Write("live.bin", Pattern(12 * kMB, 5));
    const std::vector<ReadOnce::Source> files = {{source, 12 * kMB}};
    // The reader can be at most a buffer ahead of the one drive: the change lands mid-read.
    ReadOnce feed(files, 0, 1, 1, 2 * kMB, true, '/');
    std::thread reader([&] { feed.ReadAll(); });
    SourceFacts facts;
    ReadOnce::Ending ending;
    ASSERT_TRUE(feed.Begin(0, 0, facts, ending));
    std::shared_ptr<const ReadOnce::Chunk> chunk;
    ASSERT_TRUE(feed.Next(0, chunk, ending));
    fs::resize_file(source, c.newSize);
    while (feed.Next(0, chunk, ending)) {
    }
    feed.Reach(0, 1);
    reader.join();
    EXPECT_TRUE(ending.changed);
    EXPECT_FALSE(ending.hashed);
  }
}

TEST(ReadOnce, AFileNoDriveAsksForIsNotRead) {
  // Every drive already holds the big file (a top-up): it is not read at all; the new one is.
  Payload payload(4 * kMB);
  std::vector<std::string> roots;
  for (int i = 0; i < 3; ++i) roots.push_back(payload.dir.MakeDir("d" + std::to_string(i)) + "/");
  RunOptions o;
  o.sources = {payload.folder};
  o.driveRoots = roots;
  o.batchSize = 3;
  o.skipUnchanged = true;
  ASSERT_FALSE(CopyRun(o).Run().AnyFailed());
  payload.Add("new.txt", 777);
  CopyRun again(o);
  const RunResult result = again.Run();
  for (const DriveResult& d : result.drives) {
    EXPECT_FALSE(d.Failed()) << FailureSummary(d);
    EXPECT_EQ(d.entries, 4u);  // the new file and the folders a, b and b/c
    EXPECT_EQ(d.unchanged, payload.rels.size() - 1);
    payload.ExpectOn(d.root);
  }
  EXPECT_LE(again.SourceBytesRead(), 777u + 64 * 1024);
}

TEST(ReadOnce, ADriveThatFailsInABatchFailsAloneAndTheOthersGetEverything) {
  struct Case {
    const char* name;
    bool full;  // a tmpfs too small for the payload; else folders blocked by files of their names
  };
  for (const Case c : {Case{"full", true}, Case{"folders in the way", false}}) {
    SCOPED_TRACE(c.name);
    Payload payload;
    std::unique_ptr<ScratchMount> small;
    std::string bad;
    if (c.full) {
      small = std::make_unique<ScratchMount>(2 * kMB);
      if (!small->ok()) {
        std::printf("[  SKIPPED ] %s: no right to mount a scratch filesystem\n", c.name);
        continue;
      }
      bad = small->root();
    } else {
      bad = payload.dir.MakeDir("blocked") + "/";
      std::ofstream(bad + "a") << "in the way";
      std::ofstream(bad + "b") << "in the way";
    }
    RunOptions o;
    o.sources = {payload.folder};
    o.driveRoots = {payload.dir.MakeDir("d0") + "/", bad, payload.dir.MakeDir("d2") + "/"};
    o.batchSize = 3;
    // The checks before writing would refuse the full drive before the copy; this is about a
    // drive that fails while the batch is being written.
    o.filesystemFacts = [](const std::string&) { return FilesystemFacts{}; };
    CopyRun run(o);
    const RunResult result = run.Run();
    ASSERT_EQ(result.drives.size(), 3u);
    EXPECT_TRUE(result.drives[1].Failed());
    EXPECT_TRUE(HasCause(result.drives[1], c.full ? "The drive is full." : "Cannot create the folder"))
        << FailureSummary(result.drives[1]);
    for (const int k : {0, 2}) {
      EXPECT_FALSE(result.drives[k].Failed()) << FailureSummary(result.drives[k]);
      payload.ExpectOn(result.drives[k].root);
    }
    EXPECT_EQ(run.SourceBytesRead(), payload.bytes);
  }
}

TEST(ReadOnce, ADrivePulledMidCopyFailsAloneAndNothingLandsInItsMountFolder) {
  ScratchMount stick(64 * kMB);
  if (!stick.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  ScratchMount second(64 * kMB);
  ASSERT_TRUE(second.ok());
  TempDir dir;
  const std::string folder = dir.MakeDir("src") + "/";
  const std::size_t count = kPublishGroupFiles * 3;
  for (std::size_t i = 0; i < count; ++i) dir.Write("src/f" + std::to_string(i), Pattern(300, static_cast<unsigned>(i)));
  const std::string other = second.root();
  // The stick is pulled (lazily unmounted) when its first group of files has arrived.
  struct Puller : RunObserver {
    std::string root;
    std::size_t copied = 0;
    void EntryCopied(const std::string& r, const std::string&, const std::string&) override {
      if (r == root && ++copied == kPublishGroupFiles) ::umount2(root.c_str(), MNT_DETACH);
    }
  } puller;
  puller.root = stick.root();
  RunOptions o;
  o.sources = {folder};
  o.driveRoots = {stick.root(), other};
  o.batchSize = 2;
  const RunResult result = CopyRun(o, &puller).Run();
  ASSERT_EQ(result.drives.size(), 2u);
  EXPECT_TRUE(HasCause(result.drives[0], kDriveChanged)) << FailureSummary(result.drives[0]);
  EXPECT_EQ(result.drives[0].entries, kPublishGroupFiles);
  // The bare mount folder on the computer's own disk got nothing.
  EXPECT_TRUE(fs::is_empty(stick.root()));
  EXPECT_FALSE(result.drives[1].Failed()) << FailureSummary(result.drives[1]);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(ReadFile(other + "f" + std::to_string(i)) == ReadFile(folder + "f" + std::to_string(i)));
  }
}

TEST(ReadOnce, AStopOrACancelMidRunLeavesOnlyCompleteFilesAndNoTemporaries) {
  // Asked when the first drive reaches the third row: a stop lets the files being written
  // finish and flushes the drives; a cancel ends them at once and flushes nothing.
  struct Case {
    const char* name;
    bool cancel;
  };
  for (const Case c : {Case{"stop", false}, Case{"cancel", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i) {
      sources.push_back(dir.Write("src/f" + std::to_string(i), Pattern(3 * kMB + 17 * i, static_cast<unsigned>(i))));
    }
    RunOptions o;
    o.sources = sources;
    for (int i = 0; i < 3; ++i) o.driveRoots.push_back(dir.MakeDir("d" + std::to_string(i)) + "/");
    o.batchSize = 3;
    o.readOnceBuffer = 2 * kMB;
    struct Stopper : RunObserver {
      CopyRun* run = nullptr;
      bool cancel = false;
      void BatchStarted(std::size_t row, const std::vector<std::string>&) override {
        if (row != 2) return;
        if (cancel) {
          run->Cancel();
        } else {
          run->RequestStop();
        }
      }
    } stopper;
    stopper.cancel = c.cancel;
    CopyRun run(o, &stopper);
    stopper.run = &run;
    const RunResult result = run.Run();
    EXPECT_TRUE(result.stopped);
    for (const DriveResult& d : result.drives) {
      EXPECT_FALSE(d.Failed()) << FailureSummary(d);
      EXPECT_EQ(d.synced, !c.cancel);
      EXPECT_FALSE(fs::exists(d.root + "f5"));  // never started
      for (int i = 0; i < 6; ++i) {
        const std::string copy = d.root + "f" + std::to_string(i);
        if (fs::exists(copy)) EXPECT_TRUE(ReadFile(copy) == ReadFile(sources[i])) << copy;
      }
      for (const auto& e : fs::directory_iterator(d.root)) {
        EXPECT_FALSE(IsCopyTemporaryName(e.path().filename().string())) << e.path();
      }
    }
    EXPECT_LT(run.SourceBytesRead(), 6 * 3 * kMB);
  }
}
