// The system backend: the mount table at once, udisks2 in its place as soon as it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/linux_system_drives.h"
#include "support/fake_udisks2.h"
#include "support/gui_fixture.h"
#include "support/sysfs_fixture.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::FakeUdisks2;
using pellaro::test::SysfsFixture;
using pellaro::test::TempDir;
using pellaro::test::WaitFor;

namespace {

// One USB stick in the mount table, labelled differently there than in udisks2 so that the
// test can tell which view answers.
class SystemDrivesTest : public ::testing::Test {
 protected:
  // Partition sdb1 (8:17) sits on the USB disk sdb (8:16) at port 2-1. The by-label link named
  // FROM-TABLE gives the table's label. The fixture mountinfo line mounts device 8:17 as vfat at
  // stick.
  void SetUp() override {
    sys.Partition(sys.UsbDisk("2-1", "sdb", 8, 16), "sdb1", 8, 17);
    std::filesystem::create_symlink("../../sdb1", dir.MakeDir("by-label") + "/FROM-TABLE");
    stick = dir.MakeDir("media/STICK");
    dir.Write("mountinfo", "30 1 8:17 / " + stick + " rw - vfat /dev/sdb1 rw\n");
    // Pointing the options at the fixture files keeps the table view off this machine's own table.
    options.mountInfo = dir / "mountinfo";
    options.sysfsRoot = sys.root();
    options.byLabel = dir / "by-label";
  }

  std::unique_ptr<SystemDrives> Make(QDBusConnection bus) {
    // Built with the default retry policy. Events are kept as + or - followed by the root.
    auto drives = std::make_unique<SystemDrives>(bus, options);
    drives->SetListener([this](VolumeEvent e, const std::string& root) {
      events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
    });
    return drives;
  }

  TempDir dir;
  SysfsFixture sys{dir};
  std::string stick;
  MountTableOptions options;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(SystemDrivesTest, TheMountTableServesUntilUdisks2AnswersThenUdisks2WithoutFalseEvents) {
  const QString missing = FakeUdisks2::MissingTools();
  if (!missing.isEmpty()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock: " << missing.toStdString();
  FakeUdisks2 fake;
  QString error;
  ASSERT_TRUE(fake.Start(error)) << error.toStdString();
  // The same partition sdb1 under another label, mounted at the same folder.
  fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("FROM-UDISKS"),
                     QString::fromStdString(stick));

  auto drives = Make(fake.bus());
  int settled = 0;
  // settled counts each time the backend has made its choice between the two views.
  QObject::connect(drives.get(), &SystemDrives::settled, [&] { ++settled; });
  ASSERT_EQ(drives->Drives().size(), 1u) << "listed at once, before the bus has answered";
  EXPECT_EQ(drives->Drives()[0].label, "FROM-TABLE");
  // After settled, the udisks2 view answers and its label shows the switch. The root is the same
  // on both sides, so no event is raised.
  ASSERT_TRUE(WaitFor([&] { return settled == 1; }));
  EXPECT_TRUE(drives->UsesUdisks2());
  ASSERT_EQ(drives->Drives().size(), 1u);
  EXPECT_EQ(drives->Drives()[0].label, "FROM-UDISKS");
  EXPECT_TRUE(events.empty()) << "the same drive seen by both is neither arriving nor leaving";

  // A second filesystem added to the service after the switch arrives through udisks2 alone, its
  // root ending in a slash.
  const std::string other = dir.MakeDir("media/OTHER");
  fake.AddFilesystem(QStringLiteral("sdb2"), QStringLiteral("usb"), QString(), QString::fromStdString(other));
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "+" + other + "/");
}

TEST_F(SystemDrivesTest, WithoutTheServiceOrWithoutABusTheMountTableStays) {
  const QString missing = FakeUdisks2::MissingTools();
  if (!missing.isEmpty()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock: " << missing.toStdString();
  FakeUdisks2 bare;
  QString error;
  ASSERT_TRUE(bare.Start(error, /*withService=*/false)) << error.toStdString();
  // Two cases: a private bus with no udisks2 service on it, and a connection name that was never
  // opened. Either way settled comes once within 60 s, and the table view stays with its label and
  // no events.
  for (QDBusConnection bus : {bare.bus(), QDBusConnection(QStringLiteral("no such connection"))}) {
    auto drives = Make(bus);
    int settled = 0;
    QObject::connect(drives.get(), &SystemDrives::settled, [&] { ++settled; });
    ASSERT_TRUE(WaitFor([&] { return settled == 1; }, 60000));
    EXPECT_FALSE(drives->UsesUdisks2());
    ASSERT_EQ(drives->Drives().size(), 1u);
    EXPECT_EQ(drives->Drives()[0].label, "FROM-TABLE");
    EXPECT_TRUE(events.empty());
  }
}
