// The mount-table backend over fixture trees: which mounts are drives, their kinds and labels,
// events from rereading the table, and ejection with an unmount that can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/linux/mount_table_drives.h"
#include "support/sysfs_fixture.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::SysfsFixture;
using pellaro::test::TempDir;

namespace {

// The fixture builds a fake sysfs tree, a by-label folder and mount-point folders. Each test
// writes its own mountinfo over them.
class MountTableDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A SATA disk, sda, with its partition sda2 at 8:2. It is the fixed disk mounted at "/".
    const std::string sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    sys.Partition(sys.Block(sata + "/block/sda", 8, 0), "sda2", 8, 2);
    // The USB disk sdb on port 2-1 holds two partitions. sdc on port 2-2 holds one.
    const std::string sdb = sys.UsbDisk("2-1", "sdb", 8, 16);
    sys.Partition(sdb, "sdb1", 8, 17);
    sys.Partition(sdb, "sdb2", 8, 18);
    sys.Partition(sys.UsbDisk("2-2", "sdc", 8, 32), "sdc1", 8, 33);
    // An optical drive at 11:0 and a virtual loop device at 7:0.
    sys.Block("pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", 11, 0);
    sys.Block("virtual/block/loop0", 7, 0);
    namespace fs = std::filesystem;
    const std::string byLabel = dir.MakeDir("by-label");
    // Links point two folders up to the device's name. The escaped \x20 in the name must come back
    // as the label "MY STICK".
    fs::create_symlink("../../sdb1", byLabel + "/MY\\x20STICK");
    fs::create_symlink("../../sr0", byLabel + "/FILMS");
    fs::create_symlink("../../sda2", byLabel + "/system");

    // The mount points are created so they can be read. Only sdb1 and sr0 have folders named after
    // their labels.
    stick = dir.MakeDir("media/ann/MY STICK");
    second = dir.MakeDir("media/ann/sdb2");
    other = dir.MakeDir("media/ann/OTHER");
    cd = dir.MakeDir("media/ann/FILMS");
    share = dir.MakeDir("net/share");
    bound = dir.MakeDir("bound");
    again = dir.MakeDir("again");
    // Never created, so a drive mounted there cannot be read.
    unreadable = dir / "media/ann/not there";  // a mount point that cannot be read
  }

  // The mount point as mountinfo escapes it.
  static std::string Escaped(const std::string& path) {
    // Only spaces are escaped, to \040. For example "MY STICK" becomes "MY\040STICK".
    std::string out;
    for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  }

  // Each call rewrites the whole table, so a rescan sees only these lines.
  void WriteTable(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    dir.Write("mountinfo", text);
  }

  // Gives mount id, parent 1, major:minor, the root within the filesystem, the mount point,
  // options, "-", type, source and super options. For example Line(30, "8:17", "/", stick, "vfat",
  // "/dev/sdb1") gives "30 1 8:17 / <stick> rw,relatime - vfat /dev/sdb1 rw".
  std::string Line(int id, const char* devno, const char* fsRoot, const std::string& target, const char* type,
                   const char* source) {
    return std::to_string(id) + " 1 " + devno + " " + fsRoot + " " + Escaped(target) + " rw,relatime - " + type + " " +
           source + " rw";
  }

  // Six of these lines are drives: sda2, sdb1, sdb2, sdc1, sr0 and the nfs4 share. The rest are
  // pseudo filesystems, a loop device, a bind mount, a repeat mount, a malformed line and an
  // unknown device.
  std::vector<std::string> StandardTable() {
    return {
        Line(21, "8:2", "/", "/", "ext4", "/dev/sda2"),
        Line(22, "0:5", "/", "/proc", "proc", "proc"),
        Line(23, "0:20", "/", "/run", "tmpfs", "tmpfs"),
        Line(30, "8:17", "/", stick, "vfat", "/dev/sdb1"),
        Line(31, "8:17", "/photos", bound, "vfat", "/dev/sdb1"),  // a folder of the stick, bound elsewhere
        Line(32, "8:18", "/", second, "ext4", "/dev/sdb2"),
        Line(33, "8:33", "/", other, "exfat", "/dev/sdc1"),
        Line(34, "11:0", "/", cd, "iso9660", "/dev/sr0"),
        Line(35, "7:0", "/", dir / "snap", "squashfs", "/dev/loop0"),
        Line(36, "0:50", "/", share, "nfs4", "server:/export"),
        Line(37, "8:17", "/", again, "vfat", "/dev/sdb1"),  // the stick mounted a second time
        "this line is not a mount table line",
        Line(38, "0:51", "/", unreadable, "ext4", "/dev/sdq1"),  // no such device: not listed
    };
  }

  MountTableOptions Options() {
    MountTableOptions o;
    o.mountInfo = dir / "mountinfo";
    o.sysfsRoot = sys.root();
    o.byLabel = dir / "by-label";
    // Each unmount is recorded. It returns the errno set for that target, or 0 when none is set.
    o.unmount = [this](const std::string& target) {
      unmounted.push_back(target);
      auto it = unmountErrors.find(target);
      return it == unmountErrors.end() ? 0 : it->second;
    };
    o.powerOff = [this](const BlockDevice& d) { poweredOff.push_back(d.diskName); };
    // Ten attempts 1 ms apart. The EBUSY case below expects exactly ten unmounts.
    o.retry = {10, std::chrono::milliseconds(1)};
    return o;
  }

  // dir is declared before sys, which is built from it, since members are initialised in order of
  // declaration.
  TempDir dir;
  SysfsFixture sys{dir};
  std::string stick, second, other, cd, share, bound, again, unreadable;
  std::vector<std::string> unmounted;
  std::map<std::string, int> unmountErrors;
  std::vector<std::string> poweredOff;
};

// Drive roots end in a separator.
std::string R(const std::string& folder) { return folder + "/"; }

}  // namespace

TEST_F(MountTableDrivesTest, ListsDrivesAndSharesOnceEachWithKindAndLabel) {
  WriteTable(StandardTable());
  MountTableDrives table(Options());
  const std::vector<DriveInfo> drives = table.Drives();
  struct Want {
    std::string root, label;
    DriveKind kind;
  };
  std::vector<Want> want = {
      {"/", "system", DriveKind::Fixed},
      {R(cd), "FILMS", DriveKind::Optical},
      {R(stick), "MY STICK", DriveKind::Removable},
      {R(other), "", DriveKind::Removable},
      {R(second), "", DriveKind::Removable},
      {R(share), "", DriveKind::Network},
  };
  // Drives come back ordered by root, so want is sorted the same way before comparing one by one.
  std::sort(want.begin(), want.end(), [](const Want& a, const Want& b) { return a.root < b.root; });
  ASSERT_EQ(drives.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].root);
    EXPECT_EQ(drives[i].root, want[i].root);
    EXPECT_EQ(drives[i].label, want[i].label);
    EXPECT_EQ(drives[i].kind, want[i].kind);
    EXPECT_TRUE(drives[i].ready);
  }
}

TEST_F(MountTableDrivesTest, AMountPointThatCannotBeReadIsNotReady) {
  // A second partition of sdc at 8:34 that exists in sysfs, though its mount point does not.
  sys.Partition(dir / "sys/devices/pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host6/target6:0:0/6:0:0:0/block/sdc",
                "sdc2", 8, 34);
  WriteTable({Line(40, "8:34", "/", unreadable, "vfat", "/dev/sdc2")});
  MountTableDrives table(Options());
  ASSERT_EQ(table.Drives().size(), 1u);
  EXPECT_FALSE(table.Drives()[0].ready);
}

TEST_F(MountTableDrivesTest, RereadingTheTableReportsEachChangeOnce) {
  WriteTable(StandardTable());
  MountTableDrives table(Options());
  std::vector<std::string> events;
  table.SetListener([&](VolumeEvent e, const std::string& root) {
    events.push_back((e == VolumeEvent::Arrived ? "+" : "-") + root);
  });
  // An unchanged table must give no events, however often it is reread.
  for (int i = 0; i < 20; ++i) table.Rescan();  // a flood of notices about nothing
  EXPECT_TRUE(events.empty());

  std::vector<std::string> lines = StandardTable();
  // Index 6 of the standard table is the sdc1 mount at OTHER.
  lines.erase(lines.begin() + 6);  // the OTHER stick unmounted
  const std::string fresh = dir.MakeDir("media/ann/NEW");
  // sda2 mounted a second time is the drive already at "/", so no arrival is expected.
  lines.push_back(Line(50, "8:2", "/", fresh, "ext4", "/dev/sda2"));  // fixed disk, mounted again
  WriteTable(lines);
  table.Rescan();
  table.Rescan();
  EXPECT_EQ(events, (std::vector<std::string>{"-" + R(other)}))
      << "the second mount of a filesystem is the same drive, not a new one";

  dir.Write("mountinfo", "");  // everything gone, even the table
  table.Rescan();
  // The one earlier departure plus the five drives still listed, which are /, FILMS, MY STICK,
  // sdb2 and the share: 6 events.
  EXPECT_EQ(events.size(), 6u);
}

// Ejecting the sdb1 root reaches every mount of any partition of disk sdb, then powers sdb off
// once.
TEST_F(MountTableDrivesTest, EjectUnmountsEveryMountOfTheDriveThenDetachesIt) {
  WriteTable(StandardTable());
  MountTableDrives table(Options());
  EXPECT_EQ(table.Eject(R(stick)), kEjectOk);
  // Every mount of sdb1 and sdb2, the longest paths first so nested mounts go before their parents.
  std::vector<std::string> expected = {stick, bound, second, again};
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    // Longer paths first, and paths of equal length in name order.
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  EXPECT_EQ(unmounted, expected);
  EXPECT_EQ(poweredOff, std::vector<std::string>{"sdb"});
}

TEST_F(MountTableDrivesTest, EjectOutcomes) {
  struct Case {
    const char* what;
    std::string root;
    int error;  // errno of every unmount of the stick
    int code;
    size_t attempts;
    bool poweredOff;
  };
  // Busy retries until the ten attempts are spent. EPERM, EINVAL and EIO stop after one. EINVAL
  // counts as already unmounted, so power-off follows. Fixed, network and unknown roots unmount
  // nothing.
  const std::vector<Case> cases = {
      {"busy every time", R(other), EBUSY, kEjectBusy, 10, false},
      {"not allowed (not root)", R(other), EPERM, kEjectOpenFailed, 1, false},
      {"no longer mounted", R(other), EINVAL, kEjectOk, 1, true},
      {"other failure", R(other), EIO, kEjectBusy, 1, false},
      {"fixed disk", "/", 0, kEjectNotRemovable, 0, false},
      {"network share", R(share), 0, kEjectNotRemovable, 0, false},
      {"optical", R(cd), 0, kEjectOk, 1, true},
      {"not a drive", "/nowhere/", 0, kEjectOpenFailed, 0, false},
      {"root given without its separator", other, 0, kEjectOk, 1, true},
  };
  WriteTable(StandardTable());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unmounted.clear();
    poweredOff.clear();
    // Only OTHER's unmount fails; every other target returns 0.
    unmountErrors = {{other, c.error}};
    // A new table for each case, so one case's state cannot reach the next.
    MountTableDrives table(Options());
    EXPECT_EQ(table.Eject(c.root), c.code);
    EXPECT_EQ(unmounted.size(), c.attempts);
    EXPECT_EQ(poweredOff.size(), c.poweredOff ? 1u : 0u);
  }
}

TEST(MountTableDrivesOwnTableTest, ReadsThisProcesssTableWithoutTrouble) {
  // The real table: whatever it holds, listing must work and give well-formed roots.
  MountTableDrives table;
  // Whatever the machine mounts, each root must begin and end with '/'.
  for (const DriveInfo& d : table.Drives()) {
    ASSERT_FALSE(d.root.empty());
    EXPECT_EQ(d.root.front(), '/');
    EXPECT_EQ(d.root.back(), '/');
  }
}

TEST(DriveBackendTest, FolderDrivesWhenTheVariableNamesAFolder) {
  TempDir dir;
  dir.MakeDir("drives/STICK");
  // The variable is unset before Drives is called, so it is read when the backend opens.
  setenv(kFolderDrivesEnv, (dir / "drives").c_str(), 1);
  const DriveBackend backend = OpenDriveBackend(false, DriveUse::OneCommand);
  unsetenv(kFolderDrivesEnv);
  EXPECT_EQ(backend.folder, dir / "drives");
  ASSERT_EQ(backend.provider->Drives().size(), 1u);
  // Each subfolder of the named folder is a drive, with a trailing separator on its root.
  EXPECT_EQ(backend.provider->Drives()[0].root, dir / "drives/STICK/");
}

TEST_F(MountTableDrivesTest, IdentityFromSysfsTheTableAndTheFreeSpaceProbe) {
  sys.Attribute("pci0000:00/0000:00:14.0/usb2/2-1", "serial", "4C530001230512116584");
  // 30,720,000 sectors of 512 bytes give a capacity of 15,728,640,000 bytes.
  sys.Attribute("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "size", "30720000");
  WriteTable(StandardTable());
  MountTableOptions options = Options();
  std::vector<std::string> asked;
  // Only the stick's mount point reports free space. Every other drive gets no value.
  options.freeBytes = [&](const std::string& mountPoint) -> std::optional<std::uint64_t> {
    asked.push_back(mountPoint);
    if (mountPoint == stick) return 123456;
    return std::nullopt;
  };
  MountTableDrives table(options);
  // The constructor has already probed once, so clearing leaves only the probes made by Drives.
  asked.clear();  // the constructor looked once already
  const std::vector<DriveInfo> drives = table.Drives();
  auto find = [&](const std::string& root) {
    const auto it = std::find_if(drives.begin(), drives.end(), [&](const DriveInfo& d) { return d.root == root; });
    EXPECT_NE(it, drives.end()) << root;
    // A missing root fails the expectation and returns an empty DriveInfo, so the checks that
    // follow fail rather than reading past the end.
    return it == drives.end() ? DriveInfo{} : *it;
  };
  const DriveInfo s = find(R(stick));
  EXPECT_EQ(s.portPath, "2-1");
  EXPECT_EQ(s.serial, "4C530001230512116584");
  EXPECT_EQ(s.capacity, 30720000ull * 512);
  EXPECT_EQ(s.fileSystem, "vfat");
  EXPECT_EQ(s.freeBytes, 123456u);
  const DriveInfo o = find(R(other));  // the other stick has no serial and no size file
  EXPECT_EQ(o.portPath, "2-2");
  EXPECT_EQ(o.serial, "");
  EXPECT_EQ(o.capacity, std::nullopt);
  EXPECT_EQ(o.fileSystem, "exfat");
  EXPECT_EQ(o.freeBytes, std::nullopt);
  const DriveInfo system = find("/");
  EXPECT_EQ(system.portPath, "");
  EXPECT_EQ(system.fileSystem, "ext4");
  const DriveInfo net = find(R(share));
  EXPECT_EQ(net.fileSystem, "nfs4");
  EXPECT_EQ(net.portPath, "");
  // The stick is probed once, and the share never.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), share), 0) << "a share is never asked: a dead server would hang";
  EXPECT_EQ(std::count(asked.begin(), asked.end(), stick), 1);
}
