// The commands on the system's drives through udisks2: a fake service on a private system bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/fake_udisks2.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace pellaro::test;

TEST(CommandLineOnUdisks2, ListsCopiesAndEjectsAUsbStick) {
  // Without the tools the test is skipped rather than failed, naming what is missing.
  const QString missing = FakeUdisks2::MissingTools();
  if (!missing.isEmpty()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock: " << missing.toStdString();
  FakeUdisks2 fake;
  QString error;
  ASSERT_TRUE(fake.Start(error)) << error.toStdString();
  TempDir dir;
  const std::string stick = dir.MakeDir("media/HANDOUT");
  dir.Write("notes.txt", "notes\n");
  const QString drive = fake.AddDrive(QStringLiteral("usb"), true, QStringLiteral("usb"));
  const QString filesystem = fake.AddFilesystem(QStringLiteral("sdb1"), QStringLiteral("usb"), QStringLiteral("HANDOUT"),
                                                QString::fromStdString(stick));
  // Points the program's system bus at the fake; the empty values remove PELLARO_FOLDER_DRIVES and
  // DISPLAY from the child's environment.
  const std::map<std::string, std::string> env = {{"DBUS_SYSTEM_BUS_ADDRESS", fake.address().toStdString()},
                                                  {"PELLARO_FOLDER_DRIVES", ""}, {"DISPLAY", ""}};
  // Runs the built program in the scratch folder, so "notes.txt" below is found relative to it.
  auto run = [&](const std::vector<std::string>& args) { return RunProgram(PELLARO_BINARY, args, dir.path(), env); };

  // The serial and size set here come back in the drives listing, as the file system type set
  // below does.
  fake.SetProperties(drive, QStringLiteral("org.freedesktop.UDisks2.Drive"),
                     {{QStringLiteral("Serial"), QStringLiteral("4C530001230512116584")},
                      {QStringLiteral("Size"), QVariant::fromValue<qulonglong>(15728640000ull)}});
  fake.SetProperties(filesystem, QStringLiteral("org.freedesktop.UDisks2.Block"), {{QStringLiteral("IdType"), QStringLiteral("vfat")}});

  const ProgramResult drives = run({"drives"});
  EXPECT_EQ(drives.status, 0) << drives.err;
  // No port: the fake's block has no device number to look up. Free space is the real folder's.
  EXPECT_TRUE(std::regex_match(drives.out, std::regex(std::regex_replace(stick, std::regex("[.]"), "\\.") +
                                                      "/\tHANDOUT\tremovable\tticked\t\t4C530001230512116584\t"
                                                      "15728640000\tvfat\t[0-9]+\n")))
      << drives.out;

  const ProgramResult copy = run({"copy", "--all-removable", "notes.txt"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(ReadFile(stick + "/notes.txt"), "notes\n");

  const ProgramResult eject = run({"eject"});
  EXPECT_EQ(eject.status, 0) << eject.err;
  EXPECT_EQ(eject.out, "Drive HANDOUT can safely be removed.\n");
  // Ejecting unmounts the file system once and powers off its drive once.
  EXPECT_EQ(fake.Calls(filesystem, QStringLiteral("Unmount")), 1);
  EXPECT_EQ(fake.Calls(drive, QStringLiteral("PowerOff")), 1);
}
