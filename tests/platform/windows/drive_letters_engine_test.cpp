// The engine on real drive letters: the destination rows the Windows drives give, and copy runs
// of file, folder and whole-drive rows onto removable drives at preserve depths 0 to 3. Needs the
// drives that tools/test_windows.sh maps (C: is then the private Wine prefix's own drive).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "engine/copy/copy_plan.h"
#include "engine/copy/copy_run.h"
#include "engine/drives/drive_rows.h"
#include "platform/windows/drive_provider.h"
#include "platform/windows/wide_text.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::test;

namespace {

// Every test in this suite is skipped unless the mapped Wine drives are present, because the rows,
// labels and drive letters expected below exist only with that mapping.
class DriveLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
  }
};

std::string RowsText(const std::vector<DestinationRow>& rows) {
  std::string text;
  for (const auto& row : rows) text += row.root + "[" + row.label + "]" + (row.ticked ? "+ " : "- ");
  return text;
}

// Creates the parent folders of a file path from the outside in. The search starts at index 3 to
// skip the root's backslash, so "C:\test\text\testing\1.txt" creates C:\test, C:\test\text and
// C:\test\text\testing. The last part is taken as a file name and is not created. Results are not
// checked, so folders that already exist are fine.
void MakeFolders(const std::string& path) {
  for (std::size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    CreateDirectoryW(win::WidePath(path.substr(0, pos)).c_str(), nullptr);
  }
}

// Empties a drive's root folder.
void Empty(const std::string& root) {
  // The names come back joined by "|". An empty folder gives "", and then the loop does not run.
  const std::string names = ListFolder(root);
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find('|', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    // ".windows-label" is kept. Every other entry is removed with its whole tree, and errors go
    // into ec so that one entry that cannot be removed does not end the test.
    if (name != ".windows-label") {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(win::WidePath(root + name)), ec);
    }
    start = end + 1;
  }
}

// One run of the given sources onto all the given drives, with the batch size equal to the number
// of drives.
RunResult RunCopy(const std::vector<std::string>& sources, const std::vector<std::string>& drives, double depth) {
  RunOptions options;
  options.sources = sources;
  options.driveRoots = drives;
  options.depth = depth;
  options.batchSize = static_cast<int>(drives.size());
  CopyRun run(options);
  return run.Run();
}

}  // namespace

TEST_F(DriveLetters, TheListsShowReadyRemovableDrivesButNeverA) {
  win::WindowsDriveProvider provider;
  const auto drives = provider.Drives();
  // Without the show-all setting, only ready removable drives appear, and each of them is ticked.
  EXPECT_EQ(RowsText(DestinationRows(drives, false)), "B:\\[]+ E:\\[PELLARO E]+ F:\\[Ünïcode Stick ✓]+ ");
  // Every ready drive with the show-all setting: fixed, optical and network ones unticked, and
  // still no A:\ and no R:\ (no medium). C:\ and Z:\ are the Wine prefix's own fixed drives.
  EXPECT_EQ(RowsText(DestinationRows(drives, true)),
            "B:\\[]+ C:\\[]- D:\\[DATA]- E:\\[PELLARO E]+ F:\\[Ünïcode Stick ✓]+ G:\\[]- N:\\[]- Z:\\[]- ");
}

TEST_F(DriveLetters, FileRowsKeepAsManyParentFoldersAsTheDepthAsks) {
  const std::string source = "C:\\test\\text\\testing\\1.txt";
  MakeFolders(source);
  WriteAll(source, "one");
  const std::vector<std::string> drives = {"E:\\", "F:\\"};
  // The path expected on each drive, indexed by depth: depth 0 keeps only the file name, and each
  // further level keeps one more parent folder.
  const char* expected[] = {"1.txt", "testing\\1.txt", "text\\testing\\1.txt", "test\\text\\testing\\1.txt"};
  for (int depth = 0; depth <= 3; ++depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // The drives are emptied before each depth, so that a file left from an earlier depth cannot
    // pass the check.
    for (const auto& drive : drives) Empty(drive);
    const auto plan = CorrelateListviews({source}, drives, depth);
    // One source onto two drives gives two plan rows. Only the first row's preview, the one for
    // E:\, is checked.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(PreviewLine(plan[0]), source + " will be copied to E:\\" + expected[depth]);
    const RunResult result = RunCopy({source}, drives, depth);
    for (const auto& drive : result.drives) {
      EXPECT_FALSE(drive.Failed()) << (drive.failures.empty() ? "" : drive.failures[0].cause);
      EXPECT_TRUE(drive.synced);
      EXPECT_EQ(ReadAll(drive.root + expected[depth]), "one") << drive.root;
    }
  }
  for (const auto& drive : drives) Empty(drive);
}

TEST_F(DriveLetters, FolderAndWholeDriveRowsCopyTheirContents) {
  WriteAll("C:\\test\\text\\testing\\1.txt", "one");
  WriteAll("C:\\test\\text\\2.txt", "two");
  FolderOnDrive onB("B:\\");
  WriteAll(onB.path() + "3.txt", "three");
  const std::string folderOnB = onB.path().substr(3);  // "pellaro-test-...\\"
  struct Case {
    std::string source;
    double depth;
    std::vector<std::string> expected;  // on each drive
  };
  const Case cases[] = {
      {"C:\\test\\text\\", 0, {"2.txt", "testing\\1.txt"}},
      {"C:\\test\\text\\", 1, {"text\\2.txt", "text\\testing\\1.txt"}},
      {"C:\\test\\text\\", 2, {"test\\text\\2.txt", "test\\text\\testing\\1.txt"}},
      {"B:\\", 0, {folderOnB + "3.txt"}},
      {"B:\\", 3, {folderOnB + "3.txt"}},
  };
  const std::vector<std::string> drives = {"E:\\", "F:\\"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " at depth " + std::to_string(c.depth));
    for (const auto& drive : drives) Empty(drive);
    const RunResult result = RunCopy({c.source}, drives, c.depth);
    for (const auto& drive : result.drives) {
      EXPECT_FALSE(drive.Failed()) << (drive.failures.empty() ? "" : drive.failures[0].cause);
      for (const auto& rel : c.expected) EXPECT_TRUE(Exists(drive.root + rel)) << drive.root + rel;
    }
  }
  for (const auto& drive : drives) Empty(drive);
}

TEST_F(DriveLetters, ADriveCannotTakeItself) {
  RunOptions options;
  options.sources = {"E:\\"};
  options.driveRoots = {"E:\\", "F:\\"};
  // CheckRun refuses a run whose source root is also one of its destinations. Its message names
  // the source and the destination.
  EXPECT_EQ(CheckRun(options), SelfCopyMessage("E:\\", "E:\\"));
}
