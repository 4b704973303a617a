// The udisks2 objects turned into drive rows and ejection steps, without a bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/udisks2_model.h"

using namespace pellaro;

// Only the flag, the usb bus and optical media decide here. usb alone or the flag alone gives
// Removable, and optical media give Optical even when the flag is set. ieee1394 without the flag
// stays Fixed.
TEST(Udisks2ModelTest, KindOfDrive) {
  struct Case {
    bool removable;
    const char* bus;
    std::vector<std::string> media;
    DriveKind kind;
  };
  const Case cases[] = {
      {false, "usb", {"thumb"}, DriveKind::Removable},
      {true, "sdio", {"flash_sd"}, DriveKind::Removable},
      {false, "", {}, DriveKind::Fixed},
      {true, "usb", {"optical_cd", "optical_dvd"}, DriveKind::Optical},
      {false, "ieee1394", {}, DriveKind::Fixed},
  };
  for (const Case& c : cases) {
    Udisks2Drive d;
    d.removable = c.removable;
    d.connectionBus = c.bus;
    d.mediaCompatibility = c.media;
    EXPECT_EQ(KindOfDrive(d), c.kind) << c.bus;
  }
}

TEST(Udisks2ModelTest, RowsAndEjectPlanFollowTheDriveThroughEncryptedLayers) {
  Udisks2State s;
  s.drives["/d/usb"] = {true, "usb", {}, false};
  s.drives["/d/ssd"] = {false, "", {}, false};
  // Builds a block that has a filesystem unless fs is false. A drive of / is not one of the known
  // drives.
  auto block = [](std::string drive, std::string label, std::vector<std::string> mounts, bool fs = true) {
    Udisks2Block b;
    b.drive = std::move(drive);
    b.label = std::move(label);
    b.hasFilesystem = fs;
    b.mountPoints = std::move(mounts);
    return b;
  };
  s.blocks["/b/sdb1"] = block("/d/usb", "A", {"/media/A", "/mnt/A-again"});
  s.blocks["/b/sdb2"] = block("/d/usb", "", {}, false);  // encrypted container, no filesystem
  // The unlocked volume names no drive of its own. Its crypto backing device sdb2 leads to /d/usb,
  // which makes it Removable.
  s.blocks["/b/dm_0"] = block("/", "SECRET", {"/media/SECRET"});
  s.blocks["/b/dm_0"].cryptoBackingDevice = "/b/sdb2";
  s.blocks["/b/sda1"] = block("/d/ssd", "DATA", {"/"});
  s.blocks["/b/loop0"] = block("/", "", {"/snap/x"});
  s.blocks["/b/loop0"].isLoop = true;
  s.blocks["/b/hidden"] = block("/d/ssd", "EFI", {"/boot/efi"});
  s.blocks["/b/hidden"].hintIgnore = true;
  s.blocks["/b/orphan"] = block("/d/gone", "", {"/media/orphan"});  // its drive is not known (yet)

  // The ready probe fails only for the orphan. Left out are sdb2 with no filesystem, the loop
  // device and the hint-ignored block, and sdb1 appears once. Roots sort as /, /media/A/,
  // /media/SECRET/, /media/orphan/, with uppercase S before lowercase o.
  const std::vector<DriveInfo> rows = ListUdisks2Drives(s, [](const std::string& m) { return m != "/media/orphan"; });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].root, "/");
  EXPECT_EQ(rows[0].kind, DriveKind::Fixed);
  EXPECT_EQ(rows[1].root, "/media/A/");
  EXPECT_EQ(rows[1].kind, DriveKind::Removable);
  EXPECT_EQ(rows[2].root, "/media/SECRET/");
  EXPECT_EQ(rows[2].kind, DriveKind::Removable);
  EXPECT_EQ(rows[2].label, "SECRET");
  EXPECT_EQ(rows[3].root, "/media/orphan/");
  // A drive that is not known yet counts as Fixed, and the failed probe marks it not ready.
  EXPECT_EQ(rows[3].kind, DriveKind::Fixed);
  EXPECT_FALSE(rows[3].ready);

  const Udisks2EjectPlan plan = PlanUdisks2Eject(s, "/mnt/A-again");  // any mount point of it
  EXPECT_EQ(plan.refusal, 0);
  EXPECT_EQ(plan.drive, "/d/usb");
  EXPECT_FALSE(plan.optical);
  // Both filesystems resting on the stick are unmounted, the unlocked volume dm_0 before sdb1.
  // sdb1 goes by its first mount point even though the eject named the second.
  ASSERT_EQ(plan.unmounts.size(), 2u);
  EXPECT_EQ(plan.unmounts[0].block, "/b/dm_0");
  EXPECT_EQ(plan.unmounts[1].block, "/b/sdb1");
  EXPECT_EQ(plan.unmounts[1].mountPoint, "/media/A");

  // A fixed or unknown drive gives kEjectNotRemovable. A path with no listed filesystem, the
  // ignored EFI block included, gives kEjectOpenFailed. Roots are accepted with or without the
  // trailing slash.
  EXPECT_EQ(PlanUdisks2Eject(s, "/").refusal, kEjectNotRemovable);
  EXPECT_EQ(PlanUdisks2Eject(s, "/media/orphan/").refusal, kEjectNotRemovable);
  EXPECT_EQ(PlanUdisks2Eject(s, "/media/nothing/").refusal, kEjectOpenFailed);
  EXPECT_EQ(PlanUdisks2Eject(s, "/boot/efi/").refusal, kEjectOpenFailed);
}

TEST(Udisks2ModelTest, IdentityFromTheDriveTheBlockAndTheProbes) {
  Udisks2State s;
  // The last two fields here are the serial and the size, and the reader's size 0 counts as
  // unknown.
  s.drives["/d/stick"] = {true, "usb", {"thumb"}, false, "4C530001230512116584", 15728640000ull};
  s.drives["/d/reader"] = {true, "usb", {"flash_sd"}, false, "", 0};  // no serial, no card size
  auto block = [](std::string drive, std::vector<std::string> mounts, std::string type, std::uint64_t number) {
    Udisks2Block b;
    b.drive = std::move(drive);
    b.hasFilesystem = true;
    b.mountPoints = std::move(mounts);
    b.idType = std::move(type);
    b.deviceNumber = number;
    return b;
  };
  // (8u << 8) | 17u is 2065, and the probe below gets major 8 back as 2065 >> 8.
  s.blocks["/b/sdb1"] = block("/d/stick", {"/media/A"}, "vfat", (8u << 8) | 17u);
  // (254u << 8) | 0u is 65024, which the probe also answers with the stick's port.
  s.blocks["/b/dm_0"] = block("/", {"/media/SECRET"}, "ext4", (254u << 8) | 0u);
  s.blocks["/b/dm_0"].cryptoBackingDevice = "/b/sdb2";
  s.blocks["/b/sdb2"] = block("/d/stick", {}, "crypto_LUKS", (8u << 8) | 18u);
  s.blocks["/b/sdc1"] = block("/d/reader", {"/media/CARD"}, "", 0);  // no device number: no port asked
  s.blocks["/b/offline"] = block("/d/stick", {"/media/OFF"}, "vfat", (8u << 8) | 19u);

  std::vector<std::uint64_t> asked;
  Udisks2Probes probes;
  probes.readable = [](const std::string& m) { return m != "/media/OFF"; };
  // Records each number asked and answers with a port only for majors 8 and 254.
  probes.portPath = [&](std::uint64_t number) {
    asked.push_back(number);
    return number >> 8 == 8 || number >> 8 == 254 ? std::string("1-2.4.3") : std::string();
  };
  probes.freeBytes = [](const std::string& m) -> std::optional<std::uint64_t> {
    if (m == "/media/A") return 4096;
    return std::nullopt;
  };
  // Rows sort as /media/A/, /media/CARD/, /media/OFF/, /media/SECRET/. sdb2 has no mount point and
  // is not listed.
  const std::vector<DriveInfo> rows = ListUdisks2Drives(s, probes);
  ASSERT_EQ(rows.size(), 4u);
  const DriveInfo& a = rows[0];
  EXPECT_EQ(a.root, "/media/A/");
  EXPECT_EQ(a.serial, "4C530001230512116584");
  EXPECT_EQ(a.capacity, 15728640000ull);
  EXPECT_EQ(a.fileSystem, "vfat");
  EXPECT_EQ(a.portPath, "1-2.4.3");
  EXPECT_EQ(a.freeBytes, 4096u);
  const DriveInfo& card = rows[1];
  EXPECT_EQ(card.root, "/media/CARD/");
  EXPECT_EQ(card.serial, "");
  EXPECT_EQ(card.capacity, std::nullopt) << "a size of 0 is not known";
  EXPECT_EQ(card.fileSystem, "");
  EXPECT_EQ(card.portPath, "");
  EXPECT_EQ(card.freeBytes, std::nullopt);
  const DriveInfo& off = rows[2];
  EXPECT_EQ(off.root, "/media/OFF/");
  EXPECT_FALSE(off.ready);
  EXPECT_EQ(off.freeBytes, std::nullopt) << "free space is not asked of a drive that is not ready";
  const DriveInfo& secret = rows[3];  // the unlocked volume: its own file system, the stick's identity
  EXPECT_EQ(secret.root, "/media/SECRET/");
  EXPECT_EQ(secret.fileSystem, "ext4");
  EXPECT_EQ(secret.serial, "4C530001230512116584");
  EXPECT_EQ(secret.portPath, "1-2.4.3");
  // The asked order matches the order of the block keys: /b/dm_0, /b/offline, /b/sdb1. It leaves
  // out sdc1 with number 0 and the unlisted sdb2, and offline is asked even though it is not
  // ready.
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{(254u << 8) | 0u, (8u << 8) | 19u, (8u << 8) | 17u}))
      << "asked once per listed block with a number";
}
