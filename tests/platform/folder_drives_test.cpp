// Folder drives: every subfolder of one folder is a removable drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/utilities.h"
#include "platform/sim/folder_drives.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::TempDir;

namespace {
// A limit of 10 with 1 ms waits keeps the busy-drive eject below fast.
const EjectRetryPolicy kQuick{10, std::chrono::milliseconds(1)};
}

// Drives() lists subfolders in byte order of their names, so upper-case names come first. It skips
// plain files, names starting with a dot and folders holding a .ejected marker. The label is the
// first line of .label trimmed of white space, or the folder name when the file is missing or
// blank. Each root ends in the separator.
TEST(FolderDrivesTest, ListsVisibleSubfoldersWithTheirLabels) {
  TempDir dir;
  dir.Write("drives/STICK-B/.label", "  Sales Team \r\nsecond line\n");
  dir.MakeDir("drives/STICK-A");
  dir.Write("drives/odd name/.label", "Ünï/cödé\\");
  dir.Write("drives/blank/.label", "   \n");
  dir.MakeDir("drives/.hidden");
  dir.Write("drives/a file", "not a drive");
  dir.Write("drives/gone/.ejected", "");
  FolderDrives drives(dir / "drives/");  // a trailing separator makes no difference

  const std::vector<DriveInfo> list = drives.Drives();
  ASSERT_EQ(list.size(), 4u);
  const std::string base = dir / "drives/";
  EXPECT_EQ(list[0].root, base + "STICK-A" + kSep);
  EXPECT_EQ(list[0].label, "STICK-A");
  EXPECT_EQ(list[1].root, base + "STICK-B" + kSep);
  EXPECT_EQ(list[1].label, "Sales Team");
  EXPECT_EQ(list[2].label, "blank");
  EXPECT_EQ(list[3].root, base + "odd name" + kSep);
  EXPECT_EQ(list[3].label, "Ünï/cödé\\");
  for (const DriveInfo& d : list) {
    EXPECT_EQ(d.kind, DriveKind::Removable);
    EXPECT_TRUE(d.ready);
  }
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(FolderDrives(dir / "no such folder").Drives().empty());
}

TEST(FolderDrivesTest, SubfoldersComingAndGoingAreArrivalsAndRemovals) {
  TempDir dir;
  dir.MakeDir("drives/A");
  FolderDrives drives(dir / "drives");
  std::vector<std::string> events;
  drives.SetListener([&](VolumeEvent e, const std::string& root) {
    events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
  });
  drives.Rescan();
  EXPECT_TRUE(events.empty()) << "drives there from the start have not arrived";
  dir.MakeDir("drives/B");
  dir.MakeDir("drives/C");
  // A second Rescan with nothing changed adds no events, so B and C arrive once each, in name
  // order.
  drives.Rescan();
  drives.Rescan();
  std::filesystem::remove_all(dir / "drives/A");
  drives.Rescan();
  const std::string base = dir / "drives/";
  EXPECT_EQ(events,
            (std::vector<std::string>{"+" + base + "B" + kSep, "+" + base + "C" + kSep, "-" + base + "A" + kSep}));
}

// Eject writes .ejected into the drive folder. That hides the drive from Drives(), and the next
// Rescan reports one removal. A .busy marker gives kEjectBusy. A drive already ejected, a missing
// one, a folder outside the drives folder and even a path through .. to a listed drive all give
// kEjectOpenFailed.
TEST(FolderDrivesTest, EjectMarksTheDriveWhichDropsItFromTheList) {
  TempDir dir;
  dir.MakeDir("drives/A");
  dir.MakeDir("drives/B");
  dir.Write("drives/BUSY/.busy", "");
  dir.Write("other/X/.label", "outside");
  FolderDrives drives(dir / "drives", kQuick);
  std::vector<std::string> events;
  drives.SetListener([&](VolumeEvent e, const std::string& root) {
    events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
  });
  const std::string base = dir / "drives/";

  EXPECT_EQ(drives.Eject(base + "A" + kSep), kEjectOk);
  EXPECT_TRUE(std::filesystem::exists(base + "A/.ejected"));
  ASSERT_EQ(drives.Drives().size(), 2u);
  EXPECT_EQ(drives.Eject(base + "A" + kSep), kEjectOpenFailed) << "already ejected";
  EXPECT_EQ(drives.Eject(base + "BUSY" + kSep), kEjectBusy);
  EXPECT_EQ(drives.Eject(base + "missing" + kSep), kEjectOpenFailed);
  EXPECT_EQ(drives.Eject(dir / "other/X/"), kEjectOpenFailed) << "not one of these drives";
  EXPECT_EQ(drives.Eject(dir / "drives/../drives/B/"), kEjectOpenFailed);
  drives.Rescan();
  EXPECT_EQ(events, std::vector<std::string>{"-" + base + "A" + kSep});

  std::filesystem::remove(base + "A/.ejected");  // plugged in again
  drives.Rescan();
  // Once the marker is gone, the next Rescan reports the drive arriving again.
  EXPECT_EQ(events.back(), "+" + base + "A" + kSep);
}

// PrepareDemoFolders creates demo/drives with three labelled sticks and a demo/files that is not
// empty. When these folders already exist it leaves their contents alone: the deleted demo file is
// not restored, and only the user's MINE drive is listed.
TEST(FolderDrivesTest, DemoFoldersAreMadeOnceAndNotOverwritten) {
  TempDir dir;
  DemoFolders made;
  ASSERT_TRUE(PrepareDemoFolders(dir / "demo", made));
  EXPECT_EQ(made.drives, dir / "demo/drives");
  EXPECT_EQ(made.files, dir / "demo/files");
  FolderDrives drives(made.drives);
  const std::vector<DriveInfo> list = drives.Drives();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "Demo A");
  // The demo sticks sit in one hub and carry serials, as real ones do.
  EXPECT_EQ(list[0].portPath, "1-2.1");
  EXPECT_EQ(list[2].portPath, "1-2.3");
  EXPECT_EQ(list[1].serial, "DEMO0002");
  EXPECT_FALSE(std::filesystem::is_empty(made.files));

  // The user's own drives and files stay as they are.
  std::filesystem::remove_all(made.drives);
  dir.MakeDir("demo/drives/MINE");
  dir.Write("demo/files/mine.txt", "x");
  std::filesystem::remove(made.files + "/Read me first.txt");
  ASSERT_TRUE(PrepareDemoFolders(dir / "demo", made));
  EXPECT_EQ(FolderDrives(made.drives).Drives().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(made.files + "/Read me first.txt"));
}

// Each identity fact is read from its own dot-file in the drive folder and trimmed of surrounding
// spaces and line ends. Capacity and free space must parse as non-negative whole numbers, so "16
// GB" and "-5" stay unknown. A .port holding only a newline gives an empty port path.
TEST(FolderDrivesTest, IdentityComesFromFactFilesAndIsEmptyWithoutThem) {
  TempDir dir;
  dir.Write("drives/FULL/.port", "Port_#0003.Hub_#0002\r\n");
  dir.Write("drives/FULL/.serial", " 4C530001230512116584 \n");
  dir.Write("drives/FULL/.capacity", "15728640000\n");
  dir.Write("drives/FULL/.filesystem", "FAT32\n");
  dir.Write("drives/FULL/.free", "0\n");  // a full drive: known to be 0, not unknown
  dir.MakeDir("drives/NONE");
  dir.Write("drives/ODD/.capacity", "16 GB\n");  // not a number: left out, not guessed at
  dir.Write("drives/ODD/.free", "-5\n");
  dir.Write("drives/ODD/.port", "\n");
  FolderDrives drives(dir / "drives");

  const std::vector<DriveInfo> list = drives.Drives();
  ASSERT_EQ(list.size(), 3u);
  const DriveInfo& full = list[0];
  EXPECT_EQ(full.portPath, "Port_#0003.Hub_#0002");
  EXPECT_EQ(full.serial, "4C530001230512116584");
  EXPECT_EQ(full.capacity, 15728640000ull);
  EXPECT_EQ(full.fileSystem, "FAT32");
  EXPECT_EQ(full.freeBytes, 0u);
  // In name order, list[1] is NONE, which has no fact files, and list[2] is ODD, whose facts are
  // all unusable. Both must come out identical.
  for (size_t i = 1; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].root);
    EXPECT_EQ(list[i].portPath, "");
    EXPECT_EQ(list[i].serial, "");
    EXPECT_EQ(list[i].capacity, std::nullopt);
    EXPECT_EQ(list[i].fileSystem, "");
    EXPECT_EQ(list[i].freeBytes, std::nullopt);
  }
}
