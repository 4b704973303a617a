// Every failure of a run named in words: the kind the engine gives it, and the lines under "Done.".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/copy/copy_run.h"
#include "engine/copy/failure_text.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::ScratchMount;
using pellaro::test::TempDir;

namespace {

// Appended to each made folder so that a drive root ends in the separator, as the expected root +
// "a.txt" needs.
const std::string kSepText(1, kSep);

struct Fixture {
  TempDir dir;
  std::string root;  // the one drive of the run
  RunOptions options;
  // Held here so that a scratch filesystem lives as long as the Fixture, through the whole run.
  std::unique_ptr<ScratchMount> mount;
};

struct Case {
  const char* name;
  // Sets the drive and the sources up; false when this machine cannot (no right to mount).
  std::function<bool(Fixture&)> prepare;
  FailureCause kind;  // of the drive's cause
  // The lines under "Done." for the run.
  std::function<std::vector<std::string>(const Fixture&)> lines;
};

// A failed outcome that is not a cancellation, carrying the given words and fault kind.
CopyOutcome Failing(const std::string& why, CopyFault fault) { return CopyOutcome{false, false, why, fault}; }

// A copy routine that fails every file the same way.
CopyRoutine AlwaysFailing(const std::string& why, CopyFault fault) {
  return [why, fault](const std::string&, const std::string&, const CopyProgressFn&) { return Failing(why, fault); };
}

// Mounts a scratch filesystem of the given size under drives/tiny and makes its root the drive; it
// returns false when the mount fails, which the test loop reports as skipped.
bool TinyDrive(Fixture& f, unsigned long long bytes) {
  f.mount = std::make_unique<ScratchMount>(bytes, f.dir / "drives/tiny");
  if (!f.mount->ok()) return false;
  f.root = f.mount->root();
  return true;
}

}  // namespace

TEST(FailureCauses, EachFailureOfARunIsNamedInWordsByItsKind) {
  const std::vector<Case> cases = {
      {"full: the system's own refusal while writing",
       [](Fixture& f) {
         // A 64 KiB drive against a 256 KiB source, so the write itself must run out of room.
         if (!TinyDrive(f, 64 * 1024)) return false;
         f.options.sources = {f.dir.Write("src/big.bin", std::string(256 * 1024, 'b'))};
         // The drive claims room enough, so that the copy itself meets the full drive.
         f.options.filesystemFacts = [](const std::string&) { return FilesystemFacts{"", true, 1ULL << 30}; };
         return true;
       },
       FailureCause::DriveFull, [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the drive is full."}; }},
      {"full on every file: the count follows the cause",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         f.options.sources = {f.dir.Write("src/a", "a"), f.dir.Write("src/b", "b"), f.dir.Write("src/c", "c")};
         // All three copies report DriveFull, so the line adds a count of 3 entries, which the
         // single-file full case above does not.
         f.options.copy = AlwaysFailing("Cannot write: no room", CopyFault::DriveFull);
         return true;
       },
       FailureCause::DriveFull,
       [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the drive is full; 3 entries could not be copied."}; }},
      {"write-protected: a read-only filesystem",
       [](Fixture& f) {
         // The case is skipped if either the mount or making it read-only fails.
         if (!TinyDrive(f, 64 * 1024) || !f.mount->MakeReadOnly()) return false;
         f.options.sources = {f.dir.Write("src/a.txt", "a")};
         return true;
       },
       FailureCause::WriteProtected,
       [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the drive is write-protected."}; }},
      {"removed before the run came to it",
       [](Fixture& f) {
         // Never created, so the drive is already gone when the run reaches it.
         f.root = f.dir / "drives/gone/";
         f.options.sources = {f.dir.Write("src/a.txt", "a")};
         return true;
       },
       FailureCause::DriveRemoved, [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the drive was removed."}; }},
      {"removed while a file was written: the drive's cause outranks the file's words",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/pulled") + kSepText;
         f.options.sources = {f.dir.Write("src/a.txt", "a"), f.dir.Write("src/b.txt", "b")};
         const std::string root = f.root;
         // The first copy deletes the whole drive and reports only an Other fault. The single
         // expected line shows that the drive's removal replaces the file's words "something odd"
         // and that the second source is not named.
         f.options.copy = [root](const std::string&, const std::string&, const CopyProgressFn&) {
           std::error_code ec;
           fs::remove_all(root, ec);
           return Failing("Cannot write: something odd", CopyFault::Other);
         };
         return true;
       },
       FailureCause::DriveRemoved, [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the drive was removed."}; }},
      {"a source that is missing is named once, by its file",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         // The missing source comes first and the real one after; only the missing one is named,
         // and the drive's line points to it in the singular.
         f.options.sources = {f.dir / "src/never-there.txt", f.dir.Write("src/a.txt", "a")};
         return true;
       },
       FailureCause::SourceMissing,
       [](const Fixture& f) {
         return std::vector<std::string>{f.dir / "src/never-there.txt" + " was not copied: it does not exist.",
                                         f.root + " failed: it did not get the file named above."};
       }},
      {"a source gone by the time it is copied, by a routine that gives no kind",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         const std::string a = f.dir.Write("src/a.txt", "a");
         f.options.sources = {a};
         // Deletes the source and reports only Other; the expected SourceMissing is taken from the
         // source no longer existing, not from the fault it was given.
         f.options.copy = [a](const std::string&, const std::string&, const CopyProgressFn&) {
           fs::remove(a);
           return Failing("Cannot read it", CopyFault::Other);
         };
         return true;
       },
       FailureCause::SourceMissing,
       [](const Fixture& f) {
         return std::vector<std::string>{f.dir / "src/a.txt" + " was not copied: it does not exist.",
                                         f.root + " failed: it did not get the file named above."};
       }},
      {"changed while being copied",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         f.options.sources = {f.dir.Write("src/log.txt", "growing")};
         // kSourceChanged serves as the words, with the matching fault; the drive's line names the
         // source path.
         f.options.copy = AlwaysFailing(kSourceChanged, CopyFault::SourceChanged);
         return true;
       },
       FailureCause::SourceChanged,
       [](const Fixture& f) {
         return std::vector<std::string>{f.root + " failed: " + f.dir / "src/log.txt" + " changed while being copied."};
       }},
      {"verify failed",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         f.options.sources = {f.dir.Write("src/a.txt", "a")};
         f.options.verify = true;
         f.options.copy = [](const std::string&, const std::string&, const CopyProgressFn&) {
           CopyOutcome ok{true, false, {}};
           ok.hashed = true;
           ok.hash = ContentHash{1, 2};
           return ok;
         };
         // The copy claims hash {1, 2} while the read-back gives {3, 4}, so verification must fail
         // and name the copy on the drive, root + "a.txt".
         f.options.readBack = [](const std::string&) { return HashOutcome{true, ContentHash{3, 4}, {}}; };
         return true;
       },
       FailureCause::VerifyFailed,
       [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: verify failed: " + f.root + "a.txt differs."}; }},
      {"the files do not fit",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         f.options.sources = {f.dir.Write("src/a.txt", std::string(5000, 'a'))};
         // Free space is reported as known but only 10 bytes, so the check before writing refuses
         // the 5000-byte file.
         f.options.filesystemFacts = [](const std::string&) { return FilesystemFacts{"", true, 10}; };
         return true;
       },
       FailureCause::DoesNotFit,
       [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the files do not fit: needs 5.0 kB, has 10 B free."}; }},
      {"the flush failed",
       [](Fixture& f) {
         f.root = f.dir.MakeDir("drives/D") + kSepText;
         f.options.sources = {f.dir.Write("src/a.txt", "a")};
         // The flush reports failure even though the file was copied.
         f.options.syncDrive = [](const std::string&) { return false; };
         return true;
       },
       FailureCause::FlushFailed,
       [](const Fixture& f) { return std::vector<std::string>{f.root + " failed: the data could not be flushed to the drive."}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (!c.prepare(f)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": no right to mount a scratch filesystem\n";
      continue;
    }
    // Set after prepare, because prepare is what fills f.root.
    f.options.driveRoots = {f.root};
    // Cases that leave syncDrive unset get one that succeeds, so only the flush case can fail at
    // flushing.
    if (!f.options.syncDrive) f.options.syncDrive = [](const std::string&) { return true; };
    CopyRun run(f.options);
    const RunResult result = run.Run();
    ASSERT_EQ(result.drives.size(), 1u);
    const DriveResult& drive = result.drives[0];
    ASSERT_TRUE(drive.Failed());
    const EntryFailure* cause = FirstDriveCause(drive);
    // FirstDriveCause can return null when no failure is a drive-wide cause; the first failure's
    // kind then stands for the drive.
    const FailureCause kind = cause ? cause->kind : drive.failures.front().kind;
    // Cast to int so that a mismatch prints as numbers.
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.kind));
    // A null name function leaves each drive named by its root, which the expected lines use.
    EXPECT_EQ(RunFailureLines(result, nullptr), c.lines(f));
  }
}

#ifndef _WIN32
TEST(FailureCauses, APipeListedAsASourceIsNamedAsNoRegularFile) {
  Fixture f;
  f.root = f.dir.MakeDir("drives/D") + kSepText;
  const std::string pipe = f.dir / "src-pipe";
  // Creates a named pipe readable only by its owner; it exists at the path but is not a regular
  // file.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  f.options.sources = {pipe};
  f.options.driveRoots = {f.root};
  f.options.syncDrive = [](const std::string&) { return true; };
  CopyRun run(f.options);
  const RunResult result = run.Run();
  EXPECT_EQ(RunFailureLines(result, nullptr),
            (std::vector<std::string>{pipe + " was not copied: it is not a regular file.",
                                      f.root + " failed: it did not get the file named above."}));
  // FailureDetails gives the short cause beside the path, apart from the longer line above.
  const auto details = FailureDetails(result.drives[0]);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].file, pipe);
  EXPECT_EQ(details[0].cause, "the source is not a regular file");
}
#endif

// Results put together by hand: what the lines say of several drives and many sources.
TEST(RunFailureLines, NameEachSourceOnceThenEachFailedDriveByItsName) {
  // Builds a SourceMissing failure for the given source, every one with the same destination
  // "/m/x".
  auto missing = [](const std::string& source) {
    return EntryFailure{source, "/m/x", "Cannot read " + source + ": The source file does not exist.", FailureCause::SourceMissing};
  };
  RunResult result;
  DriveResult ok;
  ok.root = "/m/A/";
  DriveResult onlySources;
  onlySources.root = "/m/B/";
  onlySources.failures = {missing("/s/1"), missing("/s/2")};
  DriveResult full;
  full.root = "/m/C/";
  full.failures = {missing("/s/1"), missing("/s/2"),
                   EntryFailure{"/s/3", "/m/C/3", "Cannot write /m/C/3: weird", FailureCause::Other},
                   EntryFailure{"/s/4", "/m/C/4", "Cannot write /m/C/4: The drive is full.", FailureCause::DriveFull}};
  DriveResult odd;
  odd.root = "/m/D/";
  odd.failures = {EntryFailure{"/s/5", "/m/D/5", "Cannot write /m/D/5: The name is not allowed.", FailureCause::Other}};
  // A holds no failures and gets no line; B and C share the missing /s/1 and /s/2, which are named
  // only once.
  result.drives = {ok, onlySources, full, odd};
  // Only /m/C/ gets a display name; every other drive keeps its root.
  const auto byPort = [](const std::string& root) { return root == "/m/C/" ? std::string("Port 3") : root; };
  // C mixes missing sources, an Other and a DriveFull failure, and is named full with all 4
  // entries counted; D has no known kind, so its own words are printed.
  EXPECT_EQ(RunFailureLines(result, byPort),
            (std::vector<std::string>{"/s/1 was not copied: it does not exist.", "/s/2 was not copied: it does not exist.",
                                      "/m/B/ failed: it did not get the 2 files named above.",
                                      "Port 3 failed: the drive is full; 4 entries could not be copied.",
                                      "/m/D/ failed: Cannot write /m/D/5: The name is not allowed."}));

  // A folder of many unreadable files names the first ten and counts the rest.
  DriveResult many;
  many.root = "/m/E/";
  // Thirteen missing sources: ten are named, one line counts the other 3, and one drive line
  // follows, 12 lines in all.
  for (int i = 0; i < 13; ++i) many.failures.push_back(missing("/s/f" + std::to_string(i)));
  result.drives = {many};
  const auto lines = RunFailureLines(result, nullptr);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9], "/s/f9 was not copied: it does not exist.");
  EXPECT_EQ(lines[10], "... and 3 more sources were not copied (see each drive's failed files).");
  EXPECT_EQ(lines[11], "/m/E/ failed: it did not get the 13 files named above.");
}

// Each failure becomes its file and a short lower-case cause; a drive-wide failure has no file and
// gives an empty string.
TEST(FailureDetails, GiveEachFileAndItsCauseInTheOrderTheyFailed) {
  DriveResult d;
  d.root = "/m/A/";
  d.failures = {EntryFailure{"/s/a", "/m/A/a", "changed while being copied", FailureCause::SourceChanged},
                EntryFailure{"/s/b", "/m/A/b", "Cannot write /m/A/b: The drive is full.", FailureCause::DriveFull},
                EntryFailure{{}, {}, "The drive was removed or can no longer be written to; nothing more was copied to it.",
                             FailureCause::DriveRemoved}};
  const auto details = FailureDetails(d);
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[0].file, "/s/a");
  EXPECT_EQ(details[0].cause, "the source changed while being copied");
  EXPECT_EQ(details[1].file, "/s/b");
  EXPECT_EQ(details[1].cause, "the drive is full");
  EXPECT_EQ(details[2].file, "");
  EXPECT_EQ(details[2].cause, "the drive was removed");
}
