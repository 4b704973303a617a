// What the run owes a stick beyond copying: files published only once flushed, a source that
// changes while copied failed, a drive that stops being itself given up, one folder given twice
// written once, leftover temporaries cleared, every file read back.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/copy/copy_run.h"
#include "support/loop_mount.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::LoopMount;
using pellaro::test::ReadFile;
using pellaro::test::ScratchMount;
using pellaro::test::TempDir;

namespace {

// Walks the folder recursively and collects the full path of every entry whose file name the
// engine counts as one of its copy temporaries. It is used to count what lies on the drive at a
// flush, and to check that a run left nothing behind.
std::vector<std::string> TemporariesUnder(const std::string& folder) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (IsCopyTemporaryName(it->path().filename().string())) out.push_back(it->path().string());
  }
  return out;
}

// Exact string match against each recorded failure's cause. Order and duplicates do not matter:
// the first match returns true.
bool HasCause(const DriveResult& drive, const std::string& cause) {
  for (const EntryFailure& f : drive.failures) {
    if (f.cause == cause) return true;
  }
  return false;
}

// A drive on a filesystem of its own when the test may mount one (ext4 on a loop device, a
// device with a cache in front as a stick has; else tmpfs), else a plain folder.
struct Drive {
  LoopMount loop{64ull << 20};
  // The scratch mount is attempted only when the loop mount failed, so mount is null exactly when
  // loop is ok. root() tests loop first, so it never reads through a null mount.
  std::unique_ptr<ScratchMount> mount = loop.ok() ? nullptr : std::make_unique<ScratchMount>(64ull << 20);
  TempDir fallback;
  std::string root() const {
    if (loop.ok()) return loop.root();
    // Falls back to a plain folder inside the test's temp dir, with a slash appended, because the
    // tests join file names straight onto the root.
    return mount->ok() ? mount->root() : fallback.MakeDir("drive") + "/";
  }
};

}  // namespace

TEST(CopyRunPublishing, NoFileTakesItsNameBeforeItsDataIsFlushedAndAFailedFlushPublishesNothing) {
  struct Case {
    const char* name;
    bool flushWorks;
  };
  // Each case builds its own temp dir and drive, so files published in the first case cannot be
  // seen by the second.
  for (const Case c : {Case{"flush works", true}, Case{"flush fails", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Drive drive;
    const std::string root = drive.root();
    std::vector<std::string> sources;
    // Sizes 1000 to 1004, filled with the letters a to e, so every source differs and a mixed-up
    // copy would show in the final comparison.
    for (int i = 0; i < 5; ++i) sources.push_back(dir.Write("src/f" + std::to_string(i), std::string(1000 + i, 'a' + i)));
    // The flush records which files already had their final names, and what lay on the drive.
    std::vector<std::vector<std::string>> namedAtFlush;
    std::vector<std::size_t> temporariesAtFlush;
    RunOptions o;
    o.sources = sources;
    o.driveRoots = {root};
    // The hook stands in for the engine's flush. At each call it notes which final names exist and
    // how many temporaries lie on the drive, and only then answers.
    o.syncDrive = [&](const std::string& r) {
      std::vector<std::string> named;
      for (int i = 0; i < 5; ++i) {
        if (fs::exists(r + "f" + std::to_string(i))) named.push_back("f" + std::to_string(i));
      }
      namedAtFlush.push_back(named);
      temporariesAtFlush.push_back(TemporariesUnder(r).size());
      // With flushWorks false, the && skips the real sync entirely and reports failure.
      return c.flushWorks && PlatformSyncFilesystem(r);
    };
    const RunResult result = CopyRun(o).Run();
    ASSERT_FALSE(namedAtFlush.empty());
    EXPECT_TRUE(namedAtFlush.front().empty()) << "a file was published before the first flush";
    // All five files are still temporaries at the first flush. No final name exists yet, which the
    // line above checks.
    EXPECT_EQ(temporariesAtFlush.front(), 5u);  // the whole group waits for one flush
    // In both cases the run removes its temporaries: after publishing them, or after a flush
    // fails.
    EXPECT_TRUE(TemporariesUnder(root).empty());
    if (c.flushWorks) {
      EXPECT_FALSE(result.drives[0].Failed());
      ASSERT_EQ(namedAtFlush.size(), 2u);  // the group's flush, then the flush of the names
      EXPECT_EQ(namedAtFlush.back().size(), 5u);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFile(root + "f" + std::to_string(i)), ReadFile(sources[i]));
      EXPECT_TRUE(result.drives[0].synced);
    } else {
      ASSERT_TRUE(result.drives[0].Failed());
      EXPECT_FALSE(result.drives[0].synced);
      for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(root + "f" + std::to_string(i)));
      // No entry counts for a drive whose flush failed, because none of its files ever took its
      // final name.
      EXPECT_EQ(result.drives[0].entries, 0u);
    }
  }
}

TEST(CopyRunPublishing, ManyFilesArePublishedInGroupsNotOneFlushPerFile) {
  TempDir dir;
  const std::string folder = dir.MakeDir("src/many") + "/";
  // kPublishGroupFiles + 10 files make one full group and a remainder of 10, so the run should
  // flush twice for data and once more for names.
  for (std::size_t i = 0; i < kPublishGroupFiles + 10; ++i) {
    std::ofstream(folder + "n" + std::to_string(i)) << i;
  }
  const std::string root = dir.MakeDir("drive") + "/";
  std::atomic<int> flushes{0};
  RunOptions o;
  o.sources = {folder};
  o.driveRoots = {root};
  // The comma expression counts the flush, then reports success without touching the disk.
  o.syncDrive = [&](const std::string&) { return ++flushes, true; };
  const RunResult result = CopyRun(o).Run();
  EXPECT_FALSE(result.drives[0].Failed());
  EXPECT_EQ(flushes.load(), 3);  // a full group, the rest, the names
  // The source folder's files land directly under the drive root, not under a "many" subfolder.
  EXPECT_EQ(ReadFile(root + "n7"), "7");  // a folder row at depth 0 fills the root
}

TEST(CopyRunSourceChange, ASourceCutOrGrownWhileCopiedIsAFailedEntryAndLeavesNoCopy) {
  struct Case {
    const char* name;
    std::uintmax_t newSize;
  };
  // The source starts at 12 MiB. One case cuts it to 1 MiB and the other grows it to 20 MiB, so
  // both directions of change are covered.
  for (const Case c : {Case{"cut short", 1 << 20}, Case{"grown", 20u << 20}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = dir.Write("src/live.bin", std::string(12u << 20, 'x'));
    const std::string other = dir.Write("src/other.txt", "other");
    const std::string root = dir.MakeDir("drive") + "/";
    RunOptions o;
    o.sources = {source, other};
    o.driveRoots = {root};
    // The hook: the source is changed by its writer once the copy is under way.
    o.copy = [&](const std::string& from, const std::string& to, const CopyProgressFn& progress) {
      bool changed = false;
      return PlatformCopyFileWith(from, to,
                                  [&](std::uint64_t done, std::uint64_t total) {
                                    if (from == source && done > 0 && !changed) {
                                      changed = true;
                                      fs::resize_file(source, c.newSize);
                                    }
                                    return progress(done, total);
                                  },
                                  CopyMode{true, true});
    };
    const RunResult result = CopyRun(o).Run();
    const DriveResult& d = result.drives[0];
    // Exactly one failure: other.txt must be copied normally even though its neighbour failed.
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0].source, source);
    EXPECT_EQ(d.failures[0].cause, kSourceChanged);
    EXPECT_FALSE(fs::exists(root + "live.bin"));
    EXPECT_EQ(ReadFile(root + "other.txt"), "other");
    EXPECT_TRUE(TemporariesUnder(root).empty());
  }
}

TEST(CopyRunDriveIdentity, ADriveThatStopsBeingTheSameFilesystemFailsAtOnceAndGetsNothingMore) {
  // With a double: the identity changes after the first file.
  TempDir dir;
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) sources.push_back(dir.Write("src/f" + std::to_string(i), "data"));
  const std::string root = dir.MakeDir("drive") + "/";
  std::atomic<int> copies{0};
  RunOptions o;
  o.sources = sources;
  o.driveRoots = {root};
  // The copy hook increments copies before it copies, so the identity reads "first" until the
  // first copy starts and "other" from then on. The check that follows the first copy is therefore
  // the first to see a change.
  o.driveIdentity = [&](const std::string&) { return copies.load() >= 1 ? std::string("other") : std::string("first"); };
  o.copy = [&](const std::string& from, const std::string& to, const CopyProgressFn& p) {
    ++copies;
    return PlatformCopyFileWith(from, to, p, CopyMode{true, false});
  };
  const RunResult result = CopyRun(o).Run();
  // A count of 1 proves the run stopped sending files to the drive as soon as its identity
  // changed.
  EXPECT_EQ(copies.load(), 1);
  ASSERT_TRUE(result.drives[0].Failed());
  EXPECT_TRUE(HasCause(result.drives[0], kDriveChanged));
  EXPECT_FALSE(result.drives[0].synced);
  EXPECT_TRUE(TemporariesUnder(root).empty());
  // The one file already copied is not counted, because it was never published.
  EXPECT_EQ(result.drives[0].entries, 0u);
}

TEST(CopyRunDriveIdentity, AStickUnmountedMidRunGetsNothingWrittenIntoTheBareMountFolder) {
  ScratchMount stick(16u << 20);
  // Mounting needs privileges the test run may lack. The test is skipped rather than failed in
  // that case.
  if (!stick.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  TempDir dir;
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) sources.push_back(dir.Write("src/f" + std::to_string(i), "data"));
  const std::string root = stick.root();
  int copies = 0;
  RunOptions o;
  o.sources = sources;
  o.driveRoots = {root};
  o.copy = [&](const std::string& from, const std::string& to, const CopyProgressFn& p) {
    const CopyOutcome out = PlatformCopyFileWith(from, to, p, CopyMode{true, false});
    // After the second copy finishes, the filesystem is detached lazily. The mount path becomes an
    // ordinary empty directory on the parent filesystem, which the run must notice before it
    // writes again.
    if (++copies == 2) ::umount2(root.c_str(), MNT_DETACH);  // the stick is pulled (lazily unmounted)
    return out;
  };
  const RunResult result = CopyRun(o).Run();
  EXPECT_EQ(copies, 2);
  ASSERT_TRUE(result.drives[0].Failed());
  EXPECT_TRUE(HasCause(result.drives[0], kDriveChanged));
  // The first two copies went to the detached filesystem, so anything found here was written after
  // the unmount.
  EXPECT_TRUE(fs::is_empty(root)) << "files went into the bare mount folder";
}

TEST(CopyRunDrives, OneFolderGivenTwiceIsOneDriveAndDifferentFoldersStayTwo) {
  TempDir dir;
  const std::string a = dir.MakeDir("a") + "/";
  const std::string b = dir.MakeDir("b") + "/";
  fs::create_directory_symlink(dir / "a", dir / "link");
  const std::string viaLink = dir / "link/";
  const std::string dotted = dir / "a/./";
  // The symlink, the "./" spelling and the repeated entry all collapse onto a. The first spelling
  // is kept, in order of first appearance.
  EXPECT_EQ(DistinctDriveRoots({a, viaLink, b, dotted, a}), (std::vector<std::string>{a, b}));
  EXPECT_EQ(DistinctDriveRoots({a, b}), (std::vector<std::string>{a, b}));

  const std::string src = dir.Write("src/x.txt", "x");
  std::atomic<int> copies{0};
  RunOptions o;
  o.sources = {src};
  // Three roots name two folders, so the run should make two drives and copy the one source once
  // to each.
  o.driveRoots = {a, viaLink, b};
  o.copy = [&](const std::string& from, const std::string& to, const CopyProgressFn& p) {
    ++copies;
    return PlatformCopyFileWith(from, to, p, CopyMode{});
  };
  const RunResult result = CopyRun(o).Run();
  ASSERT_EQ(result.drives.size(), 2u);
  EXPECT_EQ(result.drives[0].root, a);
  EXPECT_EQ(result.drives[1].root, b);
  EXPECT_EQ(copies.load(), 2);
}

TEST(CopyRunTemporaries, LeftoversOfTheCopyRoutineAreRemovedWhereTheRunWritesAndNothingElse) {
  struct Name {
    const char* name;
    bool ours;
  };
  const Name names[] = {{".pellaro-0123456789abcdef.part", true}, {".pellaro-1a2b-3.part", true},
                        {".pellaro-notes.part", false},         {"pellaro-0123.part", false},
                        {".pellaro-0123.part.txt", false},      {".pellaro-.part", false},
                        {"film.part", false}};
  // Only the first two names count as the copy routine's temporaries. The others differ in the
  // leading dot, the middle part, the ending or the prefix.
  for (const Name& n : names) EXPECT_EQ(IsCopyTemporaryName(n.name), n.ours) << n.name;

  TempDir dir;
  const std::string src = dir.Write("src/docs/sub/a.txt", "a");
  const std::string root = dir.MakeDir("drive") + "/";
  // The "elsewhere" folder sits inside the drive root but receives nothing from the source,
  // because docs/ maps only onto root/sub.
  const std::string untouched = dir.MakeDir("drive/elsewhere") + "/";
  for (const Name& n : names) std::ofstream(untouched + n.name) << "left";
  fs::create_directories(root + "sub");
  for (const Name& n : names) std::ofstream(root + "sub/" + n.name) << "left";
  RunOptions o;
  o.sources = {dir / "src/docs/"};
  o.driveRoots = {root};
  const RunResult result = CopyRun(o).Run();
  EXPECT_FALSE(result.drives[0].Failed());
  for (const Name& n : names) {
    // Under sub, which the run writes into, only the engine's own temporaries disappear. Every
    // look-alike name stays.
    EXPECT_EQ(fs::exists(root + "sub/" + n.name), !n.ours) << n.name;
    EXPECT_TRUE(fs::exists(untouched + n.name)) << n.name;  // a folder the run does not write
  }
}

TEST(CopyRunVerify, AFileAlteredOnTheDriveAfterTheFlushIsCaughtAndNamed) {
  struct Case {
    const char* name;
    bool alter;
  };
  for (const Case c : {Case{"intact", false}, Case{"altered after the flush", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Drive drive;
    const std::string root = drive.root();
    const std::string a = dir.Write("src/a.txt", "alpha");
    const std::string b = dir.Write("src/b.txt", "bravo");
    int flushes = 0;
    RunOptions o;
    o.sources = {a, b};
    o.driveRoots = {root};
    o.verify = true;
    o.syncDrive = [&](const std::string& r) {
      // After the names are published: the stick's copy goes bad (same size, other bytes).
      if (++flushes == 2 && c.alter) std::ofstream(r + "b.txt", std::ios::binary | std::ios::trunc) << "brave";
      return PlatformSyncFilesystem(r);
    };
    const RunResult result = CopyRun(o).Run();
    const DriveResult& d = result.drives[0];
    // Intact: not failed and verified. Altered: failed and not verified, with the failure naming
    // b.txt's path on the drive and never a.txt's.
    EXPECT_EQ(d.Failed(), c.alter);
    EXPECT_EQ(d.verified, !c.alter);
    EXPECT_EQ(HasCause(d, VerifyFailedCause(root + "b.txt")), c.alter);
    EXPECT_FALSE(HasCause(d, VerifyFailedCause(root + "a.txt")));
  }
}

TEST(CopyRunVerify, AFileCopiedWithoutAHashLeavesTheDriveUnverifiedButNotFailed) {
  TempDir dir;
  const std::string a = dir.Write("src/a.txt", "alpha");
  const std::string root = dir.MakeDir("drive") + "/";
  int readBacks = 0;
  RunOptions o;
  o.sources = {a};
  o.driveRoots = {root};
  o.verify = true;
  // The plain platform copy yields no hash. The run therefore has nothing to compare against and
  // is expected never to call readBack.
  o.copy = [](const std::string& from, const std::string& to, const CopyProgressFn& p) { return PlatformCopyFile(from, to, p); };
  o.readBack = [&](const std::string& path) {
    ++readBacks;
    return PlatformReadBackHash(path);
  };
  const RunResult result = CopyRun(o).Run();
  EXPECT_FALSE(result.drives[0].Failed());
  EXPECT_FALSE(result.drives[0].verified);
  EXPECT_EQ(readBacks, 0);
}

TEST(CopyRunVerify, ANameWrittenTwiceInOneRunIsCheckedAgainstItsLastSource) {
  TempDir dir;
  const std::string first = dir.Write("one/same.txt", "first");
  const std::string second = dir.Write("two/same.txt", "second");
  const std::string root = dir.MakeDir("drive") + "/";
  RunOptions o;
  o.sources = {first, second};
  o.driveRoots = {root};
  o.verify = true;
  const RunResult result = CopyRun(o).Run();
  // GoogleTest evaluates the streamed message only when the expectation fails, so failures.at(0)
  // is reached only when a failure exists.
  EXPECT_FALSE(result.drives[0].Failed()) << result.drives[0].failures.at(0).cause;
  EXPECT_TRUE(result.drives[0].verified);
  // The second source overwrote the first under the same name. Verification passing means the run
  // compared the drive's file against the second source's hash.
  EXPECT_EQ(ReadFile(root + "same.txt"), "second");
}

TEST(PlatformReadBack, ReadsWhatTheDeviceHoldsNotWhatTheCacheHolds) {
  LoopMount stick(32u << 20);
  if (!stick.ok()) GTEST_SKIP() << stick.why();
  // A block that appears once in the image, so the file's place on the device can be found.
  std::string good(8192, '\0');
  // Deterministic letters, never zero, so the block is unlike the surrounding image and can be
  // found in it.
  for (std::size_t i = 0; i < good.size(); ++i) good[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  const std::string file = stick.root() + "proof.bin";
  std::ofstream(file, std::ios::binary) << good;
  ASSERT_TRUE(PlatformSyncFilesystem(stick.root()));
  // Hashing right after the sync reads the pages through the cache, which is what the later
  // comparison relies on.
  const HashOutcome before = PlatformHashFile(file);  // the pages are in the cache now
  ASSERT_TRUE(before.ok);

  // The device changes under the cache: the bytes in the image are rewritten.
  std::string bad = good;
  // One byte changes and the length stays the same, so only the content can tell the two blocks
  // apart.
  bad[100] = '#';
  ASSERT_TRUE(stick.ReplaceInImage(good, bad));
  const HashOutcome cached = PlatformHashFile(file);
  // If the ordinary hash already saw the new bytes, the cache was not in the way and a passing
  // read-back would prove nothing.
  ASSERT_EQ(cached.hash, before.hash) << "the cache did not keep the old bytes: the test proves nothing";

  const HashOutcome back = PlatformReadBackHash(file);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_NE(back.hash, before.hash) << "the read-back was served from the cache";
  const std::string badPath = stick.Scratch("bad.bin");
  std::ofstream(badPath, std::ios::binary) << bad;
  // The bad bytes are written to a separate file and hashed there. An equal hash shows that the
  // read-back returned exactly the device's bytes, not merely something different from the cache.
  EXPECT_EQ(back.hash, PlatformHashFile(badPath).hash);
}
