// The commands end to end: the built program run on folder drives, as a script would run it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "support/run_program.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro::test;

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    drives = dir.MakeDir("drives");
    dir.Write("drives/A/.label", "STICK A\n");
    dir.MakeDir("drives/B");
    dir.Write("src/notes.txt", "notes\n");
    dir.Write("src/photos/a.jpg", std::string(5000, 'a'));
    dir.Write("src/photos/sub/b.jpg", "b");
    dir.Write("src/deep/x/y/z.txt", "zzz");
  }

  // The program's environment: the test's folder drives, no display, a home of its own.
  std::map<std::string, std::string> Environment() const {
    return {{"PELLARO_FOLDER_DRIVES", drives}, {"HOME", dir / "home"}, {"XDG_CACHE_HOME", ""},
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  }
  // Runs the program in the test's folder.
  ProgramResult Run(const std::vector<std::string>& args) { return RunProgram(PELLARO_BINARY, args, dir.path(), Environment()); }

  std::string Drive(const std::string& name) const { return drives + "/" + name + "/"; }

  // The files and folders on a drive, relative to its root, without the drive's own markers.
  std::vector<std::string> Contents(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(Drive(name))) {
      const std::string rel = fs::relative(e.path(), Drive(name)).string();
      if (rel[0] != '.') found.push_back(rel + (e.is_directory() ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir;
  std::string drives;
};

using Files = std::vector<std::string>;

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {  // a minute, for a loaded machine
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// A drive folder that refuses writes. Permission bits do not stop root, so as root the drive is a
// link to a small read-only tmpfs; any other user gets a folder without write permission.
class RefusingDrive {
 public:
  RefusingDrive(const std::string& driveFolder, std::string& whyNot) : mount_(64 * 1024) {
    if (geteuid() != 0) {
      fs::create_directories(driveFolder);
      if (chmod(driveFolder.c_str(), 0555) != 0) whyNot = "cannot take the write permission away";
      return;
    }
    if (!mount_.ok() || !mount_.MakeReadOnly()) {
      whyNot = "running as root without the right to mount a read-only tmpfs";
      return;
    }
    fs::create_directory_symlink(mount_.root(), driveFolder);
  }

 private:
  ScratchMount mount_;
};

}  // namespace

TEST_F(CommandLine, CopiesFilesAndFolderRowsOntoEveryDriveWithAReport) {
  // Drive A tells where it is plugged in and what it is; B tells nothing.
  dir.Write("drives/A/.port", "Port_#0003.Hub_#0002\n");
  dir.Write("drives/A/.serial", "4C530001230512116584\n");
  dir.Write("drives/A/.capacity", "15728640000\n");
  dir.Write("drives/A/.filesystem", "FAT32\n");
  const ProgramResult r =
      Run({"copy", "--no-verify", "--all-removable", "--report", "run.csv", "src/notes.txt", "src/photos/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // At depth 0 a folder row puts the folder's contents at the drive's root.
  const Files expected = {"a.jpg", "notes.txt", "sub/", "sub/b.jpg"};
  EXPECT_EQ(Contents("A"), expected);
  EXPECT_EQ(Contents("B"), expected);
  EXPECT_EQ(ReadFile(Drive("B") + "a.jpg"), std::string(5000, 'a'));
  const auto out = LinesOf(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "Done: 2 drives got every entry.");
  EXPECT_NE(r.out.find(Drive("A") + " (STICK A): done, 5.01 kB in "), std::string::npos) << r.out;

  const auto rows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(rows.size(), 3u) << ReadFile(dir / "run.csv");
  EXPECT_EQ(rows[0], "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system");
  // 4 entries: notes.txt, a.jpg, the folder sub and b.jpg; 6 + 5000 + 1 bytes.
  EXPECT_TRUE(std::regex_match(rows[1], std::regex(std::regex_replace(Drive("A"), std::regex("[.]"), "\\.") +
                                                   ",STICK A,4,5007,0,0,[0-9]+\\.[0-9]{3},ok,"
                                                   "Hub 2 \xC2\xB7 Port 3,4C530001230512116584,15728640000,FAT32")))
      << rows[1];
  EXPECT_EQ(rows[2].substr(0, Drive("B").size() + 10), Drive("B") + ",B,4,5007,");
  EXPECT_EQ(rows[2].substr(rows[2].size() - 7), ",ok,,,,") << "no fact is made up for B";
}

// A pipe given as a source is never opened (that would wait for a writer forever): the plan
// says it will not be copied, and the other sources keep their lines.
TEST_F(CommandLine, PlanSaysAPipeWillNotBeCopied) {
  ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0644), 0);
  const ProgramResult plan = Run({"plan", "--to", "drives/A", "src/pipe", "src/notes.txt"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(LinesOf(plan.out), (Files{dir / "src/pipe will not be copied: not a regular file",
                                      dir / "src/notes.txt will be copied to " + Drive("A") + "notes.txt"}));
}

TEST_F(CommandLine, KeepsParentFoldersToTheDepthAsked) {
  const std::string src = dir / "src/";
  const ProgramResult plan0 = Run({"plan", "--to", "drives/A", "src/deep/x/y/z.txt", "src/photos/"});
  EXPECT_EQ(plan0.status, 0) << plan0.err;
  EXPECT_EQ(LinesOf(plan0.out), (Files{src + "deep/x/y/z.txt will be copied to " + Drive("A") + "z.txt",
                                       src + "photos/ will be copied to " + Drive("A")}));
  const ProgramResult plan2 =
      Run({"plan", "--depth", "2", "--to", "drives/A", "--to", "drives/B", "src/deep/x/y/z.txt", "src/photos/"});
  EXPECT_EQ(plan2.status, 0) << plan2.err;
  EXPECT_EQ(LinesOf(plan2.out), (Files{src + "deep/x/y/z.txt will be copied to " + Drive("A") + "x/y/z.txt",
                                       src + "deep/x/y/z.txt will be copied to " + Drive("B") + "x/y/z.txt",
                                       src + "photos/ will be copied to " + Drive("A") + "src/photos/",
                                       src + "photos/ will be copied to " + Drive("B") + "src/photos/"}));

  // The copy puts everything where the plan said.
  const ProgramResult copy = Run({"copy", "--depth", "2", "--to", "drives/A", "src/deep/x/y/z.txt", "src/photos/"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(Contents("A"), (Files{"src/", "src/photos/", "src/photos/a.jpg", "src/photos/sub/", "src/photos/sub/b.jpg",
                                  "x/", "x/y/", "x/y/z.txt"}));
  EXPECT_EQ(Contents("B"), Files{});
}

TEST_F(CommandLine, NamesADriveThatRefusesWritesAsFailed) {
  std::string whyNot;
  RefusingDrive refusing(drives + "/RO", whyNot);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;

  const ProgramResult r = Run({"copy", "--all-removable", "--report", "run.csv", "src/notes.txt", "src/photos/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LinesOf(r.err), Files{"pellaro: " + Drive("RO") +
                                  ": The drive cannot be written to (it may be write-protected, full or no longer "
                                  "there)."});
  EXPECT_EQ(LinesOf(r.out).back(), "Done, but 1 of 3 drives did not get every entry.");
  // The other drives still got everything.
  EXPECT_EQ(Contents("A").size(), 4u);
  EXPECT_EQ(Contents("B").size(), 4u);
  const auto rows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].substr(0, Drive("RO").size() + 14), Drive("RO") + ",RO,0,0,1,0,0.");
  EXPECT_EQ(rows[3].substr(rows[3].size() - 11), ",failed,,,,");
}

TEST_F(CommandLine, StopsBetweenFilesOnCtrlCAndOnAClosedTerminalOrATermination) {
 for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
  SCOPED_TRACE(strsignal(signal));
  fs::remove(dir / "run.csv");
  fs::remove(Drive("A") + "held");  // from the signal before
  // The first source's copy waits until the test lets it go.
  const std::string held = dir.Write("src/held", "held");
  fs::remove(held + ".release");
  auto env = Environment();
  env["PELLARO_TEST_HOLD_SOURCE"] = held;
  RunningProgram program(PELLARO_BINARY,
                         {"copy", "--batch", "1", "--report", "run.csv", "--to", "drives/A", "--to", "drives/B",
                          "src/held", "src/notes.txt"},
                         dir.path(), env);
  ASSERT_TRUE(WaitUntil([&] { return program.OutputSoFar().find("(STICK A): copying") != std::string::npos; }))
      << program.OutputSoFar() << program.ErrorsSoFar();
  program.Signal(signal);
  ASSERT_TRUE(WaitUntil([&] { return program.ErrorsSoFar().find("stopping after the files") != std::string::npos; }))
      << program.ErrorsSoFar();
  // The file in hand ends and gets there; nothing after it starts.
  dir.Write("src/held.release", "");
  const ProgramResult r = program.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Contents("A"), Files{"held"});
  EXPECT_EQ(ReadFile(Drive("A") + "held"), "held");
  EXPECT_EQ(Contents("B"), Files{});
  EXPECT_EQ(LinesOf(r.err), (Files{"pellaro: stopping after the files being written",
                                   "pellaro: " + Drive("A") + ": stopped before every entry was copied",
                                   "pellaro: " + Drive("B") + ": stopped before every entry was copied"}));
  const auto rows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(rows[1].size() - 12), ",stopped,,,,");
  EXPECT_EQ(rows[2].substr(rows[2].size() - 12), ",stopped,,,,");
 }
}

// Copying onto drives that already hold the files leaves them as they are and says so; asked
// to copy everything, it does.
TEST_F(CommandLine, TopsUpDrivesThatAlreadyHoldTheFiles) {
  const ProgramResult first = Run({"copy", "--no-verify", "--to", "drives/A", "src/notes.txt", "src/photos/"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Marked on the drive with its time kept, so a copy made again would show.
  const fs::path onDrive = Drive("A") + "notes.txt";
  const auto time = fs::last_write_time(onDrive);
  { std::ofstream(onDrive, std::ios::binary | std::ios::trunc) << "NOTES\n"; }
  fs::last_write_time(onDrive, time);

  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    const ProgramResult top = Run({"copy", verify ? "--verify" : "--no-verify", "--report", "run.csv", "--to",
                                   "drives/A", "src/notes.txt", "src/photos/"});
    EXPECT_EQ(ReadFile(Drive("A") + "notes.txt"), "NOTES\n");
    const auto rows = LinesOf(ReadFile(dir / "run.csv"));
    ASSERT_EQ(rows.size(), 2u);
    if (!verify) {
      EXPECT_EQ(top.status, 0) << top.err;
      // Only the folder sub counts as an entry; the three files are unchanged.
      EXPECT_NE(top.out.find(Drive("A") + " (STICK A): done, 0 B in "), std::string::npos) << top.out;
      EXPECT_NE(top.out.find(", 3 unchanged\n"), std::string::npos) << top.out;
      EXPECT_EQ(rows[1].substr(0, Drive("A").size() + 17), Drive("A") + ",STICK A,1,0,0,3,");
    } else {
      // Read back all the same, the altered file is found out.
      EXPECT_EQ(top.status, 1);
      EXPECT_EQ(LinesOf(top.err), Files{"pellaro: " + Drive("A") + ": verify failed: " + Drive("A") + "notes.txt differs"});
      EXPECT_EQ(rows[1].substr(rows[1].size() - 11), ",failed,,,,");
    }
  }

  const ProgramResult all = Run({"copy", "--no-verify", "--copy-all", "--to", "drives/A", "src/notes.txt"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(ReadFile(Drive("A") + "notes.txt"), "notes\n");
  EXPECT_EQ(all.out.find("unchanged"), std::string::npos) << all.out;

  const ProgramResult both = Run({"copy", "--skip-unchanged", "--copy-all", "--to", "drives/A", "src/notes.txt"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "pellaro copy: --skip-unchanged and --copy-all cannot both be given\n");
}

// A second Ctrl+C ends the file in hand at once: the drive keeps nothing of it.
TEST_F(CommandLine, ASecondCtrlCEndsTheFileBeingWritten) {
  const std::string held = dir.Write("src/held", "held");
  auto env = Environment();
  env["PELLARO_TEST_HOLD_SOURCE"] = held;
  RunningProgram program(PELLARO_BINARY, {"copy", "--to", "drives/A", "src/held", "src/notes.txt"}, dir.path(), env);
  ASSERT_TRUE(WaitUntil([&] { return program.OutputSoFar().find("(STICK A): copying") != std::string::npos; }))
      << program.OutputSoFar() << program.ErrorsSoFar();
  program.Signal(SIGINT);
  ASSERT_TRUE(WaitUntil([&] { return program.ErrorsSoFar().find("stopping after the files") != std::string::npos; }));
  program.Signal(SIGINT);
  ASSERT_TRUE(WaitUntil([&] { return program.OutputSoFar().find("Done, but 1 of 1 drive") != std::string::npos; }))
      << program.OutputSoFar() << program.ErrorsSoFar();
  const ProgramResult r = program.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Contents("A"), Files{});
}

// A pipe given as a source is never opened: the copy names it and goes on, and never waits.
TEST_F(CommandLine, CopyNamesAPipeSourceAndGoesOn) {
  ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0644), 0);
  RunningProgram program(PELLARO_BINARY, {"copy", "--to", "drives/A", "src/pipe", "src/notes.txt"}, dir.path(),
                         Environment());
  ASSERT_TRUE(WaitUntil([&] { return program.OutputSoFar().find("Done, but 1 of 1 drive") != std::string::npos; }))
      << program.OutputSoFar() << program.ErrorsSoFar();
  const ProgramResult r = program.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Contents("A"), Files{"notes.txt"});
  EXPECT_EQ(LinesOf(r.err), Files{"pellaro: " + Drive("A") + ": " + (dir / "src/pipe") +
                                  " was not copied: not a regular file"});
}

TEST_F(CommandLine, ListsTheDrivesAsTheDestinationListWould) {
  dir.Write("drives/not-a-drive.txt", "x");
  // A names its port, serial, size, file system and free space; B nothing.
  dir.Write("drives/A/.port", "1-2.3\n");
  dir.Write("drives/A/.serial", "4C53\n");
  dir.Write("drives/A/.capacity", "16008609792\n");
  dir.Write("drives/A/.filesystem", "vfat\n");
  dir.Write("drives/A/.free", "1000\n");
  const ProgramResult plain = Run({"drives"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(LinesOf(plain.out),
            (Files{Drive("A") + "\tSTICK A\tremovable\tticked\tHub 1-2 \xC2\xB7 Port 3\t4C53\t16008609792\tvfat\t1000",
                   Drive("B") + "\tB\tremovable\tticked\t\t\t\t\t"}));
  const ProgramResult json = Run({"drives", "--all", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "[{\"root\": \"" + Drive("A") +
                          "\", \"label\": \"STICK A\", \"kind\": \"removable\", \"ticked\": true, "
                          "\"port\": \"Hub 1-2 \xC2\xB7 Port 3\", \"portPath\": \"1-2.3\", \"serial\": \"4C53\", "
                          "\"capacity\": 16008609792, \"fileSystem\": \"vfat\", \"free\": 1000},\n"
                          " {\"root\": \"" + Drive("B") +
                          "\", \"label\": \"B\", \"kind\": \"removable\", \"ticked\": true, \"port\": null, "
                          "\"portPath\": null, \"serial\": null, \"capacity\": null, \"fileSystem\": null, "
                          "\"free\": null}]\n");
}

TEST_F(CommandLine, EjectsTheDrivesAndNamesOneStillInUse) {
  dir.Write("drives/B/.busy", "");
  const ProgramResult r = Run({"eject"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Drive STICK A can safely be removed.\n");
  EXPECT_EQ(r.err, "pellaro: " + Drive("B") + " could not be ejected: it is still in use (a file or folder on it is open)\n");
  // The ejected drive is gone from the list; the busy one stays.
  EXPECT_EQ(LinesOf(Run({"drives"}).out), Files{Drive("B") + "\tB\tremovable\tticked\t\t\t\t\t"});

  fs::remove(Drive("B") + ".busy");
  const ProgramResult named = Run({"eject", "drives/B", "drives/nothing-here"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.out, "Drive B can safely be removed.\n");
  EXPECT_EQ(named.err, "pellaro: drives/nothing-here is not a ready removable drive\n");
  EXPECT_EQ(Run({"drives"}).out, "");
}

TEST_F(CommandLine, RefusesWrongUsageWithOneLineAndCopiesNothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"copy", "--bogus", "--to", "drives/A", "src/notes.txt"},
       "pellaro copy: unknown option --bogus (see pellaro copy --help)"},
      {{"copy", "--to", "drives/A", "src/missing.txt"}, "pellaro copy: no such file or folder: src/missing.txt"},
      {{"copy", "--to", "src/notes.txt", "src/photos/"}, "pellaro copy: --to src/notes.txt is not a folder"},
      {{"copy", "--to", "drives/A", "--depth", "two", "src/notes.txt"},
       "pellaro copy: --depth must be a whole number of 0 or more, not \"two\""},
      {{"plan", "--to", "drives/A", "--depth", "-1", "src/notes.txt"},
       "pellaro plan: --depth must be a whole number of 0 or more, not \"-1\""},
      {{"copy", "--to", "drives/A", "--batch", "0", "src/notes.txt"},
       "pellaro copy: --batch must be a whole number from 1 to 255, not \"0\""},
      {{"copy", "--to", "drives/A", "--report", "no-folder/run.csv", "src/notes.txt"},
       "pellaro copy: the report file no-folder/run.csv cannot be written: No such file or directory"},
      {{"copy", "--to", "drives/A", "src/photos"},
       "pellaro copy: src/photos is a folder; write it as src/photos/ to copy it whole"},
      {{"copy", "--to", "drives/A", "--all-removable", "src/notes.txt"},
       "pellaro copy: give either --to ROOT or --all-removable, not both"},
      {{"copy", "--to", "drives/A"}, "pellaro copy: no SOURCE given (see pellaro copy --help)"},
      {{"copy", "src/notes.txt"}, "pellaro copy: no drive given: name one with --to ROOT (see pellaro copy --help)"},
      {{"drives", "extra"}, "pellaro drives: takes no SOURCE or ROOT, but got extra"},
      {{"frobnicate"}, "pellaro: unknown command \"frobnicate\" (see pellaro --help)"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    EXPECT_EQ(r.out, "") << c.message;
  }
  // A source folder that holds the drives would be copied into itself; no empty report is left.
  const ProgramResult self = Run({"copy", "--report", "run.csv", "--to", "drives/A", "./"});
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(LinesOf(self.err).size(), 1u);
  EXPECT_NE(self.err.find("is, or contains, the destination drive " + Drive("A")), std::string::npos) << self.err;
  EXPECT_EQ(Contents("A"), Files{});
  EXPECT_FALSE(fs::exists(dir / "run.csv"));
}

TEST_F(CommandLine, AnswersHelpAndVersion) {
  for (const std::string command : {"drives", "plan", "copy", "eject"}) {
    const ProgramResult r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: pellaro " + command + " ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.out.rfind("Usage: pellaro [--demo] ", 0), 0u);
#ifdef PELLARO_HAS_WINDOWS
  EXPECT_NE(help.out.find("Without a command the\nwindows start"), std::string::npos) << help.out;
#else
  EXPECT_NE(help.out.find("This build has no\nwindows"), std::string::npos) << help.out;
#endif
  EXPECT_EQ(Run({"--version"}).out, std::string("pellaro ") + PELLARO_VERSION + "\n");
}

TEST_F(CommandLine, ReadsEveryFileBackFromTheDrivesByDefault) {
  const ProgramResult r = Run({"copy", "--all-removable", "--report", "run.csv", "src/notes.txt", "src/photos/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(Drive("A") + " (STICK A): Verified, 5.01 kB in "), std::string::npos) << r.out;
  EXPECT_EQ(LinesOf(r.out).back(), "Done: 2 drives got every entry.");
  const auto rows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(rows[1].size() - 13), ",Verified,,,,");
  // The report reached its name through a temporary that is gone now.
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_FALSE(e.path().filename().string().ends_with(".part"));

  const ProgramResult both = Run({"copy", "--verify", "--no-verify", "--to", "drives/A", "src/notes.txt"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "pellaro copy: --verify and --no-verify cannot both be given\n");
}

TEST_F(CommandLine, RefusesAReportThatWouldBeWrittenOverAnInputOrOntoADrive) {
  const struct {
    const char* report;
    std::string message;
  } cases[] = {
      {"src/notes.txt", "src/notes.txt is one of the sources"},
      {"src/photos/run.csv", "src/photos/run.csv lies inside the source folder " + dir / "src/photos/"},
      {"drives/A/run.csv", "lies on the destination drive " + Drive("A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const ProgramResult r = Run({"copy", "--report", c.report, "--to", "drives/A", "src/notes.txt", "src/photos/"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LinesOf(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("pellaro copy: the report file ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "src/notes.txt"), "notes\n");  // the source is whole
    EXPECT_EQ(Contents("A"), Files{});
    EXPECT_FALSE(fs::exists(dir / "src/photos/run.csv"));
  }
}

TEST_F(CommandLine, OneDriveFolderNamedTwiceIsOneDrive) {
  fs::create_directory_symlink(Drive("A"), dir / "again");
  const ProgramResult r = Run({"copy", "--to", "drives/A", "--to", "again/", "--to", "drives/B", "src/notes.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LinesOf(r.out).back(), "Done: 2 drives got every entry.");
  EXPECT_EQ(Contents("A"), Files{"notes.txt"});
  EXPECT_EQ(Contents("B"), Files{"notes.txt"});
}

TEST_F(CommandLine, PlanNamesADriveThatCannotTakeTheFiles) {
  ScratchMount small(64 * 1024);
  if (!small.ok()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  dir.Write("src/big.bin", std::string(200 * 1000, 'x'));
  const ProgramResult plan = Run({"plan", "--to", small.root(), "--to", "drives/A", "src/big.bin"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  const auto lines = LinesOf(plan.out);
  ASSERT_EQ(lines.size(), 3u) << plan.out;
  EXPECT_EQ(lines[2], small.root() + " will not be written: needs 200.0 kB, has 65.5 kB free");

  // The copy refuses that drive before writing anything to it, and fills the other.
  const ProgramResult copy = Run({"copy", "--to", small.root(), "--to", "drives/A", "src/big.bin"});
  EXPECT_EQ(copy.status, 1);
  EXPECT_NE(copy.err.find("pellaro: " + small.root() + ": needs 200.0 kB, has 65.5 kB free"), std::string::npos) << copy.err;
  EXPECT_TRUE(fs::is_empty(small.root()));
  EXPECT_EQ(Contents("A"), Files{"big.bin"});
}

// A run fails on one drive (a folder stands where a file must go); once it is fixed, the retry
// reads the run's own report and writes that drive alone. Drive A is probed by emptying it: a
// retry that wrote it would fill it again.
TEST_F(CommandLine, RetriesTheDrivesAReportMarksFailed) {
  dir.Write("drives/B/.serial", "4C530002\n");
  dir.Write("drives/B/notes.txt/mine.txt", "in the way");
  const ProgramResult first = Run({"copy", "--all-removable", "--report", "run.csv", "src/notes.txt", "src/photos/"});
  ASSERT_EQ(first.status, 1) << first.err;
  ASSERT_EQ(Contents("A").size(), 4u);
  const auto firstRows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(firstRows.size(), 3u);
  ASSERT_EQ(firstRows[2].rfind(Drive("B") + ",B,", 0), 0u) << firstRows[2];
  EXPECT_NE(firstRows[2].find(",failed,,4C530002,"), std::string::npos) << firstRows[2];

  fs::remove_all(Drive("B") + "notes.txt");
  for (const auto& e : fs::directory_iterator(Drive("A"))) {
    if (e.path().filename().string()[0] != '.') fs::remove_all(e.path());
  }
  // The same report may be the new one: it is read before anything is written.
  const ProgramResult retry =
      Run({"copy", "--retry-failed", "run.csv", "--report", "run.csv", "src/notes.txt", "src/photos/"});
  EXPECT_EQ(retry.status, 0) << retry.err;
  EXPECT_EQ(retry.err, "");
  EXPECT_EQ(LinesOf(retry.out).back(), "Done: 1 drive got every entry.");
  EXPECT_EQ(Contents("B"), (Files{"a.jpg", "notes.txt", "sub/", "sub/b.jpg"}));
  EXPECT_EQ(Contents("A"), Files{}) << "a drive the report marks ok is left alone";
  const auto rows = LinesOf(ReadFile(dir / "run.csv"));
  ASSERT_EQ(rows.size(), 2u) << ReadFile(dir / "run.csv");
  // notes.txt (6 bytes) and the folder sub arrive now; the photos got there the first time and
  // are left as they are.
  EXPECT_EQ(rows[1].rfind(Drive("B") + ",B,2,6,0,2,", 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find(",Verified,,4C530002,"), std::string::npos) << rows[1];

  // That report names no failed drive any more.
  const ProgramResult again = Run({"copy", "--retry-failed", "run.csv", "src/notes.txt"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "pellaro copy: run.csv names no failed drive: there is nothing to retry\n");
}

// Every report the retry cannot use is refused with one line, and nothing is copied.
TEST_F(CommandLine, RefusesAReportItCannotRetry) {
  dir.Write("drives/B/.serial", "4C530002\n");
  const std::string header =
      "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system\r\n";
  auto row = [](const std::string& root, const char* result, const char* serial) {
    return root + ",X,0,0,1,0,0.010," + result + ",," + serial + ",,\r\n";
  };
  const struct {
    const char* name;
    std::string text;                // empty: no file written (it is missing, or an input as it is)
    std::vector<std::string> extra;  // more arguments
    std::string message;
  } cases[] = {
      {"missing.csv", "", {}, "the report missing.csv cannot be read: No such file or directory"},
      {"src/notes.txt", "", {}, "src/notes.txt is not a report of pellaro copy: its first line does not name the columns root and result"},
      {"short.csv", header + "/m/A/,A,1\r\n", {}, "short.csv is not a report of pellaro copy: line 2 has 3 fields, not 12"},
      {"allok.csv", header + row(Drive("A"), "ok", "") + row(Drive("B"), "Verified", "4C530002"), {},
       "allok.csv names no failed drive: there is nothing to retry"},
      {"gone.csv", header + row(Drive("A"), "failed", "") + row(drives + "/C/", "failed", ""), {},
       "the failed drive " + drives + "/C/ of gone.csv is no longer there; nothing was copied"},
      {"other.csv", header + row(Drive("B"), "failed", "4C539999"), {},
       "the failed drive " + Drive("B") + " of other.csv is no longer there (another drive, serial 4C530002, is in "
       "its place); nothing was copied"},
      {"unlisted.csv", header + row(dir / "src/photos/", "failed", "4C530003"), {},
       "the failed drive " + dir / "src/photos/" + " of unlisted.csv is no longer there; nothing was copied"},
      {"both.csv", header + row(Drive("A"), "failed", ""), {"--to", "drives/B"},
       "--retry-failed takes its drives from the report; give no --to or --all-removable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text.empty()) dir.Write(c.name, c.text);
    std::vector<std::string> args = {"copy", "--retry-failed", c.name};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("src/deep/x/y/z.txt");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pellaro copy: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Contents("A"), Files{});
    EXPECT_EQ(Contents("B"), Files{});
  }
}
