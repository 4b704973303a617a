// The single-slot run without windows: destinations, log lines, queued arrivals, removal, close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include <sys/stat.h>

#include "base/error_trap.h"
#include "engine/single_slot/slot_session.h"
#include "support/slot_test_support.h"
#include "support/temp_dir.h"

using namespace pellaro;
using namespace pellaro::test;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The platform's separator as text: folder rows and drive roots end in it.
const std::string kSepText(1, kSep);

// Every SlotSession hook is wired to this fixture. The hooks the session asks (ticked drives,
// sources, roots, depth, identity, verify, skip) read fields that a test sets. The hooks it calls
// (log, status, message, busy, preview, close) append to vectors or bump counters. Steps go
// through a ManualRunner, so nothing moves until Step or RunAll, and a test can act between steps.
// Tests that arrive a drive without Activate rely on the session starting with its count at 1.
class SlotSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Errors raised inside steps are recorded as tag, step number and text. TearDown sets the sink
    // back to null so no later test writes into a destroyed fixture.
    SetErrorSink([this](const std::string& d, const std::string& tag, int step) {
      errors.push_back(tag + "#" + std::to_string(step) + ": " + d);
    });
    // Roots and folder sources end in the separator; KindOfSource reads a trailing separator as a
    // folder or drive rather than a file.
    src = dir.MakeDir("src") + kSepText;
    stick1 = dir.MakeDir("drives/stick1") + kSepText;
    stick2 = dir.MakeDir("drives/stick2") + kSepText;
    probe = std::make_shared<ToolsProbe>();
    SlotSession::Hooks h;
    // Each hook captures this and reads its field at call time, so a test may change ticked,
    // sources or driveRoots after the session exists and the next call sees it.
    h.tickedDrives = [this] { return ticked; };
    h.sources = [this] { return sources; };
    h.driveRoots = [this] { return driveRoots; };
    // depth is a std::function member, so a test can swap in another one, even one that throws,
    // after the session is built.
    h.depth = [this] { return depth(); };
    h.log = [this](const std::string& t) { log.push_back(t); };
    h.status = [this](const std::string& t) { statuses.push_back(t); };
    h.message = [this](const std::string& t) { messages.push_back(t); };
    h.busy = [this](bool on) { busy.push_back(on); };
    h.rebuildPreview = [this] { ++previews; };
    h.closeWhenStopped = [this] { ++closes; };
    h.driveIdentity = [this](const std::string& root) {
      const auto it = identities.find(root);
      return it == identities.end() ? std::string() : it->second;
    };
    h.verify = [this] { return verify; };
    h.skipUnchanged = [this] { return skipUnchanged; };
    // The hooks are kept so that UseTools can build a new session that reports into the same
    // vectors.
    hooks = h;
    // ProbedTools hands the session copy tools that record copies and flushes in probe and can be
    // told to fail or to act during a copy. The shared pointer lets the tools and the test see the
    // same probe.
    session = std::make_unique<SlotSession>(h, runner.runner(), ProbedTools(probe), kSep);
  }
  // A session with other copy tools (the engine's own for the empty ones).
  void UseTools(SlotCopyTools tools) {
    // The old session is destroyed before the new one is made, so only one session is tied to the
    // hooks and runner at a time.
    session.reset();
    session = std::make_unique<SlotSession>(hooks, runner.runner(), std::move(tools), kSep);
  }
  void TearDown() override { SetErrorSink(nullptr); }

  std::string Source(const std::string& name, const std::string& content = "data") {
    return dir.Write("src/" + name, content);
  }
  // Last returns an empty string for an empty list, where back() would be undefined.
  std::string Last(const Lines& lines) const { return lines.empty() ? std::string() : lines.back(); }

  TempDir dir;
  std::string src, stick1, stick2;
  std::shared_ptr<ToolsProbe> probe;
  ManualRunner runner;
  SlotSession::Hooks hooks;
  std::unique_ptr<SlotSession> session;

  // The preview's depth; 0 puts files into the drive root and a folder's content too.
  std::function<double()> depth = [] { return 0.0; };
  std::vector<std::string> ticked, sources, driveRoots;
  std::map<std::string, std::string> identities;  // what driveIdentity answers, by root
  bool verify = false, skipUnchanged = false;     // the main window's settings
  Lines log, statuses, messages, errors;
  std::vector<bool> busy;
  int previews = 0, closes = 0;
};

// kFirst is the first log line of a run when the count is 1. kNext is the line logged after every
// stick, whether it succeeded or failed.
const std::string kFirst = "Copy multiple drives started with USB #1";
const std::string kNext(kLogInsertNext);

}  // namespace

// Number 1 is named as the start of the run and every later number as inserted.
TEST(UsbLogLine, NamesTheFirstDriveAsTheStartAndLaterOnesAsInserted) {
  EXPECT_EQ(UsbLogLine(1), "Copy multiple drives started with USB #1");
  EXPECT_EQ(UsbLogLine(2), "USB #2 inserted");
  EXPECT_EQ(UsbLogLine(12), "USB #12 inserted");
}

// Where the drive is plugged in is added in parentheses only when the text is non-empty.
TEST(UsbLogLine, NamesWhereTheDriveIsPluggedInWhenThatIsKnown) {
  const std::string where = "Hub 2 \xC2\xB7 Port 3, serial 4C530001";
  EXPECT_EQ(UsbLogLine(3, where), "USB #3 inserted (Hub 2 \xC2\xB7 Port 3, serial 4C530001)");
  EXPECT_EQ(UsbLogLine(1, where), "Copy multiple drives started with USB #1 (Hub 2 \xC2\xB7 Port 3, serial 4C530001)");
  EXPECT_EQ(UsbLogLine(2, ""), "USB #2 inserted");
}

// Each ticked drive's first line asks driveIdentity for its own root. stick1 gets its port and
// serial; stick2 has none, so its line is bare.
TEST_F(SlotSessionTest, EachDrivesFirstLineNamesItsOwnPortAndSerial) {
  const std::string a = Source("a.txt");
  sources = {a};
  ticked = {stick1, stick2};
  identities[stick1] = "Hub 1-2 \xC2\xB7 Port 1, serial AA01";
  // stick2 tells nothing: its line stays as it was.
  session->Activate();
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst + " (Hub 1-2 \xC2\xB7 Port 1, serial AA01)", a + " copied", "USB #2 inserted",
                        a + " copied", kNext}));
  // A stick plugged in later is named by its own port, not by the ticked rows'.
  log.clear();
  ticked.clear();
  identities[stick2] = "Hub 1-2 \xC2\xB7 Port 2";
  session->VolumeArrived(stick2);
  runner.RunAll();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "USB #3 inserted (Hub 1-2 \xC2\xB7 Port 2)");
}

// A trailing separator means a folder, unless the text is a drive root. Letter roots are
// recognised by their form, and a listed root matches whether or not the list gives its final
// separator. Without a trailing separator the text is a file, even when it names a root.
TEST(KindOfSource, DrivesFoldersAndFiles) {
  struct Case {
    const char* text;
    char sep;
    SourceKind kind;
  };
  const std::vector<std::string> roots = {"/media/ann/STICK/", "/media/ann/CARD"};
  const Case cases[] = {
      {"D:\\", '\\', SourceKind::WholeDrive},
      {"C:\\Photos\\", '\\', SourceKind::Folder},
      {"C:\\a.txt", '\\', SourceKind::File},
      {"/media/ann/STICK/", '/', SourceKind::WholeDrive},
      {"/media/ann/CARD/", '/', SourceKind::WholeDrive},
      {"/media/ann/STICK/Photos/", '/', SourceKind::Folder},
      {"/media/ann/STICK", '/', SourceKind::File},
      {"/home/ann/a.txt", '/', SourceKind::File},
      {"abc", '/', SourceKind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KindOfSource(c.text, c.sep, roots), c.kind);
  }
}

// Activate with no ticked drive starts nothing and only asks for a stick; the count stays at 1.
TEST_F(SlotSessionTest, WithoutATickedOrArrivedDriveNothingHappens) {
  sources = {Source("a.txt")};
  session->Activate();
  EXPECT_FALSE(session->running());
  EXPECT_TRUE(runner.idle());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(statuses, Lines{std::string(kStatusWaiting)}) << "the status asks for a stick";
  EXPECT_EQ(session->usbCounter(), 1);
}

// An arrival starts a run at once; its steps then run through the runner. gone.txt does not exist
// and is passed over with no log line. The Photos folder at depth 0 spreads its content,
// subfolders included, into the root.
TEST_F(SlotSessionTest, AnArrivedDriveIsFilledLoggedAndTheNextOneCountsOn) {
  const std::string a = Source("a.txt", "A");
  dir.Write("src/Photos/one.jpg", "1");
  dir.Write("src/Photos/trip/two.jpg", "2");
  const std::string gone = src + "gone.txt";
  sources = {a, src + "Photos" + kSepText, gone};
  session->Activate();
  session->VolumeArrived(stick1);
  EXPECT_TRUE(session->running());
  EXPECT_EQ(session->arrivedDrive(), stick1);
  runner.RunAll();

  EXPECT_FALSE(session->running());
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", src + "Photos copied", kNext}));
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "a.txt"), "A");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "one.jpg"), "1");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "trip/two.jpg"), "2");
  EXPECT_FALSE(fs::exists(stick1 + "gone.txt"));
  // The entry in hand and the share of the drive's bytes done before it (a.txt is 1 of 3).
  EXPECT_EQ(statuses, (Lines{std::string(kStatusWaiting), "Status: Copying.. a.txt (0%)",
                             "Status: Copying.. Photos (33%)", std::string(kStatusFinished)}));
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(previews, 0) << "an arrived drive leaves the preview as it is";
  EXPECT_EQ(probe->SyncedDrives(), Lines{stick1}) << "the drive is flushed before it is called finished";
  EXPECT_EQ(session->usbCounter(), 2);

  // Removal shows the removed status and forgets the arrived drive, so the next arrival is a new
  // stick, numbered 2.
  session->VolumeRemoved(stick1);
  EXPECT_EQ(Last(statuses), std::string(kStatusRemoved));
  EXPECT_EQ(session->arrivedDrive(), "");

  log.clear();
  session->VolumeArrived(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #2 inserted", a + " copied", src + "Photos copied", kNext}));
  // The streamed errors.front() is evaluated only when the check fails, that is when errors holds
  // something.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Ticked drives share one run: one "USB #2 inserted" splits them, kNext and the finished status
// come once at the end, the preview is rebuilt once, and the count ends at 3.
TEST_F(SlotSessionTest, TickedDrivesAreAllFilledInOneRun) {
  const std::string a = Source("a.txt");
  sources = {a};
  ticked = {stick1, stick2};
  session->Activate();
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", "USB #2 inserted", a + " copied", kNext}));
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(session->usbCounter(), 3);
  EXPECT_TRUE(fs::exists(stick1 + "a.txt"));
  EXPECT_TRUE(fs::exists(stick2 + "a.txt"));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), std::string(kStatusFinished)), 1);

  // Activation starts the count again.
  log.clear();
  session->Activate();
  runner.RunAll();
  EXPECT_EQ(log.front(), kFirst);
}

// After one Step the run is under way. Arrivals during it only queue, and the repeated stick2 is
// dropped, so each stick later gets its own run with its own kNext and flush, in arrival order.
TEST_F(SlotSessionTest, AnArrivalDuringARunWaitsForItAndArrivalsAreServedInOrder) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  sources = {a, b};
  const std::string stick3 = dir.MakeDir("drives/stick3") + kSepText;
  session->VolumeArrived(stick1);
  runner.Step();  // the run is under way
  session->VolumeArrived(stick2);
  session->VolumeArrived(stick3);
  session->VolumeArrived(stick2);  // a repeated notification is not a second drive
  EXPECT_EQ(log, Lines{kFirst}) << "no run starts inside another";
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", b + " copied", kNext,                      //
                        "USB #2 inserted", a + " copied", b + " copied", kNext,          //
                        "USB #3 inserted", a + " copied", b + " copied", kNext}));
  EXPECT_EQ(probe->SyncedDrives(), (Lines{stick1, stick2, stick3}));
}

// once is one run that fills both ticked sticks. twoRuns is two separate runs, used when stick2 is
// not yet ticked as the first run begins. Either way each stick is counted, filled and flushed
// exactly once.
TEST_F(SlotSessionTest, TwoSticksInsertedTogetherAreEachFilledOnceInArrivalOrder) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  sources = {a, b};
  const Lines once = {kFirst, a + " copied", b + " copied", "USB #2 inserted", a + " copied", b + " copied", kNext};
  const Lines twoRuns = {kFirst, a + " copied", b + " copied", kNext,
                         "USB #2 inserted", a + " copied", b + " copied", kNext};
  // The list window ticks every stick that arrives: the second is ticked before the first run
  // starts, or only after; or nothing is ticked at all.
  struct Case {
    const char* name;
    Lines tickedAtFirst, tickedAtSecond;
    Lines log;
  };
  const Case cases[] = {
      {"both ticked at once", {stick1, stick2}, {stick1, stick2}, once},
      {"ticked one by one", {stick1}, {stick1, stick2}, twoRuns},
      {"nothing ticked", {}, {}, twoRuns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session and probe outlive each case, so the log, removals, ticks and probe records are
    // reset before the next one.
    log.clear();
    session->Activate();
    ticked = c.tickedAtFirst;
    session->VolumeArrived(stick1);
    ticked = c.tickedAtSecond;
    session->VolumeArrived(stick2);
    runner.RunAll();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(session->usbCounter(), 3) << "one count per stick";
    EXPECT_EQ(probe->SyncedDrives(), (Lines{stick1, stick2})) << "each stick filled and flushed once";
    const Lines copied = probe->Copied();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), a), 2);
    EXPECT_FALSE(session->running());
    EXPECT_TRUE(runner.idle());
    session->VolumeRemoved(stick1);
    session->VolumeRemoved(stick2);
    ticked.clear();
    // The probe's recorded lists are cleared under its own mutex.
    std::lock_guard lock(probe->mutex);
    probe->synced.clear();
    probe->copied.clear();
  }

  // A drive plugged in again after it was pulled is a new stick and is filled; the other
  // ticked one, still in, is not filled again.
  ticked = {stick1, stick2};
  session->Activate();
  session->VolumeArrived(stick1);
  runner.RunAll();
  session->VolumeRemoved(stick2);
  log.clear();
  session->VolumeArrived(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #3 inserted", a + " copied", b + " copied", kNext}));
}

// stick2 is queued while stick1 runs and removed before its turn, so it is dropped: only one kNext
// is logged and nothing is written to it.
TEST_F(SlotSessionTest, AQueuedDriveThatIsPulledBeforeItsTurnIsNotServed) {
  sources = {Source("a.txt")};
  session->VolumeArrived(stick1);
  runner.Step();
  session->VolumeArrived(stick2);
  session->VolumeRemoved(stick2);
  runner.RunAll();
  EXPECT_EQ(std::count(log.begin(), log.end(), kNext), 1);
  EXPECT_FALSE(fs::exists(stick2 + "a.txt"));
}

// A source that is a drive root is logged entry by entry with bare names. Its top-level folders
// keep their names even at depth 3, and its files land in the stick's root.
TEST_F(SlotSessionTest, AWholeDriveIsCopiedFolderByFolderAndFileByFileLoggedByName) {
  // The source is the root of another drive: its top-level folders keep their names on the
  // destination, its top-level files land in the root, whatever the depth.
  const std::string card = dir.MakeDir("card") + kSepText;
  dir.Write("card/DCIM/img1.jpg", "1");
  dir.Write("card/DCIM/day2/img2.jpg", "2");
  dir.Write("card/notes.txt", "n");
  driveRoots = {dir / "card"};
  depth = [] { return 3.0; };
  sources = {card};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, "DCIM copied", "notes.txt copied", kNext}));
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "DCIM/img1.jpg"), "1");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "DCIM/day2/img2.jpg"), "2");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "notes.txt"), "n");

  // The drive onto itself is refused, not copied into itself.
  log.clear();
  driveRoots = {dir / "card", stick1};
  sources = {stick1};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #2 inserted", SelfCopyMessage(stick1, stick1),
                        "USB #2 failed: 1 entry could not be copied; the first: " + SelfCopyMessage(stick1, stick1),
                        kNext}));
  sources = {card};

  // A folder of it that cannot be read fully is logged as failed, by name.
  log.clear();
  probe->failingSources = {card + "DCIM" + kSepText + "img1.jpg"};
  session->VolumeArrived(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #3 inserted", "DCIM failed", "notes.txt copied",
                        "USB #3 failed: 1 entry could not be copied; the first: " + card + "DCIM" + kSepText +
                            "img1.jpg: The test made this copy fail.",
                        kNext}));
}

// The removal happens while b.txt is being written, so b.txt is not logged as copied and c.txt is
// never tried. The stick is not flushed, and the status names the removal. The next stick starts
// again from the first source.
TEST_F(SlotSessionTest, ADrivePulledMidRunIsNoLongerWrittenAndTheNextStartsAfresh) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  const std::string c = Source("c.txt");
  sources = {a, b, c};
  // The stick goes while b.txt is being written to it.
  probe->duringCopy = [&](const std::string& s) {
    if (s == b) session->VolumeRemoved(stick1);
  };
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", "USB #1 was removed before copying finished", kNext}));
  EXPECT_FALSE(fs::exists(stick1 + "c.txt"));
  EXPECT_EQ(Last(statuses), SlotFailedStatus(1, "the drive was removed before copying finished"))
      << "the status names the failure and asks for the next drive";
  EXPECT_TRUE(probe->Synced().empty());

  probe->duringCopy = nullptr;
  log.clear();
  session->VolumeArrived(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #2 inserted", a + " copied", b + " copied", c + " copied", kNext}));
}

// stick2 is pulled after stick1's part of the run has begun. Its turn still logs "inserted" and
// then the removal, and writes nothing.
TEST_F(SlotSessionTest, OneOfTwoTickedDrivesPulledBeforeItsTurnIsSkipped) {
  const std::string a = Source("a.txt");
  sources = {a};
  ticked = {stick1, stick2};
  session->Activate();
  runner.Step();
  session->VolumeRemoved(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", "USB #2 inserted", "USB #2 was removed before copying finished",
                        kNext}));
  EXPECT_FALSE(fs::exists(stick2 + "a.txt"));
}

// RequestClose while running returns false, and the close waits: the file in hand (b.txt) is
// finished and c.txt is never started. closeWhenStopped then fires once, with busy off.
TEST_F(SlotSessionTest, ACloseDuringARunStopsAfterTheFileBeingWrittenThenCloses) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  const std::string c = Source("c.txt");
  sources = {a, b, c};
  probe->duringCopy = [&](const std::string& s) {
    if (s == b) {
      EXPECT_FALSE(session->RequestClose());
    }
  };
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(probe->Copied(), (Lines{a, b})) << "the file in hand is finished, nothing after it";
  EXPECT_FALSE(fs::exists(stick1 + "c.txt"));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(session->running());
  EXPECT_EQ(busy.back(), false);

  // Nothing new starts on a closing window.
  session->VolumeArrived(stick2);
  EXPECT_TRUE(runner.idle());
  EXPECT_TRUE(session->RequestClose());
}

// With nothing running, the answer is true straight away and closeWhenStopped is not called.
TEST_F(SlotSessionTest, ACloseWhileNothingRunsClosesAtOnce) {
  EXPECT_TRUE(session->RequestClose());
  EXPECT_EQ(closes, 0);
}

// A failed file is logged as failed, and a folder holding one is logged as failed as a whole. The
// summary counts 2 entries and quotes the first cause.
TEST_F(SlotSessionTest, FailuresAreLoggedAsFailuresAndAnUnwritableDriveOnce) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  dir.Write("src/Photos/one.jpg", "1");
  sources = {a, b, src + "Photos" + kSepText};
  probe->failingSources = {b, src + "Photos" + kSepText + "one.jpg"};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", b + " failed", src + "Photos failed",
                        "USB #1 failed: 2 entries could not be copied; the first: " + b + ": The test made this copy fail.",
                        kNext}));

  log.clear();
  // An unwritable stick logs one line and no copy succeeds on it; Copied still holds only a.txt
  // from the first stick.
  probe->unwritableRoots = {stick2};
  session->VolumeArrived(stick2);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #2 inserted", "USB #2 cannot be written to (write-protected, full or not ready)", kNext}));
  EXPECT_EQ(probe->Copied(), Lines{a});

  log.clear();
  // When the flush fails, the summary line gives the flush text, not a count of failed entries.
  probe->syncFails = true;
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(log, (Lines{"USB #3 inserted", a + " copied", b + " failed",
                        "USB #3 failed: The data could not be flushed to the drive (was it removed?).", kNext}));
}

// Each case fills stick1 once with a.txt and b.txt and checks the closing status, the line just
// before kNext and, where given, the whole log.
TEST_F(SlotSessionTest, AStickThatDidNotGetEveryFileEndsWithItsFailureNotFinished) {
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string status;    // the closing status
    std::string lastLine;  // the log line before the request for the next drive
    Lines wholeLog = {};   // when given, the whole log
  };
  const Case cases[] = {
      {"everything arrives", [] {}, std::string(kStatusFinished), b + " copied"},
      {"an entry fails", [&] { probe->failingSources = {b}; },
       SlotFailedStatus(1, "1 entry could not be copied"),
       "USB #1 failed: 1 entry could not be copied; the first: " + b + ": The test made this copy fail."},
      {"the drive fills up",
       [&] {
         probe->failingSources = {b};
         probe->failureText = "Cannot write " + stick1 + "b.txt: The drive is full.";
       },
       SlotFailedStatus(1, "the drive is full"),
       "USB #1 failed: 1 entry could not be copied; the first: " + b + ": Cannot write " + stick1 +
           "b.txt: The drive is full."},
      {"the drive is write-protected", [&] { probe->unwritableRoots = {stick1}; },
       SlotFailedStatus(1, "the drive cannot be written to (write-protected, full or not ready)"),
       "USB #1 cannot be written to (write-protected, full or not ready)"},
      {"the flush fails", [&] { probe->syncFails = true; },
       SlotFailedStatus(1, "the drive could not be flushed (was it removed?)"),
       "USB #1 failed: The data could not be flushed to the drive (was it removed?)."},
      {"the drive turns read-only during a copy",
       [&] {
         // a.txt fails and its copy makes the stick unwritable. After that, b.txt is not tried,
         // and the only summary is the unwritable line.
         probe->failingSources = {a};
         probe->duringCopy = [&](const std::string& s) {
           std::lock_guard lock(probe->mutex);
           if (s == a) probe->unwritableRoots = {stick1};
         };
       },
       SlotFailedStatus(1, "the drive cannot be written to (write-protected, full or not ready)"),
       "USB #1 cannot be written to (write-protected, full or not ready)",
       // Nothing more is tried on it.
       {kFirst, a + " failed", "USB #1 cannot be written to (write-protected, full or not ready)", kNext}},
      {"the drive is pulled",
       [&] {
         probe->duringCopy = [&](const std::string& s) {
           if (s == b) session->VolumeRemoved(stick1);
         };
       },
       SlotFailedStatus(1, "the drive was removed before copying finished"),
       "USB #1 was removed before copying finished"},
  };
  // The probe persists across cases, so every failure setting is reset before arrange runs.
  // Activate sets the count back, so each case is USB #1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe->failingSources.clear();
    probe->failureText = "The test made this copy fail.";
    probe->unwritableRoots.clear();
    probe->syncFails = false;
    probe->duringCopy = nullptr;
    log.clear();
    statuses.clear();
    c.arrange();
    sources = {a, b};
    session->Activate();
    session->VolumeArrived(stick1);
    runner.RunAll();
    // At least two lines are needed because log[log.size() - 2] is read below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Last(statuses), c.status);
    if (!c.wholeLog.empty()) EXPECT_EQ(log, c.wholeLog);
    EXPECT_EQ(log[log.size() - 2], c.lastLine);
    EXPECT_EQ(log.back(), kNext);
    // Removal makes the next case's stick1 arrival a fresh drive.
    session->VolumeRemoved(stick1);
  }
  probe->duringCopy = nullptr;

  // Of two ticked drives, the one that failed is named, and only it.
  probe->failingSources.clear();
  probe->unwritableRoots = {stick2};
  ticked = {stick1, stick2};
  session->Activate();
  runner.RunAll();
  EXPECT_EQ(Last(statuses), SlotFailedStatus(2, "the drive cannot be written to (write-protected, full or not ready)"));
  // Both failing: stick 1's failure becomes a full sentence ending in a period, followed by stick
  // 2's status.
  probe->unwritableRoots = {stick1, stick2};
  session->Activate();
  runner.RunAll();
  EXPECT_EQ(Last(statuses), "USB #1 failed: the drive cannot be written to (write-protected, full or not ready). " +
                                SlotFailedStatus(2, "the drive cannot be written to (write-protected, full or not ready)"));
}

// Full, write-protected and removed causes become fixed phrases whatever the count; full wins even
// inside a verify failure. Verify failures keep their text from "verify failed" on, dropping a
// leading source path, and "read-only" in a file name there is not taken as write protection.
// Anything else is counted, singular at 1.
TEST(BriefCause, NamesTheDriveFullWriteProtectedOrGoneAndCountsTheRest) {
  struct Case {
    const char* cause;
    std::size_t entries;
    const char* why;
  };
  const Case cases[] = {
      {"Cannot write /m/a.txt: The drive is full.", 1, "the drive is full"},
      {"There is not enough space on the disk.", 3, "the drive is full"},
      {"Cannot write /m/a.txt: The drive is read-only.", 1, "the drive is write-protected"},
      {"The media is write protected.", 1, "the drive is write-protected"},
      {"The drive was removed or can no longer be written to; nothing more was copied to it.", 2,
       "the drive was removed or can no longer be written to"},
      {"Cannot write /m/a.txt: Input/output error (was the drive removed?).", 1,
       "the drive could not be written to (was it removed?)"},
      {"Cannot write /m/a: The name is not allowed on the drive's filesystem.", 1, "1 entry could not be copied"},
      {"Permission denied.", 4, "4 entries could not be copied"},
      {"verify failed: /m/read-only notes.txt differs", 1, "verify failed: /m/read-only notes.txt differs"},
      {"/src/a.txt: verify failed: /m/a.txt differs", 2, "verify failed: /m/a.txt differs"},
      {"verify failed: the drive is full", 1, "the drive is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_EQ(BriefCause(c.cause, c.entries), c.why);
  }
}

// The read-only a.txt on the stick is replaced with the new bytes. gone.txt on the stick is kept
// because its source is missing, and the missing source gets no log line.
TEST_F(SlotSessionTest, ReplacesAReadOnlyFileButLeavesAFileWhoseSourceIsGone) {
  const std::string a = Source("a.txt", "new");
  dir.Write("drives/stick1/a.txt", "old");
  chmod((stick1 + "a.txt").c_str(), 0444);
  dir.Write("drives/stick1/gone.txt", "keep me");
  sources = {a, src + "gone.txt"};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "a.txt"), "new");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "gone.txt"), "keep me");
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", kNext}));
}

// At depth 1 each file keeps one parent folder, so src/docs/a.txt lands in docs, and the Photos
// folder keeps its own name.
TEST_F(SlotSessionTest, FilesGoWhereThePreviewSaysAtItsDepth) {
  depth = [] { return 1.0; };
  const std::string a = dir.Write("src/docs/a.txt", "A");
  dir.Write("src/Photos/one.jpg", "1");
  sources = {a, src + "Photos" + kSepText};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "docs/a.txt"), "A");
  EXPECT_EQ(pellaro::test::ReadFile(stick1 + "Photos/one.jpg"), "1");
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", src + "Photos copied", kNext}));
}

// A file named Photos on the stick blocks the folder. The message text breaks its line before the
// path, the summary's cause has a colon there instead, and no "Photos failed" line is logged.
// a.txt is still copied, and the blocked folder counts as one failed entry.
TEST_F(SlotSessionTest, AFolderThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  depth = [] { return 1.0; };
  const std::string a = Source("a.txt");
  dir.Write("src/Photos/one.jpg", "1");
  dir.Write("drives/stick1/Photos", "a file where the folder should go");
  sources = {src + "Photos" + kSepText, a};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(messages, Lines{"Destination folder does not exist.\r\n" + stick1 + "Photos"});
  EXPECT_EQ(log, (Lines{kFirst, a + " copied",
                        "USB #1 failed: 1 entry could not be copied; the first: Destination folder does not exist: " +
                            stick1 + "Photos",
                        kNext}));
}

// depth throws inside a step. The sink receives the step's tag and number with the error text, and
// the run goes on to copy a.txt into the root and finish with kNext.
TEST_F(SlotSessionTest, AFailureInAStepIsReportedUnderCopyFilesAndTheRunGoesOn) {
  const std::string a = Source("a.txt");
  depth = []() -> double { throw AppError("Type mismatch"); };
  sources = {a};
  session->VolumeArrived(stick1);
  runner.RunAll();
  EXPECT_EQ(errors, Lines{"in Kestrium2021/08/31.Form4.CopyFiles #104: Type mismatch"});
  EXPECT_EQ(log, (Lines{kFirst, a + " copied", kNext}));
  EXPECT_TRUE(fs::exists(stick1 + "a.txt"));
}

// The source folder holds the stick itself. It is refused with SelfCopyMessage and counted as the
// one failed entry, a.txt is still copied, and no stick1 folder is made inside stick1.
TEST_F(SlotSessionTest, ASourceFolderThatHoldsTheDriveIsRefusedNotCopiedIntoItself) {
  const std::string a = Source("a.txt");
  sources = {dir / "drives/", a};
  session->VolumeArrived(stick1);
  runner.RunAll();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], SelfCopyMessage(dir / "drives/", stick1));
  EXPECT_EQ(log[2], a + " copied");
  EXPECT_EQ(log[3], "USB #1 failed: 1 entry could not be copied; the first: " + SelfCopyMessage(dir / "drives/", stick1));
  EXPECT_FALSE(fs::exists(stick1 + "stick1"));
}

// The session is destroyed after its first step. The steps still queued run but change nothing, so
// the log keeps only its first line.
TEST_F(SlotSessionTest, DestroyingTheSessionMidRunLeavesNoStepBehind) {
  sources = {Source("a.txt"), Source("b.txt")};
  session->VolumeArrived(stick1);
  runner.Step();
  session.reset();
  runner.RunAll();  // the steps still queued find no run to resume
  EXPECT_EQ(log, Lines{kFirst});
}

// The engine's own copy (it hashes what it reads) with a flush that, once a file is under its
// name on the drive, changes that file's bytes (same size): the stick hands back other bytes
// than were written.
struct AlteringFlush {
  // target is the drive file to alter; empty means none.
  std::string target;  // the drive file to alter; empty: none
  int flushes = 0;
  bool altered = false;
  SlotCopyTools Tools() {
    SlotCopyTools tools;
    // The first flush that finds target flips bit 0x20 of every byte in it, then does the
    // platform's own flush. The file keeps its size but now reads back other bytes. The lambda
    // captures this, so the struct must stay alive while the session can flush.
    tools.syncDrive = [this](const std::string& root) {
      ++flushes;
      if (!target.empty() && !altered && fs::exists(target)) {
        std::string bytes = pellaro::test::ReadFile(target);
        for (char& c : bytes) c = static_cast<char>(c ^ 0x20);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
        altered = true;
      }
      return PlatformSyncFilesystem(root);
    };
    return tools;
  }
};

// With verify on, a file that reads back wrong is logged as "verify failed" in place of "copied",
// and the stick fails with VerifyFailedCause. A file inside a folder is named by its source path,
// and the folder then fails too. With verify off the altered file goes unnoticed and the run
// finishes.
TEST_F(SlotSessionTest, WithVerificationAFileThatReadsBackWrongIsNamedAndFailsTheStick) {
  const std::string a = Source("a.txt", "alpha");
  const std::string b = Source("b.txt", "bravo");
  dir.Write("src/Photos/one.jpg", "one");
  dir.Write("src/Photos/two.jpg", "two");
  const std::string photos = src + "Photos" + kSepText;
  const std::string kVerifying(kStatusVerifying);
  struct Case {
    const char* name;
    bool verify;
    std::vector<std::string> sources;
    std::string alter;  // the drive file, relative to the stick
    std::function<Lines(const std::string& stick)> log;
    std::function<std::string(const std::string& stick)> status;
  };
  const Case cases[] = {
      {"files intact", true, {a, b}, "",
       [&](const std::string&) { return Lines{kFirst, a + " copied", b + " copied", UsbVerifiedLine(1), kNext}; },
       [](const std::string&) { return std::string(kStatusFinished); }},
      {"a file altered on the stick", true, {a, b}, "b.txt",
       [&](const std::string& stick) {
         return Lines{kFirst, a + " copied", b + " verify failed",
                      "USB #1 failed: 1 entry could not be copied; the first: " + VerifyFailedCause(stick + "b.txt"),
                      kNext};
       },
       [](const std::string& stick) { return SlotFailedStatus(1, VerifyFailedCause(stick + "b.txt")); }},
      {"a file of a folder altered on the stick", true, {photos}, "two.jpg",
       [&](const std::string& stick) {
         return Lines{kFirst, photos + "two.jpg verify failed", src + "Photos failed",
                      "USB #1 failed: 1 entry could not be copied; the first: " + VerifyFailedCause(stick + "two.jpg"),
                      kNext};
       },
       [](const std::string& stick) { return SlotFailedStatus(1, VerifyFailedCause(stick + "two.jpg")); }},
      {"verification off: nothing is read back", false, {a, b}, "b.txt",
       [&](const std::string&) { return Lines{kFirst, a + " copied", b + " copied", kNext}; },
       [](const std::string&) { return std::string(kStatusFinished); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stick folder per case keeps one case's files from another's.
    const std::string stick = dir.MakeDir("drives/verify" + std::to_string(n++)) + kSepText;
    AlteringFlush flush;
    if (!c.alter.empty()) flush.target = stick + c.alter;
    // UseTools builds a new session per case, so each case starts at USB #1.
    UseTools(flush.Tools());
    verify = c.verify;
    sources = c.sources;
    log.clear();
    statuses.clear();
    session->VolumeArrived(stick);
    runner.RunAll();
    EXPECT_EQ(flush.altered, !c.alter.empty());
    EXPECT_EQ(log, c.log(stick));
    EXPECT_EQ(Last(statuses), c.status(stick));
    // "Verifying" shows while the files are read back, and only then.
    const auto verifying = std::find(statuses.begin(), statuses.end(), kVerifying);
    EXPECT_EQ(verifying != statuses.end(), c.verify);
    if (verifying != statuses.end()) {
      // The verifying status must be second to last, right before the closing status.
      EXPECT_EQ(std::next(verifying), statuses.end() - 1) << "shown after the copy, before the end";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// Each case writes a.txt to the stick with the same size and time as its source, and a 3-byte
// b.txt that always differs in size. With skip on, a.txt is left alone and logged so, but
// verification still reads it back against its source. With skip off, both files are copied again.
TEST_F(SlotSessionTest, WithSkipOnAFileAlreadyOnTheStickIsLeftAsItIsAndLoggedSo) {
  const std::string a = Source("a.txt", "alpha");
  const std::string b = Source("b.txt", "bravo");
  sources = {a, b};
  struct Case {
    const char* name;
    bool skip;
    bool verify;
    std::string onStick;  // a.txt on the stick beforehand: same size and time as its source
    std::function<Lines(const std::string& stick)> log;  // after the first line
    std::string left;  // a.txt on the stick afterwards
  };
  const Case cases[] = {
      {"skip", true, false, "ALPHA",
       [&](const std::string&) { return Lines{a + " already on the drive", b + " copied", kNext}; }, "ALPHA"},
      {"skip and verify", true, true, "alpha",
       [&](const std::string&) {
         return Lines{a + " already on the drive", b + " copied", UsbVerifiedLine(1), kNext};
       },
       "alpha"},
      // Same size and time say nothing of the bytes: the file left alone is read back too.
      {"skip and verify, the stick's copy differs", true, true, "ALPHA",
       [&](const std::string& stick) {
         return Lines{a + " verify failed", b + " copied",
                      "USB #1 failed: 1 entry could not be copied; the first: " + VerifyFailedCause(stick + "a.txt"),
                      kNext};
       },
       "ALPHA"},
      {"no skip", false, false, "ALPHA",
       [&](const std::string&) { return Lines{a + " copied", b + " copied", kNext}; }, "alpha"},
  };
  // Both a.txt files get this same whole-second time, so size and time match between source and
  // stick.
  const auto time = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                                       std::chrono::hours(1));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stick = dir.MakeDir("drives/topup" + std::to_string(n++)) + kSepText;
    std::ofstream(stick + "a.txt", std::ios::binary) << c.onStick;
    std::ofstream(stick + "b.txt", std::ios::binary) << "old";
    fs::last_write_time(a, time);
    fs::last_write_time(stick + "a.txt", time);
    // Empty tools make the session use the engine's own copy.
    UseTools({});  // the engine's own copy, which hashes what it reads
    skipUnchanged = c.skip;
    verify = c.verify;
    log.clear();
    session->VolumeArrived(stick);
    runner.RunAll();
    ASSERT_FALSE(log.empty());
    // From the second line on, the log is compared; the first line is the start line of a new
    // session's first stick.
    EXPECT_EQ(Lines(log.begin() + 1, log.end()), c.log(stick));
    EXPECT_EQ(pellaro::test::ReadFile(stick + "a.txt"), c.left);
    EXPECT_EQ(pellaro::test::ReadFile(stick + "b.txt"), "bravo");
  }
}
