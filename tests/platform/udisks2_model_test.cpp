// The udisks2 objects turned into drive rows and ejection steps, without a bus.
#include <gtest/gtest.h>

#include "platform/linux/udisks2_model.h"

using namespace pellaro;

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
  s.blocks["/b/dm_0"] = block("/", "SECRET", {"/media/SECRET"});
  s.blocks["/b/dm_0"].cryptoBackingDevice = "/b/sdb2";
  s.blocks["/b/sda1"] = block("/d/ssd", "DATA", {"/"});
  s.blocks["/b/loop0"] = block("/", "", {"/snap/x"});
  s.blocks["/b/loop0"].isLoop = true;
  s.blocks["/b/hidden"] = block("/d/ssd", "EFI", {"/boot/efi"});
  s.blocks["/b/hidden"].hintIgnore = true;
  s.blocks["/b/orphan"] = block("/d/gone", "", {"/media/orphan"});  // its drive is not known (yet)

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
  EXPECT_EQ(rows[3].kind, DriveKind::Fixed);
  EXPECT_FALSE(rows[3].ready);

  const Udisks2EjectPlan plan = PlanUdisks2Eject(s, "/mnt/A-again");  // any mount point of it
  EXPECT_EQ(plan.refusal, 0);
  EXPECT_EQ(plan.drive, "/d/usb");
  EXPECT_FALSE(plan.optical);
  ASSERT_EQ(plan.unmounts.size(), 2u);
  EXPECT_EQ(plan.unmounts[0].block, "/b/dm_0");
  EXPECT_EQ(plan.unmounts[1].block, "/b/sdb1");
  EXPECT_EQ(plan.unmounts[1].mountPoint, "/media/A");

  EXPECT_EQ(PlanUdisks2Eject(s, "/").refusal, kEjectNotRemovable);
  EXPECT_EQ(PlanUdisks2Eject(s, "/media/orphan/").refusal, kEjectNotRemovable);
  EXPECT_EQ(PlanUdisks2Eject(s, "/media/nothing/").refusal, kEjectOpenFailed);
  EXPECT_EQ(PlanUdisks2Eject(s, "/boot/efi/").refusal, kEjectOpenFailed);
}
