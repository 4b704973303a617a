// The udisks2 adapter against a fake udisks2 service on a private bus: listing, arrival and
// removal as the service signals them, and ejection with its outcomes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/udisks2_drives.h"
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

// Object path prefixes of the fake service. Calls counts method calls on the path of a drive or a
// block.
const QString kDrives = QStringLiteral("/org/freedesktop/UDisks2/drives/");
const QString kBlocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
// The error name the fake returns for an unmount that finds the filesystem busy.
const QString kBusy = QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy");

class Udisks2DrivesTest : public ::testing::Test {
 protected:
  // Each test skips when the fake's tools are absent and fails when the fake service does not
  // start.
  void SetUp() override {
    const QString missing = FakeUdisks2::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock: " << missing.toStdString();
    QString error;
    ASSERT_TRUE(fake.Start(error)) << error.toStdString();
  }

  // A real folder for a mount point, so that the ready test passes.
  QString Folder(const std::string& name) { return QString::fromStdString(dir.MakeDir(name)); }

  // Defaults are {10, 20 ms} for eject retries and no ready test of the test's own.
  std::unique_ptr<Udisks2Drives> Adapter(EjectRetryPolicy retry = {10, std::chrono::milliseconds(20)},
                                         Udisks2Drives::ReadyTest ready = {}) {
    auto drives = std::make_unique<Udisks2Drives>(fake.bus(), retry, nullptr, std::move(ready));
    drives->SetListener([this](VolumeEvent e, const std::string& root) {
      events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
    });
    // Return waits on IsLoaded, so the events counted afterwards include the arrivals of the first
    // answer.
    EXPECT_TRUE(WaitFor([&] { return drives->IsLoaded(); }));
    return drives;
  }

  // Ejects on a worker, as the program does, while this thread takes the service's signals.
  int EjectOnWorker(Udisks2Drives& drives, const QString& root) {
    // std::launch::async runs Eject on its own thread. Polling the future with a zero wait inside
    // WaitFor lets this thread keep serving the bus for up to 60 s.
    auto done = std::async(std::launch::async, [&] { return drives.Eject(root.toStdString()); });
    EXPECT_TRUE(WaitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    return done.get();
  }

  TempDir dir;
  FakeUdisks2 fake;
  std::vector<std::string> events;
};

// Roots of rows end with a slash, and this builds the expected root from a folder.
std::string Root(const QString& folder) { return folder.toStdString() + "/"; }

}  // namespace

// AddDrive takes the name, the removable flag, the connection bus and the media. A usb drive not
// flagged removable still counts as removable, and so does a flagged reader with no bus. Optical
// media make the dvd Optical, and the ssd with neither flag nor bus is fixed.
TEST_F(Udisks2DrivesTest, ListsMountedFilesystemsWithKindAndLabel) {
  const QString stick = Folder("media/ann/MY STICK");  // a space in the mount point
  const QString data = Folder("data");
  const QString cd = Folder("media/ann/CD");
  const QString card = Folder("media/ann/card");
  fake.AddDrive(QStringLiteral("usb"), false, QStringLiteral("usb"), {QStringLiteral("thumb")});
  fake.AddDrive(QStringLiteral("reader"), true, QString(), {QStringLiteral("flash_sd")});
  fake.AddDrive(QStringLiteral("ssd"), false, QStringLiteral(""), {});
  fake.AddDrive(QStringLiteral("dvd"), true, QStringLiteral("usb"), {QStringLiteral("optical_cd"), QStringLiteral("optical_dvd")});
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("Ünïcode ✓"), stick);
  fake.AddFilesystem(QStringLiteral("sdb2"), QStringLiteral("usb"), QStringLiteral("SPARE"), QString());  // not mounted
  fake.AddFilesystem(QStringLiteral("mmcblk0p1"), QStringLiteral("reader"), QString(), card);
  fake.AddFilesystem(QStringLiteral("sda1"), QStringLiteral("ssd"), QStringLiteral("DATA"), data);
  fake.AddFilesystem(QStringLiteral("sr0"), QStringLiteral("dvd"), QStringLiteral("MOVIE"), cd);
  fake.AddFilesystem(QStringLiteral("loop0"), QString(), QString(), Folder("snap"), QStringLiteral("loop"));

  auto drives = Adapter();
  const std::vector<DriveInfo> list = drives->Drives();
  ASSERT_EQ(list.size(), 4u);  // sorted by root; the loop device and the unmounted one are left out
  // Byte order puts /data first, then under media/ann: CD, MY STICK, card. Uppercase C (0x43) and
  // M (0x4D) sort before lowercase c (0x63).
  EXPECT_EQ(list[0].root, Root(data));
  EXPECT_EQ(list[0].kind, DriveKind::Fixed);
  EXPECT_EQ(list[1].root, Root(cd));
  EXPECT_EQ(list[1].kind, DriveKind::Optical);
  EXPECT_EQ(list[2].root, Root(stick));
  EXPECT_EQ(list[2].label, "Ünïcode ✓");
  EXPECT_EQ(list[2].kind, DriveKind::Removable);
  // ready holds because the mount point is a real folder.
  EXPECT_TRUE(list[2].ready);
  EXPECT_EQ(list[3].root, Root(card));
  EXPECT_EQ(list[3].kind, DriveKind::Removable);
  EXPECT_EQ(list[3].label, "");
  // What was there before the first answer counts as arriving, once.
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(Udisks2DrivesTest, IdentityFromSerialSizeIdTypeAndThePortFromSysfs) {
  // The stick sits behind two hubs; sysfs (a fixture here) names its port by its device number.
  SysfsFixture sys(dir);
  // The hub and the stick sit on ports 1-2 and 1-2.4.3. The stick's partition sdb1 has device
  // number 8:17.
  sys.UsbDevice("1-2", "HUB");
  sys.UsbDevice("1-2.4.3", "4C530001230512116584");
  sys.Partition(sys.UsbDiskAt("1-2.4.3", "sdb", 8, 16), "sdb1", 8, 17);
  const QString stick = Folder("media/ann/STICK");
  const QString card = Folder("media/ann/CARD");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"), {QStringLiteral("thumb")});
  const QString reader = fake.AddDrive(QStringLiteral("reader"), true, QStringLiteral("usb"), {QStringLiteral("flash_sd")});
  const QString block = fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("S"), stick);
  fake.AddFilesystem(QStringLiteral("sdc1"), QStringLiteral("reader"), QStringLiteral("C"), card);
  // Serial and Size go on the drive object; the block gets IdType and DeviceNumber. The number is
  // packed as major << 8 | minor, so 8 * 256 + 17 = 2065 leads to sdb1 in the fixture and from
  // there to port 1-2.4.3.
  fake.SetProperties(drive, QStringLiteral("org.freedesktop.UDisks2.Drive"),
                     {{QStringLiteral("Serial"), QStringLiteral("4C530001230512116584")},
                      {QStringLiteral("Size"), QVariant::fromValue<qulonglong>(15728640000ull)}});
  fake.SetProperties(block, QStringLiteral("org.freedesktop.UDisks2.Block"),
                     {{QStringLiteral("IdType"), QStringLiteral("vfat")},
                      {QStringLiteral("DeviceNumber"), QVariant::fromValue<qulonglong>((8u << 8) | 17u)}});

  auto drives = Adapter();
  // Set after the first load, so the port only shows up once the list has been made again.
  drives->SetSysfsRoot(sys.root());
  // The list is made again off this thread: it holds the port once that is done.
  ASSERT_TRUE(WaitFor([&] { return drives->Drives().size() == 2u && !drives->Drives()[1].portPath.empty(); }));
  std::vector<DriveInfo> list = drives->Drives();
  ASSERT_EQ(list.size(), 2u);
  // media/ann/CARD sorts before media/ann/STICK, hence index 1 for the stick.
  EXPECT_EQ(list[1].root, Root(stick));
  EXPECT_EQ(list[1].serial, "4C530001230512116584");
  EXPECT_EQ(list[1].capacity, 15728640000ull);
  EXPECT_EQ(list[1].fileSystem, "vfat");
  EXPECT_EQ(list[1].portPath, "1-2.4.3");
  EXPECT_TRUE(list[1].freeBytes.has_value()) << "the mount point is a real folder: statvfs answers";
  // The reader tells nothing of itself: nothing is filled in for it.
  EXPECT_EQ(list[0].root, Root(card));
  EXPECT_EQ(list[0].serial, "");
  // The reader has no Size set, so its capacity stays empty rather than 0.
  EXPECT_EQ(list[0].capacity, std::nullopt);
  EXPECT_EQ(list[0].fileSystem, "");
  EXPECT_EQ(list[0].portPath, "");

  // A card put into the reader: the service signals the new size, the adapter follows.
  fake.SetProperties(reader, QStringLiteral("org.freedesktop.UDisks2.Drive"),
                     {{QStringLiteral("Size"), QVariant::fromValue<qulonglong>(31914983424ull)}});
  // front() is the card, as in the order above.
  EXPECT_TRUE(WaitFor([&] { return drives->Drives().front().capacity == 31914983424ull; }));
}

TEST_F(Udisks2DrivesTest, MountingIsAnArrivalAndUnmountingOrRemovalARemoval) {
  auto drives = Adapter();
  EXPECT_TRUE(drives->Drives().empty());
  const QString stick = Folder("stick");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  const QString block = fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("S"), QString());
  // A wait that never succeeds just lets signals in for 500 ms.
  WaitFor([] { return false; }, 500);  // let the signals in
  EXPECT_TRUE(events.empty()) << "a filesystem that is not mounted has not arrived";

  // Giving the filesystem a mount point is what makes it arrive.
  fake.SetMountPoint(QStringLiteral("sdb1"), stick);
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "+" + Root(stick));
  ASSERT_EQ(drives->Drives().size(), 1u);

  // A flood of signals that change nothing reports nothing more.
  for (int i = 0; i < 30; ++i) fake.SetMountPoint(QStringLiteral("sdb1"), stick);
  fake.SetMountPoint(QStringLiteral("sdb1"), QString());
  // Uses >= rather than == so that any extra event from the flood still shows in the full
  // comparison below.
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1], "-" + Root(stick));

  fake.SetMountPoint(QStringLiteral("sdb1"), stick);
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 3; }));
  // Removing the mounted block and then its drive is reported as a removal, just like an unmount.
  fake.Remove(block);  // pulled without unmounting
  fake.Remove(drive);
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 4; }));
  EXPECT_EQ(events, (std::vector<std::string>{"+" + Root(stick), "-" + Root(stick), "+" + Root(stick), "-" + Root(stick)}));
  EXPECT_TRUE(drives->Drives().empty());
}

// Drive usb holds sdb1 and sdb2; usb2 holds sdc1, which must be left alone.
TEST_F(Udisks2DrivesTest, EjectUnmountsEveryFilesystemOfTheDriveThenPowersItOff) {
  const QString one = Folder("one");
  const QString two = Folder("two");
  const QString other = Folder("other");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddDrive(QStringLiteral("usb2"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("A"), one);
  fake.AddFilesystem(QStringLiteral("sdb2"), QStringLiteral("usb"), QStringLiteral("B"), two);
  fake.AddFilesystem(QStringLiteral("sdc1"), QStringLiteral("usb2"), QStringLiteral("C"), other);
  auto drives = Adapter();
  // Drops the three arrivals of the first answer, so that only the eject's removals are counted.
  events.clear();

  // Ejecting by one mount point unmounts both filesystems of that drive, once each, then powers
  // the drive off. A non-optical drive gets no Eject call.
  EXPECT_EQ(EjectOnWorker(*drives, one), kEjectOk);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdb1"), QStringLiteral("Unmount")), 1);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdb2"), QStringLiteral("Unmount")), 1);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdc1"), QStringLiteral("Unmount")), 0);
  EXPECT_EQ(fake.Calls(drive, QStringLiteral("PowerOff")), 1);
  EXPECT_EQ(fake.Calls(drive, QStringLiteral("Eject")), 0);
  // Two removals, one per unmounted filesystem, and only the other drive's row remains.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  ASSERT_EQ(drives->Drives().size(), 1u);
  EXPECT_EQ(drives->Drives()[0].root, Root(other));
}

TEST_F(Udisks2DrivesTest, ABusyDriveGives100AfterTenAttemptsAndIsNotPoweredOff) {
  const QString stick = Folder("stick");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("S"), stick);
  // With -1, every unmount of sdb1 fails as busy, so all ten attempts of the default policy are
  // spent.
  fake.FailUnmount(QStringLiteral("sdb1"), kBusy, -1);
  auto drives = Adapter();

  // Ten busy answers end in kEjectBusy with no power-off, and the row stays.
  EXPECT_EQ(EjectOnWorker(*drives, stick), kEjectBusy);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdb1"), QStringLiteral("Unmount")), 10);
  EXPECT_EQ(fake.Calls(drive, QStringLiteral("PowerOff")), 0);
  EXPECT_EQ(drives->Drives().size(), 1u);
}

TEST_F(Udisks2DrivesTest, BusyForAWhileThenFreeIsEjected) {
  const QString stick = Folder("stick");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("S"), stick);
  // Three busy answers, then success: 3 + 1 = 4 unmount calls, within the ten attempts, followed
  // by one power-off.
  fake.FailUnmount(QStringLiteral("sdb1"), kBusy, 3);
  auto drives = Adapter();

  EXPECT_EQ(EjectOnWorker(*drives, stick), kEjectOk);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdb1"), QStringLiteral("Unmount")), 4);
  EXPECT_EQ(fake.Calls(drive, QStringLiteral("PowerOff")), 1);
}

// The dvd is removable on a sata bus with optical media. The ssd is neither removable nor on usb.
// The usb stick refuses unmounts with a not-authorized error.
TEST_F(Udisks2DrivesTest, EjectOutcomesByDriveAndRefusal) {
  const QString cd = Folder("cd");
  const QString data = Folder("data");
  const QString locked = Folder("locked");
  const QString dvd = fake.AddDrive(QStringLiteral("dvd"), true, QStringLiteral("sata"), {QStringLiteral("optical_cd")});
  fake.AddDrive(QStringLiteral("ssd"), false, QStringLiteral("sata"));
  fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sr0"), QStringLiteral("dvd"), QStringLiteral("CD"), cd);
  fake.AddFilesystem(QStringLiteral("sda1"), QStringLiteral("ssd"), QStringLiteral("DATA"), data);
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("L"), locked);
  fake.FailUnmount(QStringLiteral("sdb1"), QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"), -1);
  auto drives = Adapter();

  EXPECT_EQ(EjectOnWorker(*drives, cd), kEjectOk);
  EXPECT_EQ(fake.Calls(dvd, QStringLiteral("Eject")), 1) << "optical media are ejected, not powered off";
  EXPECT_EQ(fake.Calls(dvd, QStringLiteral("PowerOff")), 0);
  // A fixed drive is refused before any unmount is tried.
  EXPECT_EQ(EjectOnWorker(*drives, data), kEjectNotRemovable);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sda1"), QStringLiteral("Unmount")), 0);
  // A not-authorized refusal gives kEjectOpenFailed after a single call, without retries.
  EXPECT_EQ(EjectOnWorker(*drives, locked), kEjectOpenFailed);
  EXPECT_EQ(fake.Calls(kBlocks + QStringLiteral("sdb1"), QStringLiteral("Unmount")), 1) << "no retry without the right";
  // A root at which no filesystem is mounted also gives kEjectOpenFailed.
  EXPECT_EQ(EjectOnWorker(*drives, QStringLiteral("/nowhere")), kEjectOpenFailed);
}

TEST_F(Udisks2DrivesTest, AHungStickHoldsNeitherTheServicesSignalsNorTheList) {
  const QString hung = Folder("hung");
  // The ready test of the hung stick holds until the test lets it go (after a while, should the
  // thread that takes the signals wait for it).
  std::promise<void> release;
  // The shared future is copied into the ready test and into the safety thread, so both wait on
  // the same release.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> testing{false};
  std::atomic<bool> letGo{false};
  // The ready test blocks only for the hung folder and answers by access() for any other mount
  // point.
  auto drives = Adapter({10, std::chrono::milliseconds(20)}, [&testing, hung, released](const std::string& mountPoint) {
    if (QString::fromStdString(mountPoint).startsWith(hung)) {
      testing = true;
      released.wait();
    }
    return access(mountPoint.c_str(), R_OK | X_OK) == 0;
  });
  // If the test has not released within 10 s, this thread does. letGo.exchange makes set_value run
  // once, since a second call on a promise throws.
  std::thread safety([&, released] {
    if (released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout && !letGo.exchange(true)) {
      release.set_value();
    }
  });
  fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("H"), hung);
  // Waits until the ready test for the hung stick is under way.
  WaitFor([&] { return testing.load(); });
  // This thread goes on taking signals and answering for the list meanwhile.
  fake.SetMountPoint(QStringLiteral("sdb1"), hung);
  // The mount-point signal and a Drives() call must both be served while the ready test still
  // hangs, and the row is not in the list yet.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(drives->Drives().empty());
  // True only if the test thread, not the safety thread, is about to do the release.
  const bool heldMeanwhile = testing.load() && !letGo.load();
  if (!letGo.exchange(true)) release.set_value();
  // Joined before asserting, so no thread outlives the promise and the adapter.
  safety.join();
  EXPECT_TRUE(heldMeanwhile) << "the ready test of the hung stick was still under way";
  // Once released, the held stick arrives once and is listed.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "+" + Root(hung));
  ASSERT_EQ(drives->Drives().size(), 1u);
}
