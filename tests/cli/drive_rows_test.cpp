// The rows of "pellaro drives" with each drive's identity, as a table on a terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/drive_rows.h"

using namespace pellaro;
using namespace pellaro::cli;

namespace {

// Builds a ready removable drive with only root and label set, so port path, serial, capacity,
// file system and free bytes stay at their defaults unless a test sets them.
DriveInfo Stick(const std::string& root, const std::string& label) {
  DriveInfo d;
  d.root = root;
  d.label = label;
  d.kind = DriveKind::Removable;
  d.ready = true;
  return d;
}

}  // namespace

TEST(DriveRowsTest, RowsCarryEachDrivesIdentity) {
  DriveInfo a = Stick("/m/A/", "SAME");
  a.portPath = "1-2.4.3";
  a.serial = "4C53";
  a.capacity = 16008609792ull;
  a.fileSystem = "vfat";
  a.freeBytes = 0;
  // The second drive shares the label but carries no identity fields, so each row must keep its
  // own drive's values even when labels repeat.
  const std::vector<DriveRow> rows = ListedDrives({a, Stick("/m/B/", "SAME")}, false);
  ASSERT_EQ(rows.size(), 2u);
  // The port path "1-2.4.3" splits at its last dot into hub "1-2.4" and port "3".
  EXPECT_EQ(rows[0].port, "Hub 1-2.4 \xC2\xB7 Port 3");
  EXPECT_EQ(rows[0].portPath, "1-2.4.3");
  EXPECT_EQ(rows[0].serial, "4C53");
  EXPECT_EQ(rows[0].capacity, 16008609792ull);
  EXPECT_EQ(rows[0].fileSystem, "vfat");
  // Zero free bytes stays 0, distinct from the nullopt of a drive without the value.
  EXPECT_EQ(rows[0].freeBytes, 0u);
  EXPECT_EQ(rows[1].port, "");
  EXPECT_EQ(rows[1].capacity, std::nullopt);
  EXPECT_EQ(rows[1].freeBytes, std::nullopt);
}

TEST(DriveRowsTest, TerminalTableHasAPortColumnAfterTheLabelAlignedByCharacters) {
  DriveInfo a = Stick("/m/A/", "SAME");
  a.portPath = "Port_#0003.Hub_#0002";
  a.serial = "4C530001";
  a.capacity = 16008609792ull;
  a.fileSystem = "FAT32";
  a.freeBytes = 2000000;
  std::ostringstream out, err;
  Console console{out, err, true, 200};
  // The port path "Port_#0003.Hub_#0002" is expected to show as hub 2, port 3, with the leading
  // zeros dropped.
  PrintDriveRows(ListedDrives({a, Stick("/m/B/", "SAME")}, false), false, console);
  std::istringstream lines(out.str());
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // The two-byte separator in the port counts as one column, so the later columns still line up.
  // The second row ends after Ticked, with no trailing blanks.
  const std::vector<std::string> want = {
      "Destination Drive  Drive Label  Port            Kind       Ticked  Serial    Capacity  File System  Free",
      "/m/A/              SAME         Hub 2 \xC2\xB7 Port 3  removable  yes     4C530001  16.0 GB   FAT32        2.00 MB",
      "/m/B/              SAME                         removable  yes",
  };
  EXPECT_EQ(got, want);
}
