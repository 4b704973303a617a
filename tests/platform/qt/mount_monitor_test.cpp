// The mount-table backend on this machine's own table: a real mount and unmount noticed through
// the kernel's monitor in the event loop, and ejection through the real unmount. The device is a
// loop device dressed up as a USB stick by a fixture sysfs. Needs the right to mount.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/qt/linux_system_drives.h"
#include "support/gui_fixture.h"
#include "support/sysfs_fixture.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::SysfsFixture;
using pellaro::test::TempDir;
using pellaro::test::WaitFor;

namespace {

// Starts the program and waits up to 60 s. A timeout, a crash or a nonzero exit code gives false.
// Only a success writes the trimmed standard output to out, which is how losetup --show hands back
// the device path.
bool RunTool(const QString& program, const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  return true;
}

class MountMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs the right to mount (root)";
    // Each tool is looked up on PATH, then in /usr/sbin and /sbin. A tool missing from all three
    // skips the test rather than failing it.
    for (const char* tool : {"mke2fs", "losetup", "mount", "umount"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
          QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
              .isEmpty()) {
        GTEST_SKIP() << "needs " << tool;
      }
    }
    // 4 << 20 bytes is a 4 MiB image of zeros. mke2fs gets -F so that it formats a plain file, and
    // -q so that it stays quiet.
    const QString image = QString::fromStdString(dir.Write("stick.img", std::string(4 << 20, '\0')));
    if (!RunTool(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"), image})) GTEST_SKIP() << "mke2fs failed";
    // --find takes the first free loop device and --show prints its path into device, which
    // TearDown later detaches.
    if (!RunTool(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device)) {
      GTEST_SKIP() << "no loop device to be had here";
    }
    struct stat st {};
    // stat has to succeed here, because the fixture below needs the major and minor numbers in
    // st_rdev.
    ASSERT_EQ(stat(device.toLocal8Bit().constData(), &st), 0);
    // The loop device's number leads to a USB disk in the fixture.
    sys.UsbDisk("2-1", "sdz", major(st.st_rdev), minor(st.st_rdev));
    mountPoint = dir.MakeDir("media/NEW STICK");
    options.sysfsRoot = sys.root();
    options.byLabel = dir / "by-label";
  }

  // Unmounts before detaching, and each step runs only if SetUp or the test got that far. Failures
  // are ignored.
  void TearDown() override {
    if (mounted) RunTool(QStringLiteral("umount"), {QString::fromStdString(mountPoint)});
    if (!device.isEmpty()) RunTool(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
  }

  bool Mount() {
    // The result is kept so that TearDown unmounts only what is still mounted. Tests that unmount
    // by other means reset it themselves.
    mounted = RunTool(QStringLiteral("mount"), {device, QString::fromStdString(mountPoint)});
    return mounted;
  }

  std::unique_ptr<SystemDrives> Drives() {
    // Without a bus the system backend stays on the mount table.
    auto drives = std::make_unique<SystemDrives>(QDBusConnection(QStringLiteral("none")), options,
                                                 EjectRetryPolicy{10, std::chrono::milliseconds(20)});
    // Each event is kept as + or - followed by the root, e.g. +<mountPoint>/, so that tests
    // compare plain strings.
    drives->SetListener([this](VolumeEvent e, const std::string& root) {
      events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
    });
    return drives;
  }

  TempDir dir;
  SysfsFixture sys{dir};
  QString device;
  std::string mountPoint;
  bool mounted = false;
  MountTableOptions options;
  std::vector<std::string> events;
};

}  // namespace

// The drives exist before the mount, so the arrival can only come from the monitor and not from a
// first listing. Roots carry a trailing slash.
TEST_F(MountMonitorTest, AMountAndAnUnmountAreNoticedWithoutAsking) {
  auto drives = Drives();
  const std::string root = mountPoint + "/";
  ASSERT_TRUE(Mount());
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0], "+" + root);
  ASSERT_TRUE(RunTool(QStringLiteral("umount"), {QString::fromStdString(mountPoint)}));
  // Cleared at once so that TearDown does not unmount a second time.
  mounted = false;
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], "-" + root);
}

TEST_F(MountMonitorTest, EjectUnmountsForRealAndABusyDriveStaysMounted) {
  // Mounted first, so the drive is already in the first listing.
  ASSERT_TRUE(Mount());
  auto drives = Drives();
  const std::string root = mountPoint + "/";
  ASSERT_EQ(drives->Drives().size(), 1u);
  EXPECT_EQ(drives->Drives()[0].kind, DriveKind::Removable);

  {
    // A file held open for writing keeps the filesystem busy. Eject gives kEjectBusy after its
    // retries, and the drive stays mounted and listed.
    const int open = ::open((mountPoint + "/in use.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(open, 0);
    EXPECT_EQ(drives->Eject(root), kEjectBusy);
    ::close(open);
  }
  EXPECT_EQ(drives->Drives().size(), 1u);
  // Once the file is closed, the same eject succeeds. The drive leaves the list at once, before
  // the removal event comes in.
  EXPECT_EQ(drives->Eject(root), kEjectOk);
  mounted = false;
  EXPECT_TRUE(drives->Drives().empty());
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events.back(), "-" + root);
}
