// Topping up sticks that already hold the files: what is there as it is at the source is left
// alone and counted, anything else is copied again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/path_text.h"
#include "engine/copy/copy_run.h"
#include "engine/copy/drive_checks.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace std::chrono_literals;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

TEST(TopUp, ModificationTimesMatchWithinWhatTheFilesystemStores) {
  struct Case {
    const char* type;
    std::chrono::nanoseconds apart;
    bool same;
  };
  const Case cases[] = {
      {"ext4", 0ns, true},       {"ext4", 1ns, false},       {"ext4", -1ns, false},
      {"tmpfs", 0ns, true},      {"btrfs", 1000ns, false},   {"ntfs", 99ns, true},
      {"NTFS", -100ns, true},    {"ntfs3", 101ns, false},    {"exfat", 9ms, true},
      {"exFAT", -10ms, true},    {"exfat", 11ms, false},     {"exfat", 1h, false},
      {"vfat", 2s, true},        {"FAT32", -2s, true},       {"vfat", 2001ms, false},
      {"vfat", 1h, true},        {"FAT32", -1h - 1s, true},  {"vfat", 1h + 3s, false},
      {"msdos", -1h + 2s, true}, {"vfat", 2h, false},        {"vfat", 30min, false},
      {"", 1s, true},            {"", 3s, false},            {"", 1h, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameModificationTime(c.type, c.apart), c.same) << c.type << " " << c.apart.count() << " ns";
  }
}

namespace {

struct TopUpFixture {
  TempDir dir;
  std::string src = dir.MakeDir("src");
  std::string root = dir.MakeDir("drive") + std::string(1, kSep);

  RunResult Run(bool skip, bool verify = false) {
    RunOptions o;
    o.sources = {src + std::string(1, kSep)};
    o.driveRoots = {root};
    o.skipUnchanged = skip;
    o.verify = verify;
    return CopyRun(o).Run();
  }
};

void SetTime(const std::string& path, fs::file_time_type t) { fs::last_write_time(PathOf(path), t); }
// A time in whole seconds, which every library sets and reads back exactly.
fs::file_time_type WholeSeconds() {
  return std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - 1h);
}
// Gives a source and its copy one time, as a copy that kept it has.
void SameTime(const std::string& source, const std::string& copy) {
  const auto t = WholeSeconds();
  SetTime(source, t);
  SetTime(copy, t);
}
fs::file_time_type TimeOf(const std::string& path) { return fs::last_write_time(PathOf(path)); }
void Overwrite(const std::string& path, const std::string& content) {
  std::ofstream(PathOf(path), std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

TEST(TopUp, CopiesKeepTheSourcesModificationTime) {
  TopUpFixture f;
  const std::string a = f.dir.Write("src/a.txt", "alpha");
  const auto old = fs::file_time_type::clock::now() -
                   std::chrono::duration_cast<fs::file_time_type::duration>(240h + 123456700ns);
  SetTime(a, old);
  const RunResult r = f.Run(true);
  ASSERT_FALSE(r.drives[0].Failed());
  EXPECT_EQ(r.drives[0].unchanged, 0u);
  EXPECT_EQ(TimeOf(f.root + "a.txt"), TimeOf(a));
}

TEST(TopUp, LeavesWhatIsThereAsAtTheSourceAndCopiesTheRest) {
  TopUpFixture f;
  const std::string same = f.dir.Write("src/same.txt", "same");
  const std::string touched = f.dir.Write("src/sub/touched.txt", "touched");  // same size, other time
  const std::string grown = f.dir.Write("src/sub/grown.txt", "grown");        // same time, other size
  const std::string fresh = f.dir.Write("src/fresh.txt", "fresh");
  const RunResult first = f.Run(true);
  ASSERT_FALSE(first.drives[0].Failed());
  EXPECT_EQ(first.drives[0].entries, 5u);  // four files and sub

  // Marked on the drive, so a copy made again shows.
  Overwrite(f.root + "same.txt", "SAME");
  SameTime(same, f.root + "same.txt");
  Overwrite(touched, "TOUCHED");
  SetTime(touched, TimeOf(touched) + 10s);
  const auto grownTime = TimeOf(grown);
  Overwrite(grown, "grown!");
  SetTime(grown, grownTime);
  fs::remove(PathOf(f.root + "fresh.txt"));

  const RunResult top = f.Run(true);
  const DriveResult& d = top.drives[0];
  ASSERT_FALSE(d.Failed());
  EXPECT_EQ(d.unchanged, 1u);
  EXPECT_EQ(d.unchangedBytes, 4u);
  EXPECT_EQ(d.entries, 4u);  // three files copied again and sub
  EXPECT_EQ(d.bytes, 7u + 6u + 5u);
  EXPECT_EQ(ReadFile(f.root + "same.txt"), "SAME");  // left alone
  EXPECT_EQ(ReadFile(f.root + "sub" + std::string(1, kSep) + "touched.txt"), "TOUCHED");
  EXPECT_EQ(ReadFile(f.root + "sub" + std::string(1, kSep) + "grown.txt"), "grown!");
  EXPECT_EQ(ReadFile(f.root + "fresh.txt"), "fresh");

  // Asked to copy everything, it does.
  const RunResult all = f.Run(false);
  EXPECT_EQ(all.drives[0].unchanged, 0u);
  EXPECT_EQ(ReadFile(f.root + "same.txt"), "same");
}

// Same size and time say nothing of the bytes: with verification, a file left alone is still
// read back and compared with its source.
TEST(TopUp, VerificationChecksTheFilesItLeftAlone) {
  for (const bool alter : {false, true}) {
    SCOPED_TRACE(alter ? "altered on the drive" : "as at the source");
    TopUpFixture f;
    const std::string a = f.dir.Write("src/a.txt", "alpha");
    ASSERT_FALSE(f.Run(true).drives[0].Failed());
    if (alter) {
      Overwrite(f.root + "a.txt", "ALPHA");
      SameTime(a, f.root + "a.txt");
    }
    const DriveResult d = f.Run(true, true).drives[0];
    EXPECT_EQ(d.unchanged, 1u);
    EXPECT_EQ(d.Failed(), alter);
    EXPECT_EQ(d.verified, !alter);
    if (alter) {
      ASSERT_EQ(d.failures.size(), 1u);
      EXPECT_EQ(d.failures[0].cause, VerifyFailedCause(f.root + "a.txt"));
    }
  }
}
