// Checks before writing, given filesystem facts as data: space, file size, names, path length.
#include "engine/copy/drive_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/copy/copy_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::TempDir;

namespace {
// Decimal gigabyte, the unit ShortBytes prints, so 19 * kGB / 10 reads as "1.9 GB".
constexpr std::uint64_t kGB = 1000ull * 1000 * 1000;
// One byte under 4 GiB (4294967295 bytes); the FAT32 cases expect exactly this size to pass and
// one byte more to be refused.
constexpr std::uint64_t kFat32Max = (4ull << 30) - 1;
}  // namespace

// Each case gives the filesystem facts (type name, whether free space is known, free bytes), the
// planned files as (relative path, size, size of the file it replaces) and the expected reasons in
// order. An empty list means the drive is accepted, and "FAT32" as a type name is expected to act
// like "vfat".
TEST(DriveChecks, RefusesWhatTheFilesystemCannotTakeWithTheReason) {
  struct Case {
    const char* name;
    FilesystemFacts facts;
    std::vector<PlannedFile> files;
    std::vector<std::string> reasons;
  };
  const std::string longName(256, 'n');
  // Two names of 200 and 60 characters, each short enough on its own, join into a 261-character
  // path, so only the path length can refuse it.
  const std::string deep = std::string(200, 'd') + "/" + std::string(60, 'e');
  // The two replacement cases show that an old file's space is not simply added to the free space:
  // 10 B free plus a 2000 B old file would cover a 2000 B write, yet it is refused. Size-limit
  // reasons give only the file name (big.iso, not iso/big.iso), and with free space unknown only
  // the size limit is checked.
  const Case cases[] = {
      {"fits", {"vfat", true, 4 * kGB}, {{"a/film.mp4", 3 * kGB, 0}}, {}},
      {"too little space", {"exfat", true, 19 * kGB / 10}, {{"a.bin", 2 * kGB, 0}, {"b.bin", 12 * kGB / 10, 0}},
       {"needs 3.2 GB, has 1.9 GB free"}},
      {"replacing frees the old files", {"exfat", true, 21 * kGB / 10},
       {{"a.bin", 2 * kGB, 19 * kGB / 10}, {"b.bin", kGB, 9 * kGB / 10}}, {}},
      {"a replacement needs room beside the old file", {"exfat", true, 10}, {{"a.bin", 2000, 2000}},
       {"needs 2.0 kB, has 10 B free"}},
      {"free space unknown", {"vfat", false, 0}, {{"a.bin", 9 * kGB, 0}}, {"a.bin is larger than FAT32 allows"}},
      {"FAT32 size limit", {"vfat", true, 100 * kGB}, {{"iso/big.iso", kFat32Max + 1, 0}, {"ok.iso", kFat32Max, 0}},
       {"big.iso is larger than FAT32 allows"}},
      {"exFAT has no such limit", {"exfat", true, 100 * kGB}, {{"big.iso", 10 * kGB, 0}}, {}},
      {"names FAT refuses", {"vfat", true, kGB},
       {{"what?.txt", 1, 0}, {"a:b", 1, 0}, {"dot.", 1, 0}, {"con.txt", 1, 0}, {"dir./x", 1, 0}, {"tab\t", 1, 0}},
       {"the name what?.txt has a character that FAT32 does not allow",
        "the name a:b has a character that FAT32 does not allow",
        "the name dot. ends in a dot or a space that FAT32 does not allow",
        "the name con.txt is a reserved name that FAT32 does not allow",
        "the name dir. ends in a dot or a space that FAT32 does not allow",
        "the name tab\t has a character that FAT32 does not allow"}},
      {"the same names on ext4", {"ext4", true, kGB}, {{"what?.txt", 1, 0}, {"con.txt", 1, 0}}, {}},
      {"name and path length", {"ntfs3", true, kGB}, {{longName, 1, 0}}, {"the name " + longName + " is longer than NTFS allows"}},
      {"path length on FAT", {"vfat", true, kGB}, {{deep, 1, 0}}, {"the path " + deep + " is longer than FAT32 allows"}},
      {"Windows names the type", {"FAT32", true, 100 * kGB}, {{"big.iso", kFat32Max + 1, 0}}, {"big.iso is larger than FAT32 allows"}},
  };
  for (const Case& c : cases) {
    // The whole list is compared, so both the wording and the order of the reasons matter; the
    // case name is printed on a mismatch.
    EXPECT_EQ(CheckDriveBeforeWriting(c.facts, c.files, '/'), c.reasons) << c.name;
  }
}

TEST(DriveChecks, ShortBytesNeverClaimsMoreThanThereIs) {
  EXPECT_EQ(ShortBytes(0), "0 B");
  EXPECT_EQ(ShortBytes(999), "999 B");
  // Digits are cut rather than rounded, so 1999 bytes shows as 1.9 kB and 1999999999 bytes as 1.9
  // GB, never 2.0.
  EXPECT_EQ(ShortBytes(1999), "1.9 kB");
  EXPECT_EQ(ShortBytes(1999999999), "1.9 GB");
  EXPECT_EQ(ShortBytes(3200000000), "3.2 GB");
}

TEST(DriveChecks, ARefusedDriveIsNotWrittenAtAllAndTheOthersAre) {
  TempDir dir;
  const std::string small = dir.Write("src/a.txt", std::string(3000, 'a'));
  const std::string big = dir.Write("src/big.iso", "");
  fs::resize_file(big, kFat32Max + 1);  // sparse: the size is all the check looks at
  const std::string roomy = dir.MakeDir("roomy") + std::string(1, kSep);
  const std::string tight = dir.MakeDir("tight") + std::string(1, kSep);
  RunOptions o;
  o.sources = {small};
  o.driveRoots = {roomy, tight};
  // Facts are chosen by comparing the root string, so it must match the entry in driveRoots
  // exactly; tight reports 1000 free bytes against the 3000-byte a.txt.
  o.filesystemFacts = [&](const std::string& root) {
    return root == tight ? FilesystemFacts{"vfat", true, 1000} : FilesystemFacts{"vfat", true, 100 * kGB};
  };
  RunResult result = CopyRun(o).Run();
  EXPECT_FALSE(result.drives[0].Failed());
  EXPECT_TRUE(fs::exists(roomy + "a.txt"));
  ASSERT_TRUE(result.drives[1].Failed());
  EXPECT_EQ(result.drives[1].failures.at(0).cause, "needs 3.0 kB, has 1.0 kB free");
  EXPECT_TRUE(fs::is_empty(tight));

  // The second run keeps o.filesystemFacts, so "fat" gets vfat with 100 GB free and only the FAT32
  // size limit can refuse it.
  const std::string fat = dir.MakeDir("fat") + std::string(1, kSep);
  o.sources = {small, big};
  o.driveRoots = {fat};
  result = CopyRun(o).Run();
  ASSERT_TRUE(result.drives[0].Failed());
  EXPECT_EQ(result.drives[0].failures.at(0).cause, "big.iso is larger than FAT32 allows");
  EXPECT_TRUE(fs::is_empty(fat)) << "a.txt fits, but a refused drive gets nothing";
}

TEST(DriveChecks, PlannedFilesFollowThePlanAndKnowWhatTheyReplace) {
  TempDir dir;
  const std::string sep(1, kSep);
  dir.Write("src/docs/a.txt", "aaaa");
  dir.Write("src/docs/sub/b.txt", "bb");
  const std::string single = dir.Write("src/one.txt", "1");
  const std::string root = dir.MakeDir("drive") + sep;
  dir.Write("drive/sub/b.txt", "old old");
  // A folder source ending in a separator is planned by its contents (a.txt, not docs/a.txt), and
  // a file source by its own name; replacedSize comes from the file already at that path on the
  // drive, "old old" being 7 bytes.
  auto files = PlannedFilesOf({dir / "src/docs/", single}, root, 0);
  std::sort(files.begin(), files.end(), [](const PlannedFile& x, const PlannedFile& y) { return x.relative < y.relative; });
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].relative, "a.txt");
  EXPECT_EQ(files[0].size, 4u);
  EXPECT_EQ(files[1].relative, "one.txt");
  EXPECT_EQ(files[2].relative, "sub" + sep + "b.txt");
  EXPECT_EQ(files[2].replacedSize, 7u);
}
