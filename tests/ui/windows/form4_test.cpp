// The single-slot windows offscreen on folder drives: Form3's "Next >", the run window's runs,
// its buttons and its two exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/utilities.h"
#include "support/gui_fixture.h"
#include "support/sheet_xml.h"
#include "support/slot_test_support.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"
#include "ui/panels/log_export.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"

using namespace pellaro;
using namespace pellaro::test;

namespace fs = std::filesystem;

namespace {

// Holds every file copy on its worker until opened, so a test can act while a run writes.
class Gate {
 public:
  // Opening on destruction releases any worker still held, so a test that fails before calling
  // Open does not leave a copy blocked forever.
  ~Gate() { Open(); }
  // Called on a copy worker: it counts itself before blocking, so once waiting() reports 1, a copy
  // is certainly held at this point.
  void Wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  // The gate never closes again, so after Open every later Wait returns at once and the rest of
  // the run proceeds freely.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Locked because copy workers raise the count from other threads while the test polls it.
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

const QString kFirst = QStringLiteral("Copy multiple drives started with USB #1");
// The row that ends each stick's run; LogEnds waits for it to know a run is over.
const QString kNext = QString::fromLatin1(kLogInsertNext.data(), static_cast<int>(kLogInsertNext.size()));
// "Verify after copying" is on unless the user turned it off: a stick that got the engine's own
// copies has them read back, and says so.
QString Verified(int usb) { return QString::fromStdString(UsbVerifiedLine(usb)); }

// Each drive is a folder under dir/drives, and probe records the copies the probed tools make and
// can hold or fail them.
class SingleSlotTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    drives = QString::fromStdString(dir.MakeDir("drives"));
    UseFolderDrives(drives);
    probe = std::make_shared<ToolsProbe>();
  }
  void TearDown() override {
    navigator.reset();  // the run window waits for its workers as it goes
    // These hooks are process-wide, so they are cleared after the run window is gone, keeping one
    // test's tools and probes out of the next.
    Form4::UseCopyTools({});
    SetSpreadsheetAppProbe(nullptr);
    driveMonitor().SetProvider(nullptr);
    GuiTest::TearDown();
  }

  // Gives the run windows the probed tools (file copies can be held at `gate`).
  void UseProbedTools(Gate* gate = nullptr) {
    // The hook runs on the copy worker for each file, so every file copy waits on the gate until
    // it is opened.
    if (gate) probe->duringCopy = [gate](const std::string&) { gate->Wait(); };
    Form4::UseCopyTools(ProbedTools(probe));
  }
  // A stick inserted now: the drive monitor reports its arrival.
  std::string Stick(const std::string& name) {
    // A folder made after UseFolderDrives shows up to the drive monitor as a newly inserted stick.
    dir.MakeDir("drives/" + name);
    return dir / ("drives/" + name + "/");
  }
  // A stick that was in before the program looked at the drives: no arrival for it.
  std::string StickAlreadyIn(const std::string& name) {
    const std::string root = Stick(name);
    // Pointing the monitor at the drives folder again makes the new stick part of the starting
    // set, so no arrival is reported for it.
    UseFolderDrives(drives);
    return root;
  }
  std::string Source(const std::string& name, const std::string& content = "data") {
    return dir.Write("src/" + name, content);
  }
  // Each source becomes one row of Form3's ListView1 before the window is shown.
  Form3& ListWindow(const std::vector<std::string>& sources) {
    Form3& f3 = windows().form3();
    for (const std::string& s : sources) f3.ListView1->rows()->append({QString::fromStdString(s)});
    f3.show();
    return f3;
  }
  // Clicking "Next >" must create the run window; the returned reference is only valid while
  // windows() still holds it.
  Form4& Next(Form3& f3) {
    f3.PushButton2->click();
    EXPECT_TRUE(windows().hasForm4());
    return windows().form4();
  }
  // A run on "stick1" (in from the start) whose first file copy is held at `gate`.
  Form4& HeldRun(Gate& gate, Form3& f3) {
    // The tools must be set before Next, because the run window starts copying to the stick
    // already present as soon as it opens.
    UseProbedTools(&gate);
    Form4& f4 = Next(f3);
    // Returns only once the first file copy is held, so the caller acts while the run is
    // mid-write.
    EXPECT_TRUE(WaitFor([&] { return gate.waiting() == 1; }));
    return f4;
  }
  QStringList Log(Form4& f4) const {
    QStringList actions;
    // Column 1 holds the action; column 0 holds the time stamp.
    for (int i = 0; i < f4.ListView1->rows()->count(); ++i) actions << f4.ListView1->rows()->text(i, 1);
    return actions;
  }
  // Checks a minimum row count and the last row; for example a log of kFirst, "a.txt copied",
  // kNext passes with count 3 but not with count 4.
  bool LogEnds(Form4& f4, const QString& line, int count) const {
    const QStringList log = Log(f4);
    return log.size() >= count && log.last() == line;
  }

  QString drives;
  std::shared_ptr<ToolsProbe> probe;
};

}  // namespace

// With no source rows, Next only shows a message: no run window is made and the list window stays
// shown.
TEST_F(SingleSlotTest, NextWithAnEmptySourceListSaysSoAndOpensNothing) {
  Form3& f3 = ListWindow({});
  f3.PushButton2->click();
  EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("No files added.")});
  EXPECT_FALSE(windows().hasForm4());
  EXPECT_TRUE(f3.isVisible());
}

TEST_F(SingleSlotTest, TheRunWindowHasItsLayoutAndWaitsWhenNoDriveIsThere) {
  Form3& f3 = ListWindow({Source("a.txt")});
  Form4& f4 = Next(f3);
  EXPECT_TRUE(f4.isVisible());
  EXPECT_FALSE(f3.isVisible());
  EXPECT_EQ(f4.windowTitle(), QStringLiteral("Pellaro Software"));
  EXPECT_EQ(f4.size(), QSize(Twips(8040), Twips(4575)));
  EXPECT_EQ(f4.ListView1->rows()->columnTitle(0), QStringLiteral("Time"));
  EXPECT_EQ(f4.ListView1->rows()->columnTitle(1), QStringLiteral("Action"));
  EXPECT_EQ(f4.ListView1->columnWidth(0), Twips(2500));
  EXPECT_EQ(f4.ListView1->geometry(), TwipsRect(120, 500, 7800, 2955));
  // Each button's name, caption and place, checked one by one below.
  const struct {
    const char* name;
    const char* caption;
    QRect at;
  } buttons[] = {
      {"PushButton2", "Save Log To Text File", TwipsRect(120, 3550, 3840, 405)},
      {"PushButton3", "Save Log To Excel File", TwipsRect(4080, 3550, 3840, 405)},
      {"PushButton4", "Eject All", TwipsRect(120, 4065, 3840, 405)},
      {"PushButton1", "Finished", TwipsRect(4080, 4060, 3840, 405)},
  };
  for (const auto& b : buttons) {
    auto* button = Control<QPushButton>(&f4, b.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
    EXPECT_EQ(button->geometry(), b.at);
  }
  EXPECT_TRUE(f4.ListView1->toolTip().startsWith(QStringLiteral("Drag and drop files here.")));

  // Activated with no ticked drive and nothing arrived: nothing is copied, nothing logged.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(Log(f4).isEmpty());
  EXPECT_FALSE(f4.copying());
  // The counter still stands at 1, so the first stick to arrive will be USB #1.
  EXPECT_EQ(f4.usbCounter(), 1);
  EXPECT_EQ(f4.Label1->text(), QString::fromLatin1(kStatusWaiting.data())) << "the status asks for a stick";
  // Saves a picture of the window into the test folder; no check depends on it.
  Grab(&f4, QString::fromStdString(dir / "form4.png"));
}

TEST_F(SingleSlotTest, TheStatusNamesTheFileInHandAndAStickThatMissedFilesEndsWithItsCause) {
  Gate gate;
  StickAlreadyIn("stick1");
  const std::string a = Source("a.txt", "AAA");
  const std::string b = Source("b.txt", "B");
  Form3& f3 = ListWindow({a, b});
  // The first copy, a.txt, is held, so the status names it at 0%.
  Form4& f4 = HeldRun(gate, f3);
  EXPECT_EQ(f4.Label1->text(), QStringLiteral("Status: Copying.. a.txt (0%)"));
  gate.Open();
  // Stick1's run takes four rows ending in kNext, so the rows for stick2 start at index 4.
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 4); }));
  EXPECT_EQ(f4.Label1->text(), QString::fromLatin1(kStatusFinished.data()));

  // The next stick cannot be written to: it does not say "Finished copying".
  probe->duringCopy = nullptr;
  const std::string stick2 = dir / "drives/stick2/";
  // Marked unwritable before the stick appears, so its run meets the refusal from the first write.
  probe->unwritableRoots = {stick2};
  Stick("stick2");
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 7); }));
  // An unwritable stick logs no copied line: inserted, the refusal, then kNext, which brings the
  // total to 7.
  EXPECT_EQ(Log(f4).mid(4), (QStringList{QStringLiteral("USB #2 inserted"),
                                         QStringLiteral("USB #2 cannot be written to (write-protected, full or not ready)"),
                                         kNext}));
  EXPECT_EQ(f4.Label1->text(),
            QString::fromStdString(
                SlotFailedStatus(2, "the drive cannot be written to (write-protected, full or not ready)")));

  // A stick where one file fails names the file and the engine's words in the log.
  probe->failingSources = {b};
  Stick("stick3");
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 12); }));
  EXPECT_EQ(Log(f4)[10], QStringLiteral("USB #3 failed: 1 entry could not be copied; the first: ") +
                             QString::fromStdString(b) + ": The test made this copy fail.");
  EXPECT_EQ(f4.Label1->text(), QString::fromStdString(SlotFailedStatus(3, "1 entry could not be copied")));
}

// Uses the real copy tools: a folder source ending in a separator has its contents copied, so
// one.jpg lands at the stick's root, and the log names the folder without the separator.
TEST_F(SingleSlotTest, EachInsertedStickIsFilledLoggedAndTheNextCountsOn) {
  const std::string a = Source("a.txt", "A");
  dir.Write("src/Photos/one.jpg", "1");
  Form3& f3 = ListWindow({a, dir / "src/Photos/"});
  Form4& f4 = Next(f3);

  // Inserted after the run window opened, this stick's arrival starts its run as USB #1.
  const std::string stick1 = Stick("stick1");
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 5); }));
  EXPECT_EQ(Log(f4), (QStringList{kFirst, QString::fromStdString(a) + " copied",
                                  QString::fromStdString(dir / "src/Photos") + " copied", Verified(1), kNext}));
  EXPECT_EQ(ReadFile(stick1 + "a.txt"), "A");
  EXPECT_EQ(ReadFile(stick1 + "one.jpg"), "1");
  EXPECT_EQ(f4.Label1->text(), QString::fromLatin1(kStatusFinished.data()));
  EXPECT_FALSE(IsBusy(&f4));
  EXPECT_FALSE(f4.ListView1->rows()->text(0, 0).isEmpty()) << "every row has its time stamp";

  // Deleting the folder is the pull: the status changes to removed and the arrived drive is
  // cleared.
  fs::remove_all(stick1);
  ASSERT_TRUE(WaitFor([&] { return f4.Label1->text() == QString::fromLatin1(kStatusRemoved.data()); }));
  EXPECT_EQ(f4.arrivedDrive(), QString());

  const std::string stick2 = Stick("stick2");
  // The second stick adds five more rows (5 to 9): inserted at index 5 and its verify line at
  // index 8.
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 10); }));
  EXPECT_EQ(Log(f4)[5], QStringLiteral("USB #2 inserted"));
  EXPECT_EQ(Log(f4)[8], Verified(2));
  EXPECT_EQ(ReadFile(stick2 + "a.txt"), "A");
  EXPECT_TRUE(prompts.errorBoxes().isEmpty()) << prompts.errorBoxes().join("\n").toStdString();
}

TEST_F(SingleSlotTest, TheInsertedLineNamesTheSticksPortAndSerial) {
  const std::string a = Source("a.txt", "A");
  Form3& f3 = ListWindow({a});
  Form4& f4 = Next(f3);
  // Each stick arrives whole, its fact files in it, as a real stick arrives with its identity.
  auto plugIn = [&](const std::string& name, const std::string& port, const std::string& serial) {
    const std::string staged = dir.MakeDir("staged/" + name);
    if (!port.empty()) dir.Write("staged/" + name + "/.port", port + "\n");
    if (!serial.empty()) dir.Write("staged/" + name + "/.serial", serial + "\n");
    fs::rename(staged, drives.toStdString() + "/" + name);
    return drives.toStdString() + "/" + name + "/";
  };
  struct Case {
    const char* port;
    const char* serial;
    QString line;
  };
  // Two port forms are read: "Port_#0003.Hub_#0002" shows as Hub 2 and Port 3 without leading
  // zeros, and "1-2.4" as Hub 1-2 and Port 4; a missing fact is simply left out of the line.
  const Case cases[] = {
      {"Port_#0003.Hub_#0002", "4C530001", kFirst + " (Hub 2 \u00b7 Port 3, serial 4C530001)"},
      {"", "AA00BB", QStringLiteral("USB #2 inserted (serial AA00BB)")},
      {"1-2.4", "", QString::fromUtf8("USB #3 inserted (Hub 1-2 \u00b7 Port 4)")},
      {"", "", QStringLiteral("USB #4 inserted")},  // nothing known: the line as it always was
  };
  int logged = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const std::string stick = plugIn("stick" + std::to_string(++n), c.port, c.serial);
    // Each stick adds four rows, and the first of them is its inserted line.
    logged += 4;
    ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, logged); }));
    EXPECT_EQ(Log(f4)[logged - 4], c.line);
    EXPECT_EQ(ReadFile(stick + "a.txt"), "A");
    // Each stick is pulled and the removed status awaited before the next is plugged in, so every
    // arrival starts its own run.
    fs::remove_all(stick);
    ASSERT_TRUE(WaitFor([&] { return f4.Label1->text() == QString::fromLatin1(kStatusRemoved.data()); }));
  }
  EXPECT_TRUE(prompts.errorBoxes().isEmpty()) << prompts.errorBoxes().join("\n").toStdString();
}

TEST_F(SingleSlotTest, TwoTickedDrivesAreFilledInOneRun) {
  const std::string stick1 = StickAlreadyIn("stick1");
  const std::string stick2 = StickAlreadyIn("stick2");
  const std::string a = Source("a.txt");
  Form3& f3 = ListWindow({a});
  // ListView2 lists both sticks already present, and both are filled by this one run.
  ASSERT_EQ(f3.ListView2->rows()->count(), 2);
  Form4& f4 = Next(f3);
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 7); }));
  const QString copied = QString::fromStdString(a) + " copied";
  EXPECT_EQ(Log(f4), (QStringList{kFirst, copied, Verified(1), QStringLiteral("USB #2 inserted"), copied,
                                  Verified(2), kNext}));
  // Two sticks were served, so the next would be USB #3.
  EXPECT_EQ(f4.usbCounter(), 3);
  EXPECT_TRUE(fs::exists(stick1 + "a.txt"));
  EXPECT_TRUE(fs::exists(stick2 + "a.txt"));
}

TEST_F(SingleSlotTest, ASourceRowThatIsADriveIsCopiedWhole) {
  const std::string card = StickAlreadyIn("card");
  dir.Write("drives/card/DCIM/img1.jpg", "1");
  dir.Write("drives/card/notes.txt", "n");
  const std::string stick1 = StickAlreadyIn("stick1");
  Form3& f3 = ListWindow({card});
  ASSERT_EQ(f3.ListView2->rows()->text(0), QString::fromStdString(card));
  f3.ListView2->rows()->setChecked(0, false);  // the card is a source here, not a destination
  Form4& f4 = Next(f3);
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 5); }));
  // A whole-drive source logs each of its top-level entries by name alone, not by full path.
  EXPECT_EQ(Log(f4), (QStringList{kFirst, QStringLiteral("DCIM copied"), QStringLiteral("notes.txt copied"),
                                  Verified(1), kNext}));
  EXPECT_EQ(ReadFile(stick1 + "DCIM/img1.jpg"), "1");
}

// With Preserve set to "1", src/docs/a.txt keeps its parent folder and lands as docs/a.txt on the
// stick, matching the preview row; nothing is written at the stick's root.
TEST_F(SingleSlotTest, FilesGoWhereTheListWindowsPreviewSaysAtTheStoredDepth) {
  WriteSetting(QStringLiteral("Preserve"), QStringLiteral("1"));
  const std::string stick1 = StickAlreadyIn("stick1");
  const std::string a = dir.Write("src/docs/a.txt", "A");
  Form3& f3 = ListWindow({a});
  f3.destinations()->PushButton10_Click();  // Refresh List rebuilds the preview with the new row
  ASSERT_EQ(f3.ListView3->rows()->count(), 1);
  EXPECT_EQ(f3.ListView3->rows()->text(0),
            QString::fromStdString(a + " will be copied to " + stick1 + Native("docs/a.txt")));
  Form4& f4 = Next(f3);
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 3); }));
  EXPECT_EQ(ReadFile(stick1 + "docs/a.txt"), "A");
  EXPECT_FALSE(fs::exists(stick1 + "a.txt"));
}

TEST_F(SingleSlotTest, AStickInsertedDuringARunWaitsForTheRunToEnd) {
  Gate gate;
  StickAlreadyIn("stick1");
  const std::string a = Source("a.txt");
  Form3& f3 = ListWindow({a});
  Form4& f4 = HeldRun(gate, f3);
  EXPECT_TRUE(IsBusy(&f4));

  const std::string stick2 = Stick("stick2");
  // The list window sees stick2 arrive even while the run is held.
  ASSERT_TRUE(WaitFor([&] { return f3.ListView2->rows()->count() == 2; }));
  QApplication::processEvents();
  EXPECT_EQ(Log(f4), QStringList{kFirst}) << "no run starts inside another";
  gate.Open();

  // The list window ticks both sticks; the waiting run serves the new one only: the first,
  // still in, was filled already.
  ASSERT_TRUE(WaitFor([&] { return Log(f4).count(kNext) == 2; }));
  const QString copied = QString::fromStdString(a) + " copied";
  // No verify lines appear: these copies came from the probed tools, not from the engine's own.
  EXPECT_EQ(Log(f4), (QStringList{kFirst, copied, kNext, QStringLiteral("USB #2 inserted"), copied, kNext}));
  EXPECT_EQ(f4.usbCounter(), 3) << "one count per stick";
  EXPECT_EQ(probe->Copied(), (std::vector<std::string>{a, a})) << "each stick filled once";
  EXPECT_TRUE(fs::exists(stick2 + "a.txt"));
}

TEST_F(SingleSlotTest, AStickPulledMidRunIsLeftAloneAndTheNextStartsAfresh) {
  Gate gate;
  const std::string stick1 = StickAlreadyIn("stick1");
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  Form3& f3 = ListWindow({a, b});
  Form4& f4 = HeldRun(gate, f3);

  // The stick is pulled while a.txt is held; once released, neither a nor b counts as copied and
  // the run ends with the removal line.
  fs::remove_all(stick1);
  ASSERT_TRUE(WaitFor([&] { return f4.Label1->text() == QString::fromLatin1(kStatusRemoved.data()); }));
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 3); }));
  EXPECT_EQ(Log(f4), (QStringList{kFirst, QStringLiteral("USB #1 was removed before copying finished"), kNext}));
  EXPECT_EQ(f4.Label1->text(),
            QString::fromStdString(SlotFailedStatus(1, "the drive was removed before copying finished")));
  EXPECT_TRUE(probe->Copied().empty());

  // The new stick starts afresh with both files: four rows, 3 + 4 = 7.
  const std::string stick2 = Stick("stick2");
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 7); }));
  EXPECT_EQ(Log(f4)[3], QStringLiteral("USB #2 inserted"));
  EXPECT_TRUE(fs::exists(stick2 + "a.txt"));
  EXPECT_TRUE(fs::exists(stick2 + "b.txt"));
}

TEST_F(SingleSlotTest, FinishedEmptiesTheLogAndGoesBackToTheListWindow) {
  StickAlreadyIn("stick1");
  Form3& f3 = ListWindow({Source("a.txt")});
  Form4& f4 = Next(f3);
  ASSERT_TRUE(WaitFor([&] { return LogEnds(f4, kNext, 3); }));
  // PushButton1 is "Finished"; with no run going it clears the log, discards the run window and
  // shows the list window again.
  f4.PushButton1->click();
  EXPECT_EQ(f4.ListView1->rows()->count(), 0);
  EXPECT_FALSE(f4.isVisible());
  EXPECT_TRUE(f3.isVisible());
  EXPECT_FALSE(windows().hasForm4()) << "the run window is discarded";

  // The next "Next >" loads a fresh run window that starts counting at 1 again.
  Form4& again = Next(f3);
  ASSERT_TRUE(WaitFor([&] { return LogEnds(again, kNext, 3); }));
  EXPECT_EQ(Log(again).first(), kFirst);
}

TEST_F(SingleSlotTest, FinishedDuringARunEndsAfterTheFileBeingWrittenThenCloses) {
  Gate gate;
  const std::string stick1 = StickAlreadyIn("stick1");
  const std::string a = Source("a.txt");
  const std::string b = Source("b.txt");
  Form3& f3 = ListWindow({a, b});
  Form4& f4 = HeldRun(gate, f3);

  // During a run the click only asks to finish: the window stays open until the held file is done.
  f4.PushButton1->click();
  EXPECT_TRUE(f4.isVisible()) << "the file in hand is finished first";
  EXPECT_EQ(f4.ListView1->rows()->count(), 1) << "a busy window keeps its log";

  // "Eject All" is refused while the run writes. This window has no command that stops the run
  // and leaves it open, so the refusal does not offer one.
  f4.PushButton4->click();
  // The false argument selects the refusal text that offers no stop command, matching this window.
  ASSERT_EQ(prompts.messages(), QStringList{EjectRefusedWhileCopyingMessage(false)});
  EXPECT_FALSE(prompts.messages()[0].contains("stop")) << prompts.messages()[0].toStdString();
  EXPECT_TRUE(prompts.messages()[0].endsWith("Please wait until the copy has finished, then press \"Eject All\" again."));

  gate.Open();
  // Once released, a.txt completes, b.txt is never started, and the window closes by itself.
  ASSERT_TRUE(WaitFor([&] { return !windows().hasForm4(); }));
  EXPECT_TRUE(f3.isVisible());
  EXPECT_TRUE(fs::exists(stick1 + "a.txt"));
  EXPECT_FALSE(fs::exists(stick1 + "b.txt"));
  EXPECT_EQ(probe->Copied(), std::vector<std::string>{a});
}

TEST_F(SingleSlotTest, TheCloseBoxDuringARunWaitsLikeFinished) {
  Gate gate;
  StickAlreadyIn("stick1");
  Form3& f3 = ListWindow({Source("a.txt"), Source("b.txt")});
  Form4& f4 = HeldRun(gate, f3);
  // close() returns false: the close is put off until the file in hand is written, as with
  // Finished.
  EXPECT_FALSE(f4.close());
  EXPECT_TRUE(f4.isVisible());
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return !windows().hasForm4(); }));
  EXPECT_TRUE(f3.isVisible());
  // Closing the run window never ends the program.
  EXPECT_EQ(programEnded, 0);
}

namespace {

// Fills the run window's log through AddLogItem alone, with no run and no stick.
class LogExportTest : public SingleSlotTest {
 protected:
  Form4& RunWindowWith(const QStringList& actions) {
    Form4& f4 = windows().form4();
    // Each action gets its own time stamp in column 0, which the checks read back rather than
    // predict.
    for (const QString& a : actions) f4.AddLogItem(a);
    return f4;
  }
};

}  // namespace

TEST_F(LogExportTest, TheTextFileHoldsEveryRowByteForByte) {
  // Quotes, a tab, non-Latin letters and an empty action show that rows are written without
  // escaping or trimming.
  Form4& f4 = RunWindowWith({QStringLiteral("Copy multiple drives started with USB #1"), QStringLiteral("a=b"),
                             QString::fromUtf8("\"quoted\"\tПривет 写真"), QString()});
  const std::string path = dir / "log.txt";
  prompts.saveFileAnswers.push_back(QString::fromStdString(path));
  f4.PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return prompts.messages().contains(QStringLiteral("Done.")); }));

  // In the system's 8-bit code page: UTF-8 on Linux, the ANSI code page on Windows.
  std::string expected;
  for (int i = 0; i < 4; ++i) {
    // Each line is time, one space, action, then CRLF; the empty action yields the time, a
    // trailing space and CRLF.
    expected += (f4.ListView1->rows()->text(i, 0) + " " + f4.ListView1->rows()->text(i, 1)).toLocal8Bit().toStdString() +
                "\r\n";
  }
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_NE(expected.find("a=b\r\n"), std::string::npos);
  ASSERT_EQ(prompts.shown.front().kind, ScriptedPrompts::Kind::SaveFile);
  EXPECT_EQ(prompts.shown.front().text, QStringLiteral("Save"));
  EXPECT_EQ(prompts.shown.front().extra, QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
  EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Done.")});
  EXPECT_FALSE(IsBusy(&f4));
}

TEST_F(LogExportTest, AnEmptyLogGivesAnEmptyFileAndCancelWritesNothing) {
  Form4& f4 = RunWindowWith({});
  f4.PushButton2->click();  // the dialog is cancelled
  // Only the save dialog was shown: a cancel writes nothing and says nothing.
  EXPECT_EQ(prompts.shown.size(), 1u);
  const std::string path = dir / "empty.txt";
  prompts.saveFileAnswers.push_back(QString::fromStdString(path));
  f4.PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return prompts.messages().contains(QStringLiteral("Done.")); }));
  EXPECT_TRUE(fs::exists(path));
  // An empty log still creates the file, with zero bytes.
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(LogExportTest, AnExistingFileIsReplacedOnlyAfterYes) {
  Form4& f4 = RunWindowWith({QStringLiteral("line")});
  const std::string path = dir.Write("old.txt", "old content");
  // The question is the path followed by a space and a question mark.
  const QString question = QStringLiteral("Are you sure you wish to overwrite ") + QString::fromStdString(path) + " ?";

  prompts.saveFileAnswers.push_back(QString::fromStdString(path));
  // Answering No leaves the old content untouched and shows no "Done.".
  prompts.messageAnswers.push_back(Prompts::Answer::No);
  f4.PushButton2->click();
  EXPECT_EQ(prompts.messages(), QStringList{question});
  EXPECT_EQ(prompts.shown.back().buttons, Prompts::Buttons::YesNo);
  EXPECT_EQ(prompts.shown.back().caption, QStringLiteral("Pellaro"));
  EXPECT_EQ(ReadFile(path), "old content");

  prompts.saveFileAnswers.push_back(QString::fromStdString(path));
  prompts.messageAnswers.push_back(Prompts::Answer::Yes);
  f4.PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return prompts.messages().contains(QStringLiteral("Done.")); }));
  // After Yes the old content is replaced by the log line "time line" and CRLF.
  EXPECT_NE(ReadFile(path).find(" line\r\n"), std::string::npos);
}

TEST_F(LogExportTest, AFileThatCannotBeWrittenIsReportedNotDone) {
  Form4& f4 = RunWindowWith({QStringLiteral("line")});
#ifdef _WIN32
  const std::string folder = dir / "missing";  // no file can be made in a folder that is not there
#else
  // Creating a regular file under /proc fails on Linux, which gives a reliable write error.
  const std::string folder = "/proc";
#endif
  prompts.saveFileAnswers.push_back(QString::fromStdString(folder + kSep + "pellaro-log.txt"));
  f4.PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return !prompts.errorBoxes().isEmpty(); }));
  // The error box names the folder that refused the file and carries the handler's location tag.
  EXPECT_TRUE(prompts.errorBoxes().front().contains(QString::fromStdString("Cannot create a file in " + folder)))
      << prompts.errorBoxes().front().toStdString();
  EXPECT_TRUE(prompts.errorBoxes().front().contains(QStringLiteral("Form4.PushButton2_Click")));
  // Lets any queued events run, so a late "Done." would be caught.
  QApplication::processEvents();
  EXPECT_FALSE(prompts.messages().contains(QStringLiteral("Done.")));
  EXPECT_FALSE(IsBusy(&f4));
}

TEST_F(LogExportTest, TheWorkbookFollowsTheCaptionEqualsAndGapRules) {
  // The probe answers at once that a spreadsheet application is present.
  SetSpreadsheetAppProbe([](QObject*, std::function<void(bool)> answer) { answer(true); });
  // The first row has no action, so only "Time" gets a caption; a row whose time cell is empty
  // moves its action into the first column.
  Form4& f4 = RunWindowWith({QString(), QStringLiteral("a=b=c"), QStringLiteral("gap")});
  // Empties the time cell of the third row, the "gap" row.
  f4.ListView1->rows()->setText(2, 0, QString());
  const QString t1 = f4.ListView1->rows()->text(0, 0);
  const QString t2 = f4.ListView1->rows()->text(1, 0);
  f4.PushButton3->click();
  ASSERT_TRUE(WaitFor([&] { return !prompts.externalsOpened().isEmpty(); }));
  const QString workbook = prompts.externalsOpened().front();
  EXPECT_TRUE(workbook.endsWith(QStringLiteral(".xlsx")));
  // Row 1 holds the captions; "a=b=c" loses its equals signs and becomes "abc" in B3, and "gap",
  // with no time, moves into A4.
  const QMap<QString, QString> expected = {
      {"A1", "Time"}, {"A2", t1}, {"A3", t2}, {"B3", "abc"}, {"A4", "gap"},
  };
  EXPECT_EQ(SheetCells(SheetXml(workbook)), expected);
  // Success shows no message; opening the workbook is the only sign.
  EXPECT_TRUE(prompts.messages().isEmpty());
  QFile::remove(workbook);
}

TEST_F(LogExportTest, WithoutASpreadsheetApplicationBothMessagesShowInOrder) {
  // Without the application both messages appear in this order, and no workbook is opened.
  SetSpreadsheetAppProbe([](QObject*, std::function<void(bool)> answer) { answer(false); });
  Form4& f4 = RunWindowWith({QStringLiteral("line")});
  f4.PushButton3->click();
  EXPECT_EQ(prompts.messages(),
            (QStringList{QStringLiteral("Excel is not installed on this computer. You need to have it installed to use "
                                        "this software without error."),
                         QStringLiteral("Excel is not installed on this computer. You need to have it installed to use "
                                        "this feature.")}));
  EXPECT_TRUE(prompts.externalsOpened().isEmpty());
}

TEST_F(LogExportTest, AnEmptyLogStartsNoSpreadsheet) {
  SetSpreadsheetAppProbe([](QObject*, std::function<void(bool)> answer) { answer(true); });
  Form4& f4 = RunWindowWith({});
  f4.PushButton3->click();
  QApplication::processEvents();
  // An empty log shows nothing at all: no message and no workbook.
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(LogExportTest, ALogOfAHundredThousandRowsExportsWhole) {
  QStringList actions;
  for (int i = 1; i <= 100000; ++i) actions << QStringLiteral("file%1.txt copied").arg(i);
  Form4& f4 = RunWindowWith(actions);
  ASSERT_EQ(f4.ListView1->rows()->count(), 100000);

  const std::string path = dir / "long.txt";
  prompts.saveFileAnswers.push_back(QString::fromStdString(path));
  f4.PushButton2->click();
  // Both exports get up to 60 seconds for this size.
  ASSERT_TRUE(WaitFor([&] { return prompts.messages().contains(QStringLiteral("Done.")); }, 60000));
  const std::string text = ReadFile(path);
  // One line end per row: 100000 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100000);
  const std::string last = f4.ListView1->rows()->text(99999, 0).toStdString() + " file100000.txt copied\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  SetSpreadsheetAppProbe([](QObject*, std::function<void(bool)> answer) { answer(true); });
  f4.PushButton3->click();
  ASSERT_TRUE(WaitFor([&] { return !prompts.externalsOpened().isEmpty(); }, 60000));
  const QString workbook = prompts.externalsOpened().front();
  const QString xml = SheetXml(workbook);
  // The last log row lands in spreadsheet row 100001, since row 1 holds the captions, with its
  // action in column B.
  EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"B100001\" t=\"inlineStr\"><is><t>file100000.txt copied</t>")));
  QFile::remove(workbook);
}
