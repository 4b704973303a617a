// The short port names of drives, their physical order, and the identity text of log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/drives/drive_rows.h"
#include "engine/drives/port_name.h"
#include "support/fake_drives.h"

using namespace pellaro;
using pellaro::test::Drive;

namespace {

// kDot is the separator that PortName puts between the hub part and the port part of a short name.
const std::string kDot = " \xC2\xB7 ";

}  // namespace

// Two forms are read. In "Port_#N.Hub_#M" the numbers lose their leading zeros and the hub comes
// first. In "bus-chain.port" everything before the last dot is the hub, so "1-2.4.3" gives Hub
// 1-2.4 and Port 3, while a bare "2-1" gives Bus 2. Port 0, empty parts and any other text come
// back unchanged.
TEST(PortNameTest, ShortNameOfEachKindOfPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"Port_#0003.Hub_#0002", "Hub 2" + kDot + "Port 3"},
      {"Port_#0010.Hub_#0001", "Hub 1" + kDot + "Port 10"},
      {"1-2.3", "Hub 1-2" + kDot + "Port 3"},
      {"1-2.4.3", "Hub 1-2.4" + kDot + "Port 3"},  // behind two hubs: the inner hub by its own chain
      {"2-1", "Bus 2" + kDot + "Port 1"},          // straight in the computer
      {"10-12.7", "Hub 10-12" + kDot + "Port 7"},
      {"", ""},                                    // not given: nothing made up
      // Not in a known form: shown as the system gave it.
      {"pci-0000:00:14.0-usb-0:2.3:1.0", "pci-0000:00:14.0-usb-0:2.3:1.0"},
      {"1-", "1-"},
      {"1-2..3", "1-2..3"},
      {"-2.3", "-2.3"},
      {"usb1", "usb1"},
      {"Port_#0000.Hub_#0002", "Port_#0000.Hub_#0002"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(PortName(path), name) << path;
}

// The Windows form yields hub then port, the other form every number in text order. Unknown text
// and an overlong number yield an empty list, which PortBefore uses to tell unknown paths.
TEST(PortNameTest, NumbersOfAPath) {
  EXPECT_EQ(PortNumbers("Port_#0003.Hub_#0002"), (std::vector<int>{2, 3}));
  EXPECT_EQ(PortNumbers("1-2.4.3"), (std::vector<int>{1, 2, 4, 3}));
  EXPECT_EQ(PortNumbers("3-1"), (std::vector<int>{3, 1}));
  EXPECT_TRUE(PortNumbers("").empty());
  EXPECT_TRUE(PortNumbers("sdb").empty());
  EXPECT_TRUE(PortNumbers("1-99999999").empty());
}

// Number lists compare element by element as numbers. So 1-2.9 comes before 1-2.10, and 1-2 comes
// before every path that extends it. Unknown text follows the known paths, and empty paths come
// last, even though the first "" came before "weird" in the input.
TEST(PortNameTest, PhysicalOrderIsNumericWithUnknownPortsLast) {
  std::vector<std::string> paths = {"",        "1-2.10", "weird", "1-2.9", "2-1",
                                    "1-2.4.3", "1-10",   "1-2",   "",      "1-2.4.1"};
  std::stable_sort(paths.begin(), paths.end(), PortBefore);
  EXPECT_EQ(paths, (std::vector<std::string>{"1-2", "1-2.4.1", "1-2.4.3", "1-2.9", "1-2.10", "1-10", "2-1", "weird",
                                             "", ""}));
  // The hub is compared before the port even though the port comes first in the text, so hub 2
  // port 10 sorts ahead of hub 10 port 2.
  std::vector<std::string> windows = {"Port_#0010.Hub_#0002", "Port_#0002.Hub_#0010", "Port_#0003.Hub_#0002"};
  std::sort(windows.begin(), windows.end(), PortBefore);
  EXPECT_EQ(windows, (std::vector<std::string>{"Port_#0003.Hub_#0002", "Port_#0010.Hub_#0002",
                                               "Port_#0002.Hub_#0010"}));
  // Equal paths are never before each other, which std::sort needs for a strict ordering.
  EXPECT_FALSE(PortBefore("", ""));
  EXPECT_FALSE(PortBefore("1-2", "1-2"));
}

// The short port name and "serial X" are joined by a comma when both are known. Either stands
// alone when it is the only one known, and a drive with neither gives empty text.
TEST(PortNameTest, IdentityTextHasWhatIsKnown) {
  DriveInfo both = Drive("E:\\", "S");
  both.portPath = "Port_#0003.Hub_#0002";
  both.serial = "4C530001";
  DriveInfo portOnly = Drive("F:\\", "S");
  portOnly.portPath = "1-2.3";
  DriveInfo serialOnly = Drive("G:\\", "S");
  serialOnly.serial = "0x1d2c3b4a";
  EXPECT_EQ(DriveIdentityText(both), "Hub 2" + kDot + "Port 3, serial 4C530001");
  EXPECT_EQ(DriveIdentityText(portOnly), "Hub 1-2" + kDot + "Port 3");
  EXPECT_EQ(DriveIdentityText(serialOnly), "serial 0x1d2c3b4a");
  EXPECT_EQ(DriveIdentityText(Drive("H:\\", "S")), "");
}

// Each row keeps the short port name for display and the raw path beside it. With equal labels,
// only these fields tell the two sticks apart.
TEST(PortNameTest, DestinationRowsCarryThePortColumn) {
  DriveInfo stick = Drive("E:\\", "SAME");
  stick.portPath = "Port_#0003.Hub_#0002";
  DriveInfo twin = Drive("F:\\", "SAME");  // an identical stick, told apart only by its port
  twin.portPath = "Port_#0004.Hub_#0002";
  const std::vector<DestinationRow> rows = DestinationRows({stick, twin, Drive("G:\\", "NONE")}, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].port, "Hub 2" + kDot + "Port 3");
  EXPECT_EQ(rows[0].portPath, "Port_#0003.Hub_#0002");
  EXPECT_EQ(rows[1].port, "Hub 2" + kDot + "Port 4");
  EXPECT_EQ(rows[2].port, "");
  EXPECT_EQ(rows[2].portPath, "");
}
