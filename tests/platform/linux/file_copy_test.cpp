// The Linux copy routine: temporary file, rename, kept times, progress, cancel, and the faults.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <fstream>
#include <filesystem>
#include <thread>

#include "platform/file_copy.h"
#include "support/loop_mount.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::LoopMount;
using pellaro::test::Leftovers;
using pellaro::test::RandomBytes;
using pellaro::test::ReadFile;
using pellaro::test::ScratchMount;
using pellaro::test::TempDir;

// The 9 << 20 source is 9,437,184 bytes. Each report passes bytes done and bytes in total, and
// returning true lets the copy go on.
TEST(PlatformCopyFile, CopiesContentTimesAndReportsProgressToTheEnd) {
  TempDir dir;
  const std::string content = RandomBytes(9 << 20);  // more than one chunk
  const std::string src = dir.Write("src/big.bin", content);
  // The time is set thirty days back, so a copy that took the moment of writing as its time would
  // fail the exact comparison below.
  const auto mtime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(src, mtime);
  fs::create_directory(dir / "dst");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const CopyOutcome r = PlatformCopyFile(src, dir / "dst/big.bin", [&](std::uint64_t d, std::uint64_t t) {
    reports.emplace_back(d, t);
    return true;
  });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadFile(dir / "dst/big.bin"), content);
  EXPECT_EQ(fs::last_write_time(dir / "dst/big.bin"), mtime);
  // At least three reports means one at zero, one or more in between and one at the end. This
  // relies on the content spanning more than one chunk.
  ASSERT_GE(reports.size(), 3u);
  // The first report is made before any byte is written.
  EXPECT_EQ(reports.front().first, 0u);
  // The last report has done equal to total: 9,437,184 of 9,437,184.
  EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{content.size()}, std::uint64_t{content.size()}));
  // No file is left beside the copy in the destination folder.
  EXPECT_TRUE(Leftovers(dir / "dst").empty());

  // An empty file, and names with characters that need care.
  for (const std::string name : {"empty", "a b 'q' \"d\" $x;`y`", "-lead", "ünï €", "line\nbreak"}) {
    // Every file but the empty one holds its own name, so a copy that wrote to the wrong name
    // would show in the contents.
    const std::string s = dir.Write("src/" + name, name == "empty" ? "" : name);
    // An empty callback: the copy must run with no progress listener at all.
    const CopyOutcome o = PlatformCopyFile(s, dir / ("dst/" + name), {});
    ASSERT_TRUE(o.ok) << name << ": " << o.error;
    EXPECT_EQ(ReadFile(dir / ("dst/" + name)), name == "empty" ? "" : name);
  }
}

TEST(PlatformCopyFile, ReplacesAnExistingFileOnlyWithACompleteCopy) {
  TempDir dir;
  const std::string src = dir.Write("src/a.txt", RandomBytes(6 << 20));
  const std::string dst = dir.Write("dst/a.txt", "the old file");
  // The old file has no write bit, yet the complete copy further down must still succeed.
  fs::permissions(dst, fs::perms::owner_read);  // read-only: still replaced

  // Cancelled half way: the old file stays as it was and nothing is left behind.
  int calls = 0;
  // The first report makes calls 1 and returns true. The second makes calls 2 and returns false,
  // which cancels the copy after some data may already be written.
  const CopyOutcome cancelled = PlatformCopyFile(src, dst, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; });
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(ReadFile(dst), "the old file");
  EXPECT_TRUE(Leftovers(dir / "dst").empty());

  // A source that is gone leaves the old file untouched.
  const CopyOutcome missing = PlatformCopyFile(dir / "src/gone.txt", dst, {});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("does not exist"), std::string::npos) << missing.error;
  EXPECT_EQ(ReadFile(dst), "the old file");

  // The same read-only destination, now with no callback, is replaced by the full 6 MiB.
  const CopyOutcome done = PlatformCopyFile(src, dst, {});
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(ReadFile(dst), ReadFile(src));
  EXPECT_TRUE(Leftovers(dir / "dst").empty());
}

TEST(PlatformCopyFile, NamesTheCauseOfEachFault) {
  TempDir dir;
  const std::string src = dir.Write("src/a.txt", "data");
  // A folder at the destination's path, for the second case.
  fs::create_directories(dir / "dst/a.txt");  // a folder in the way

  struct Case {
    std::string source, destination, cause;
  };
  // Each case names a source, a destination and a phrase the error message must contain.
  const Case cases[] = {
      {src, dir / "nowhere/a.txt", "destination folder does not exist"},
      {src, dir / "dst/a.txt", "folder of that name is in the way"},
      {dir / "src", dir / "dst/b.txt", "is a folder"},
      {"/dev/null", dir / "dst/c.txt", "not a regular file"},
  };
  for (const Case& c : cases) {
    const CopyOutcome o = PlatformCopyFile(c.source, c.destination, {});
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find(c.cause), std::string::npos) << o.error;
  }
  // None of the failed attempts leaves a file behind in dst.
  EXPECT_TRUE(Leftovers(dir / "dst").empty());
}

TEST(PlatformCopyFile, AFullOrReadOnlyDriveKeepsItsOldFile) {
  // A 262,144-byte filesystem. The 1,048,576-byte source is four times its whole size, so it
  // cannot fit.
  ScratchMount drive(256 * 1024);
  if (!drive.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  TempDir dir;
  const std::string big = dir.Write("big.bin", RandomBytes(1 << 20));
  const std::string old = drive.root() + "big.bin";
  {
    // The braces close the stream, so "old" is on disk before the copy starts.
    std::ofstream(old) << "old";
  }
  const CopyOutcome full = PlatformCopyFile(big, old, {});
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.error.find("full"), std::string::npos) << full.error;
  EXPECT_EQ(ReadFile(old), "old");
  // The failed copy must also leave no partly written file taking the drive's space.
  EXPECT_TRUE(Leftovers(drive.root()).empty());

  // The same old file is then tested against a drive that refuses writes.
  ASSERT_TRUE(drive.MakeReadOnly());
  const std::string small = dir.Write("small.txt", "new");
  const CopyOutcome ro = PlatformCopyFile(small, old, {});
  EXPECT_FALSE(ro.ok);
  EXPECT_NE(ro.error.find("read-only"), std::string::npos) << ro.error;
  EXPECT_EQ(ReadFile(old), "old");
}

TEST(PlatformCopyFile, AFileTooLargeForTheFilesystemIsRefusedWholly) {
  // The size limit of a process stands in for FAT32's 4 GB limit: both fail with EFBIG.
  TempDir dir;
  const std::string src = dir.Write("src.bin", RandomBytes(3 << 20));
  const std::string dst = dir.Write("dst/src.bin", "old");
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // A 1 MiB limit against a 3 MiB source, so the copy crosses it partway. The old dst was written
  // before the limit was set.
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  const CopyOutcome o = PlatformCopyFile(src, dst, {});
  // The limit and signal are restored before any check, so the test's own later work runs without
  // them.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find("too large"), std::string::npos) << o.error;
  EXPECT_EQ(ReadFile(dst), "old");
  EXPECT_TRUE(Leftovers(dir / "dst").empty());
}

TEST(PlatformCopyFile, CopiesAcrossFilesystems) {
  // A 16 MiB filesystem, apart from the temporary folder, holds the 5 MiB copy.
  ScratchMount drive(16 << 20);
  if (!drive.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  TempDir dir;
  const std::string content = RandomBytes(5 << 20);
  const std::string src = dir.Write("x.bin", content);
  const CopyOutcome o = PlatformCopyFile(src, drive.root() + "x.bin", {});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(ReadFile(drive.root() + "x.bin"), content);
  // The sync succeeds on a mounted root and reports failure for a path that does not exist.
  EXPECT_TRUE(PlatformSyncFilesystem(drive.root()));
  EXPECT_FALSE(PlatformSyncFilesystem(dir / "missing"));
}

TEST(PlatformOpenExternal, HandsTheTargetToTheDesktopOpener) {
  TempDir dir;
  const std::string bin = dir.MakeDir("bin");
  const std::string said = dir / "said.txt";
  {
    std::ofstream script(bin + "/xdg-open");
    // The fake opener writes its first argument to a side file and then moves it into place.
    // Polling therefore never reads a half-written file.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << said << ".tmp' && /bin/mv '" << said << ".tmp' '" << said << "'\n";
  }
  // owner_all gives the script its execute bit.
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  // PATH holds only the fake opener's folder, so no real opener can be found.
  setenv("PATH", bin.c_str(), 1);
  // Spaces, ?, & and quotes must reach the opener as one argument, unchanged.
  const bool opened = PlatformOpenExternal("https://www.tarvello.example/a b?c=1&d='2'");
  // A PATH with no opener in it must make the call report failure.
  setenv("PATH", dir.MakeDir("empty").c_str(), 1);
  const bool withoutOpener = PlatformOpenExternal("/tmp");
  setenv("PATH", saved.c_str(), 1);

  EXPECT_TRUE(opened);
  EXPECT_FALSE(withoutOpener);
  // Polls for up to 1000 × 10 ms = 10 s, since the opener may finish after the call returns.
  for (int i = 0; i < 1000 && !fs::exists(said); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(said), "https://www.tarvello.example/a b?c=1&d='2'");  // one argument, untouched
}

TEST(PlatformCopyFile, AStagedCopyWaitsUnderItsTemporaryNameWithTheHashOfItsSource) {
  TempDir dir;
  const std::string bytes = RandomBytes(3u << 20);
  const std::string src = dir.Write("src/a.bin", bytes);
  const std::string dst = dir.MakeDir("dst") + "/a.bin";
  // In this mode the destination stays absent. The copy waits under a temporary name, given in
  // o.staged, together with a hash of the source.
  const CopyOutcome o = PlatformCopyFileWith(src, dst, {}, CopyMode{true, true});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_TRUE(IsCopyTemporaryName(fs::path(o.staged).filename().string())) << o.staged;
  EXPECT_EQ(ReadFile(o.staged), bytes);
  ASSERT_TRUE(o.hashed);
  EXPECT_EQ(o.hash, PlatformHashFile(src).hash);
  // Reading the staged file back must give the same hash that was taken while copying.
  EXPECT_EQ(PlatformReadBackHash(o.staged).hash, o.hash);
  // An empty string means the staged file was published. It is then at dst and no longer under its
  // temporary name.
  EXPECT_EQ(PlatformPublishFile(o.staged, dst), "");
  EXPECT_EQ(ReadFile(dst), bytes);
  EXPECT_FALSE(fs::exists(o.staged));
  // A hash tells different bytes apart.
  EXPECT_NE(PlatformHashFile(dir.Write("src/b.bin", bytes.substr(1))).hash, o.hash);
}

namespace {
// The sectors a block device has written so far, from its statistics.
std::uint64_t SectorsWritten(const std::string& onDevice) {
  // The stat of a path gives the device of the filesystem holding it, whose counters sysfs exposes
  // under major:minor.
  struct stat st {};
  // A failed stat gives 0, which makes the polling below wait out its full time.
  if (::stat(onDevice.c_str(), &st) != 0) return 0;
  std::ifstream stats("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + "/stat");
  std::uint64_t field[7] = {};
  // The seventh field of the block stat file counts sectors written, in 512-byte units. A missing
  // file leaves all fields at zero.
  for (std::uint64_t& f : field) stats >> f;
  return field[6];
}
}  // namespace

// A copy's data goes to the device as it is written, not when the group is flushed: left to the
// system, it would wait in the cache for the writeback timer (30 s) while the stick idles.
TEST(PlatformCopyFile, HandsTheDataToTheDeviceAsItIsWritten) {
  // A 64 MiB loop device.
  LoopMount stick(64u << 20);
  if (!stick.ok()) GTEST_SKIP() << stick.why();
  // A 20 MiB copy and a 307,200-byte one. The smaller one needs 600 sectors counted.
  for (const std::size_t size : {std::size_t{20} << 20, std::size_t{300} << 10}) {
    SCOPED_TRACE(size);
    const std::string src = stick.Scratch("src-" + std::to_string(size) + ".bin");
    // The source is written on the same device, before the counter is read.
    std::ofstream(src, std::ios::binary) << RandomBytes(size);
    const std::uint64_t before = SectorsWritten(stick.root());
    // The copy stays staged, and o.staged is discarded at the end of each round.
    const CopyOutcome o = PlatformCopyFileWith(src, stick.root() + "f.bin", {}, CopyMode{true, false});
    ASSERT_TRUE(o.ok) << o.error;
    bool onDevice = false;
    // Up to 100 polls of 50 ms, so 5 s in all, well under the 30 s writeback wait.
    for (int i = 0; i < 100 && !onDevice; ++i) {
      onDevice = (SectorsWritten(stick.root()) - before) * 512 >= size;
      if (!onDevice) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(onDevice) << (SectorsWritten(stick.root()) - before) * 512 << " bytes written of " << size;
    PlatformDiscardFile(o.staged);
  }
}

// A copy that passes its bytes through the program gives the same file, and says whether the
// system refused to copy between the two filesystems itself.
TEST(PlatformCopyFile, CopiesByHandWhenAsked) {
  TempDir dir;
  // 5,242,897 bytes: five MiB plus 17, so the last piece is shorter than any power-of-two chunk.
  const std::string bytes = RandomBytes((5u << 20) + 17);
  const std::string src = dir.Write("src/a.bin", bytes);
  const std::string dst = dir.MakeDir("dst") + "/a.bin";
  const CopyOutcome o = PlatformCopyFileWith(src, dst, {}, CopyMode{false, false, true});
  ASSERT_TRUE(o.ok) << o.error;
  // The third mode flag asks for the byte-by-byte copy, so the system's own copy is never tried
  // and cannot be refused.
  EXPECT_FALSE(o.inSystemCopyRefused);  // never asked
  EXPECT_EQ(ReadFile(dst), bytes);
}
