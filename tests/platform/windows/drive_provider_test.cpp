// The drive list on Windows: letters, kinds, labels and the ready test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/device_facts.h"
#include "platform/windows/drive_provider.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::win;
using pellaro::test::WineDrivesMapped;

TEST(DriveKindFromType, MapsTheSystemsDriveTypes) {
  // Removable, fixed, remote and CD-ROM types map one to one. RAM disks, roots with no directory
  // and unknown types all become Other.
  const std::pair<unsigned, DriveKind> cases[] = {
      {DRIVE_REMOVABLE, DriveKind::Removable}, {DRIVE_FIXED, DriveKind::Fixed},
      {DRIVE_REMOTE, DriveKind::Network},      {DRIVE_CDROM, DriveKind::Optical},
      {DRIVE_RAMDISK, DriveKind::Other},       {DRIVE_NO_ROOT_DIR, DriveKind::Other},
      {DRIVE_UNKNOWN, DriveKind::Other},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(DriveKindFromType(type), kind) << type;
}

TEST(SplitDriveStrings, TakesEachRootUpToTheEmptyString) {
  using Roots = std::vector<std::string>;
  // The input is a run of NUL-ended roots, closed by an empty string. The lengths must be given
  // explicitly, because the embedded NULs would otherwise cut the view at the first one. Here 13
  // is three 4-character entries plus the final NUL.
  EXPECT_EQ(SplitDriveStrings(std::wstring_view(L"A:\\\0C:\\\0E:\\\0\0", 13)), (Roots{"A:\\", "C:\\", "E:\\"}));
  EXPECT_EQ(SplitDriveStrings(std::wstring_view(L"C:\\\0", 4)), (Roots{"C:\\"}));
  // A last root with no NUL after it still counts.
  EXPECT_EQ(SplitDriveStrings(std::wstring_view(L"C:\\", 3)), (Roots{"C:\\"}));  // no terminator at all
  // A leading empty string ends the list at once, so the root after it is never read.
  EXPECT_EQ(SplitDriveStrings(std::wstring_view(L"\0C:\\\0", 5)), Roots{});     // nothing before the end
  EXPECT_EQ(SplitDriveStrings(L""), Roots{});
}

TEST(WindowsDriveProvider, ListsEveryLetteredDriveInLetterOrder) {
  WindowsDriveProvider provider;
  const auto drives = provider.Drives();
  ASSERT_FALSE(drives.empty());
  // Bit 0 of the mask stands for A:, so each listed root must have the bit of its letter set.
  const DWORD letters = GetLogicalDrives();
  std::string previous;
  for (const auto& drive : drives) {
    ASSERT_EQ(drive.root.size(), 3u) << drive.root;
    EXPECT_EQ(drive.root.substr(1), ":\\");
    EXPECT_TRUE(letters & (1u << (drive.root[0] - 'A'))) << drive.root;
    // previous starts empty, which sorts before any root. Because the comparison is strictly less,
    // a repeated root also fails.
    EXPECT_LT(previous, drive.root);
    previous = drive.root;
  }
  // C: is expected on every system the test runs on, as a fixed drive that is ready.
  const auto c = std::find_if(drives.begin(), drives.end(), [](const DriveInfo& d) { return d.root == "C:\\"; });
  ASSERT_NE(c, drives.end());
  EXPECT_EQ(c->kind, DriveKind::Fixed);
  EXPECT_TRUE(c->ready);
}

TEST(WindowsDriveProvider, ReportsKindLabelAndReadinessOfTheMappedDrives) {
  if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
  struct Expected {
    DriveKind kind;
    bool ready;
    std::string label;
  };
  const std::map<std::string, Expected> expected = {
      {"A:\\", {DriveKind::Removable, false, ""}},  // listed, never probed
      {"B:\\", {DriveKind::Removable, true, ""}},
      {"D:\\", {DriveKind::Fixed, true, "DATA"}},
      {"E:\\", {DriveKind::Removable, true, "PELLARO E"}},
      {"F:\\", {DriveKind::Removable, true, "Ünïcode Stick ✓"}},
      {"G:\\", {DriveKind::Optical, true, ""}},
      {"N:\\", {DriveKind::Network, true, ""}},
      {"R:\\", {DriveKind::Removable, false, ""}},  // its medium is missing
  };
  WindowsDriveProvider provider;
  std::map<std::string, DriveInfo> listed;
  for (const auto& drive : provider.Drives()) listed[drive.root] = drive;
  for (const auto& [root, want] : expected) {
    SCOPED_TRACE(root);
    // This assert stops the test before listed[root] could insert an empty entry for a missing
    // root.
    ASSERT_TRUE(listed.count(root));
    const DriveInfo& got = listed[root];
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.ready, want.ready);
    EXPECT_EQ(got.label, want.label);
  }
}

TEST(WindowsDriveProvider, GivesTheFactsTheSystemAnswersAndMakesUpNone) {
  if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
  WindowsDriveProvider provider;
  std::map<std::string, DriveInfo> listed;
  for (const auto& drive : provider.Drives()) listed[drive.root] = drive;
  // Drives that are not probed or not ready have no facts at all.
  for (const char* root : {"A:\\", "R:\\"}) {
    SCOPED_TRACE(root);
    ASSERT_TRUE(listed.count(root));
    const DriveInfo& d = listed[root];
    EXPECT_EQ(d.portPath, "");
    EXPECT_EQ(d.serial, "");
    EXPECT_EQ(d.capacity, std::nullopt);
    EXPECT_EQ(d.fileSystem, "");
    EXPECT_EQ(d.freeBytes, std::nullopt);
  }
  // A ready drive tells its free space; the folders behind the letters sit on no USB port, so
  // no port is named.
  for (const char* root : {"E:\\", "F:\\", "D:\\"}) {
    SCOPED_TRACE(root);
    ASSERT_TRUE(listed.count(root));
    // Only free space is required of these drives. The other facts may or may not be known here.
    EXPECT_TRUE(listed[root].freeBytes.has_value());
    EXPECT_EQ(listed[root].portPath, "");
  }
}

TEST(DeviceFacts, ALetterWithNothingBehindItGetsNoFacts) {
  const DWORD letters = GetLogicalDrives();
  char free = 0;
  // The search runs from Z: down to D:, looking for a letter with no drive. C: and the letters
  // below it are never chosen.
  for (char letter = 'Z'; letter > 'C' && !free; --letter) {
    if (!(letters & (1u << (letter - 'A')))) free = letter;
  }
  ASSERT_NE(free, 0) << "every letter is taken";
  DriveInfo drive;
  drive.root = std::string{free, ':', '\\'};
  drive.kind = DriveKind::Removable;
  // The drive is marked removable, but with nothing behind the letter every fact must stay empty
  // and no value may be invented.
  AddDeviceFacts(drive);
  EXPECT_EQ(drive.portPath, "");
  EXPECT_EQ(drive.serial, "");
  EXPECT_EQ(drive.capacity, std::nullopt);
  EXPECT_EQ(drive.fileSystem, "");
  EXPECT_EQ(drive.freeBytes, std::nullopt);
}

// The drive type comes first: a drive outside the list's scope is never probed, so a removable
// list does not wait on a slow network or optical drive, and "A:\" is never probed at all.
TEST(WindowsDriveProvider, ProbesOnlyTheDrivesOfTheScope) {
  if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
  std::vector<std::string> probed;
  // The hook records each root before calling the real ProbeVolume. This way the test sees which
  // drives were probed, and in what order, while the answers stay real.
  WindowsDriveProvider provider([&](const std::string& root, std::string& label) {
    probed.push_back(root);
    return ProbeVolume(root, label);
  });
  const auto rootsOf = [](const std::vector<DriveInfo>& drives) {
    std::string roots;
    for (const DriveInfo& d : drives) roots += d.root.substr(0, 1) + (d.ready ? "+" : "-");
    return roots;
  };
  const std::vector<DriveInfo> removable = provider.DrivesIn(DriveScope::Removable);
  EXPECT_EQ(rootsOf(removable), "A-B+E+F+R-");
  EXPECT_EQ(probed, (std::vector<std::string>{"B:\\", "E:\\", "F:\\", "R:\\"}));
  // Index 2 is E:\, given the letter order checked above.
  EXPECT_EQ(removable[2].label, "PELLARO E");

  probed.clear();
  const std::vector<DriveInfo> all = provider.DrivesIn(DriveScope::All);
  EXPECT_EQ(all.size(), probed.size() + 1) << "every drive but A: probed";
  EXPECT_EQ(std::count(probed.begin(), probed.end(), "A:\\"), 0);
  for (const std::string root : {"C:\\", "D:\\", "G:\\", "N:\\"}) {
    EXPECT_EQ(std::count(probed.begin(), probed.end(), root), 1) << root;
  }
  probed.clear();
  // Drives() must give the same roots and readiness as the All scope.
  EXPECT_EQ(rootsOf(provider.Drives()), rootsOf(all)) << "Drives() is every drive";
}
