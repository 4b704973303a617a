// Classification of block devices from fixture sysfs trees, and labels from by-label links.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/block_devices.h"
#include "support/sysfs_fixture.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::SysfsFixture;
using pellaro::test::TempDir;

namespace {

// A folder made by the fixture, as the fixture's Attribute names it.
std::string DevicePath(const SysfsFixture& sys, const std::string& folder) {
  return std::filesystem::relative(folder, sys.root() + "/devices").string();
}

// A machine with the usual suspects: a SATA disk, a USB stick whose disk says it is not
// removable (USB SSDs do), an SD card, a card reader that reports removable media, a
// hot-pluggable NVMe drive, an optical drive, a mapped device on top of a USB stick, and a loop.
class BlockDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    sys.Bus("pci0000:00/0000:00:17.0", "pci");
    const std::string sda = sys.Block(sata + "/block/sda", 8, 0);
    sys.Attribute(sata + "/block/sda", "removable", "0");
    sys.Partition(sda, "sda2", 8, 2);

    const std::string usb = "pci0000:00/0000:00:14.0/usb2/2-1";
    sys.Bus("pci0000:00/0000:00:14.0", "pci");
    sys.Attribute("pci0000:00/0000:00:14.0", "removable", "fixed");
    sys.Bus(usb, "usb");
    const std::string sdbPath = usb + "/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    const std::string sdb = sys.Block(sdbPath, 8, 16);
    sys.Attribute(sdbPath, "removable", "0");
    sys.Partition(sdb, "sdb1", 8, 17);
    sys.Partition(sdb, "sdb2", 8, 18);

    const std::string mmc = "pci0000:00/0000:00:1a.0/mmc_host/mmc0/mmc0:0001";
    sys.Bus(mmc, "mmc");
    const std::string card = sys.Block(mmc + "/block/mmcblk0", 179, 0);
    sys.Partition(card, "mmcblk0p1", 179, 1);

    const std::string reader = "pci0000:00/0000:00:1c.0/host8/target8:0:0/8:0:0:0/block/sdd";
    sys.Block(reader, 8, 48);
    sys.Attribute(reader, "removable", "1");

    const std::string thunderbolt = "pci0000:00/0000:00:1d.0/0000:05:00.0";
    sys.Attribute(thunderbolt, "removable", "removable");
    sys.Block(thunderbolt + "/nvme/nvme1/nvme1n1", 259, 5);

    const std::string optical = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
    sys.Block(optical + "/block/sr0", 11, 0);
    sys.Attribute(optical, "type", "5");

    const std::string usb3 = "pci0000:00/0000:00:14.0/usb2/2-3";
    sys.Bus(usb3, "usb");
    const std::string sdc = sys.Block(usb3 + "/2-3:1.0/host9/target9:0:0/9:0:0:0/block/sdc", 8, 32);
    sys.Partition(sdc, "sdc1", 8, 33);
    sys.Block("virtual/block/dm-0", 254, 0);
    sys.Slave("virtual/block/dm-0", "sdc1");

    sys.Block("virtual/block/loop0", 7, 0);
  }

  TempDir dir;
  SysfsFixture sys{dir};
};

}  // namespace

TEST_F(BlockDevicesTest, KindAndDriveOfEachDevice) {
  struct Case {
    unsigned major, minor;
    const char* source;
    const char* name;
    const char* disk;
    DriveKind kind;
  };
  const Case cases[] = {
      {8, 2, "/dev/sda2", "sda2", "sda", DriveKind::Fixed},
      {8, 17, "/dev/sdb1", "sdb1", "sdb", DriveKind::Removable},  // by its USB bus
      {8, 18, "/dev/sdb2", "sdb2", "sdb", DriveKind::Removable},
      {179, 1, "/dev/mmcblk0p1", "mmcblk0p1", "mmcblk0", DriveKind::Removable},
      {8, 48, "/dev/sdd", "sdd", "sdd", DriveKind::Removable},       // removable media
      {259, 5, "/dev/nvme1n1", "nvme1n1", "nvme1n1", DriveKind::Removable},  // hot-pluggable
      {11, 0, "/dev/sr0", "sr0", "sr0", DriveKind::Optical},
      {254, 0, "/dev/mapper/secret", "dm-0", "sdc", DriveKind::Removable},  // what lies beneath
      // Some filesystems report a device number of no block device: found by the source name.
      {0, 45, "/dev/sda2", "sda2", "sda", DriveKind::Fixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockDevice d = DescribeBlockDevice(sys.root(), c.major, c.minor, c.source);
    ASSERT_TRUE(d.found);
    EXPECT_FALSE(d.virtualOnly);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.diskName, c.disk);
    EXPECT_EQ(d.kind, c.kind);
  }
  EXPECT_EQ(DescribeBlockDevice(sys.root(), 8, 17, "").diskPath, DescribeBlockDevice(sys.root(), 8, 18, "").diskPath)
      << "both partitions belong to one drive";
  EXPECT_TRUE(DescribeBlockDevice(sys.root(), 7, 0, "/dev/loop0").virtualOnly);
  EXPECT_FALSE(DescribeBlockDevice(sys.root(), 8, 99, "/dev/gone").found) << "a device that went away";
  EXPECT_FALSE(DescribeBlockDevice(sys.root(), 0, 30, "tmpfs").found);
}

TEST(LabelIndexTest, LabelsByDeviceWithEscapesDecoded) {
  TempDir dir;
  const std::string byLabel = dir.MakeDir("by-label");
  namespace fs = std::filesystem;
  fs::create_symlink("../../sdb1", byLabel + "/MY\\x20STICK");
  fs::create_symlink("../../sr0", byLabel + "/CD\\x2fROM\\x5c");
  fs::create_symlink("../../sdc1", byLabel + "/\\xc3\\xa9t\\xc3\\xa9");  // UTF-8 bytes, escaped
  fs::create_symlink("../../sdd1", byLabel + "/bad\\x2");                 // a broken escape stays as it is
  dir.Write("by-label/not-a-link", "");

  const LabelIndex labels(byLabel);
  EXPECT_EQ(labels.LabelOf("sdb1"), "MY STICK");
  EXPECT_EQ(labels.LabelOf("sr0"), "CD/ROM\\");
  EXPECT_EQ(labels.LabelOf("sdc1"), "été");
  EXPECT_EQ(labels.LabelOf("sdd1"), "bad\\x2");
  EXPECT_EQ(labels.LabelOf("sde1"), "");
  EXPECT_EQ(LabelIndex(dir / "missing").LabelOf("sdb1"), "");
}

// Identity from fixture trees shaped as real machines show them: a stick behind two hubs (the
// hubs carry serials of their own), a stick without a serial in a hub's other port, a stick
// straight in the computer, a USB card reader with and without a card, the computer's own SD
// slot, a SATA disk, and an encrypted volume on a stick.
TEST(BlockDeviceIdentityTest, PortChainSerialAndCapacity) {
  TempDir dir;
  SysfsFixture sys(dir);
  sys.UsbDevice("1-2", "HUB-OUTER");
  sys.UsbDevice("1-2.4", "HUB-INNER");
  const std::string deep = sys.UsbDevice("1-2.4.3", "4C530001230512116584");
  const std::string sdb = sys.UsbDiskAt("1-2.4.3", "sdb", 8, 16);
  sys.Attribute(DevicePath(sys, sdb), "size", "60088320");  // 512-byte units: 30.76 GB
  sys.Partition(sdb, "sdb1", 8, 17);

  sys.UsbDevice("1-2.4.1", "");  // no serial: the hub's is not taken for it
  const std::string sdc = sys.UsbDiskAt("1-2.4.1", "sdc", 8, 32);
  sys.Attribute(DevicePath(sys, sdc), "size", "7864320");
  sys.Partition(sdc, "sdc1", 8, 33);

  sys.UsbDevice("2-1", "AA00000000012345");
  sys.UsbDiskAt("2-1", "sdd", 8, 48);  // whole-disk filesystem, size file missing

  sys.UsbDevice("1-3", "000000001206");  // a two-slot card reader: both slots are the same USB device
  const std::string sde = sys.UsbDiskAt("1-3", "sde", 8, 64);
  sys.Attribute(DevicePath(sys, sde), "size", "31116288");
  const std::string sdf = sys.UsbDiskAt("1-3", "sdf", 8, 80);
  sys.Attribute(DevicePath(sys, sdf), "size", "0");  // its slot is empty

  const std::string mmc = "pci0000:00/0000:00:1a.0/mmc_host/mmc0/mmc0:aaaa";
  sys.Bus(mmc, "mmc");
  sys.Attribute(mmc, "serial", "0x1d2c3b4a");
  sys.Attribute(mmc + "/block/mmcblk0", "size", "124735488");
  sys.Partition(sys.Block(mmc + "/block/mmcblk0", 179, 0), "mmcblk0p1", 179, 1);

  const std::string sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  sys.Bus("pci0000:00/0000:00:17.0", "pci");
  sys.Attribute(sata + "/block/sda", "size", "1000215216");
  sys.Partition(sys.Block(sata + "/block/sda", 8, 0), "sda2", 8, 2);

  sys.Block("virtual/block/dm-0", 254, 0);
  sys.Attribute("virtual/block/dm-0", "size", "60000000");
  sys.Slave("virtual/block/dm-0", "sdb1");

  struct Case {
    unsigned major, minor;
    const char* port;
    const char* serial;
    std::optional<std::uint64_t> capacity;
  };
  const Case cases[] = {
      {8, 17, "1-2.4.3", "4C530001230512116584", 60088320ull * 512},
      {8, 33, "1-2.4.1", "", 7864320ull * 512},
      {8, 48, "2-1", "AA00000000012345", std::nullopt},
      {8, 64, "1-3", "000000001206", 31116288ull * 512},
      {8, 80, "1-3", "000000001206", std::nullopt},
      {179, 1, "", "0x1d2c3b4a", 124735488ull * 512},  // on no USB port
      {8, 2, "", "", 1000215216ull * 512},
      {254, 0, "1-2.4.3", "4C530001230512116584", 60088320ull * 512},  // the stick beneath
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
    const BlockDevice d = DescribeBlockDevice(sys.root(), c.major, c.minor, "");
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.portPath, c.port);
    EXPECT_EQ(d.serial, c.serial);
    EXPECT_EQ(d.capacity, c.capacity);
  }
  EXPECT_NE(deep.find("/1-2/1-2.4/1-2.4.3"), std::string::npos) << "the fixture nests the hubs";
}
