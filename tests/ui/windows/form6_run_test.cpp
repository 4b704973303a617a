// "Start Copying" end to end, offscreen: folder drives, batches side by side, stop, failures.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "engine/copy/copy_run.h"
#include "support/gui_fixture.h"
#include "ui/common/background_work.h"
#include "ui/common/report_list.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"
#include "ui/panels/preview.h"
#include "ui/windows/form6.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::GuiTest;
using pellaro::test::ReadFile;
using pellaro::test::WaitFor;

namespace {

// A copy routine that records what it is asked and holds every copy until the test opens it.
class Gate {
 public:
  std::atomic<bool> open{false};
  std::function<CopyOutcome(const std::string& src, const std::string& dst)> outcome;

  CopyRoutine routine() {
    return [this](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
      {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(src, dst);
      }
      ++inFlight_;
      while (!open.load()) {
        if (!progress(0, 1)) {
          --inFlight_;
          return CopyOutcome{false, true, "Cancelled"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      --inFlight_;
      return outcome ? outcome(src, dst) : CopyOutcome{true, false, {}};
    };
  }
  std::vector<std::pair<std::string, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int inFlight() const { return inFlight_.load(); }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> calls_;
  std::atomic<int> inFlight_{0};
};

class Form6Run : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Folder drives: every folder of dir/drives is a removable drive, listed and ticked.
    UseFolderDrives(QString::fromStdString(dir.MakeDir("drives")));
  }

  Form6& form() { return windows().form6(); }

  // Plugs in n folder drives and lists them with "Refresh List".
  std::vector<std::string> AddDrives(int n) {
    std::vector<std::string> roots;
    for (int i = 1; i <= n; ++i) {
      dir.MakeDir("drives/D" + std::to_string(i));
      roots.push_back(dir / ("drives/D" + std::to_string(i) + "/"));
    }
    form().PushButton10->click();
    const ReportListModel* rows = form().ListView2->rows();
    EXPECT_EQ(rows->count(), n);
    for (int i = 0; i < rows->count() && i < n; ++i) {
      EXPECT_EQ(rows->text(i).toStdString(), roots[static_cast<size_t>(i)]);
      EXPECT_TRUE(rows->checked(i));
    }
    return roots;
  }
  void AddSources(const std::vector<std::string>& sources) {
    for (const auto& s : sources) form().ListView1->rows()->append({QString::fromStdString(s)});
    CorrelateListviewsWrapper();
  }
  QString Status(const std::string& root) {
    const ReportListModel* rows = form().ListView2->rows();
    for (int i = 0; i < rows->count(); ++i) {
      if (rows->text(i) == QString::fromStdString(root)) return rows->text(i, 3);
    }
    return "<no row>";
  }
  bool DoneShown() {
    for (const QString& m : prompts.messages()) {
      if (m.startsWith("Done.")) return true;
    }
    return false;
  }
  void Start() {
    form().PushButton2->click();
  }
};

}  // namespace

TEST_F(Form6Run, CopiesEverySourceOntoEveryFolderDriveAtTheChosenDepth) {
  const std::string a = dir.Write("src/docs/a.txt", "alpha");
  dir.Write("src/photos/p1.jpg", "p1");
  dir.Write("src/photos/trip/p2.jpg", "p2");
  const auto roots = AddDrives(3);
  form().Text2->setText("1");
  AddSources({a, dir / "src/photos/"});
  form().show();
  Start();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(), QStringList({"Done."}));
  for (const auto& root : roots) {
    EXPECT_EQ(ReadFile(root + "docs/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(root + "photos/p1.jpg"), "p1");
    EXPECT_EQ(ReadFile(root + "photos/trip/p2.jpg"), "p2");
    // "Verify after copying" is on by default: the closing rebuild of the preview keeps the state.
    EXPECT_EQ(Status(root), "Verified");
  }
  EXPECT_EQ(form().Label1->text(), "Status: Ready");
  EXPECT_EQ(form().PushButton2->text(), "Start Copying");
  EXPECT_FALSE(IsBusy(&form()));
  EXPECT_FALSE(form().Timer1->isActive());
  EXPECT_FALSE(form().Timer2->isActive());
  EXPECT_FALSE(form().copying());
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
  pellaro::test::Grab(&form(), QString::fromStdString(std::getenv("PELLARO_GRAB_DIR") ? std::string(std::getenv("PELLARO_GRAB_DIR")) + "/form6-after-run.png" : dir / "form6-after-run.png"));
}

TEST_F(Form6Run, TheWindowStaysFreeWhileABatchIsWrittenSideBySide) {
  const auto roots = AddDrives(4);
  AddSources({dir.Write("s1.txt", "1"), dir.Write("s2.txt", "2"), dir.Write("s3.txt", "3")});
  Gate gate;
  form().copyRoutine = gate.routine();
  form().Option1->click();  // 2 drives at a time
  Start();
  // The click has returned while the copies are held: nothing waits on the window's thread.
  EXPECT_TRUE(form().copying());
  EXPECT_EQ(form().PushButton2->text(), "Stop Copying");
  EXPECT_TRUE(IsBusy(&form()));
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  // Both drives of the first batch show the growing indicator and how far they are; the others
  // wait, "Ready".
  ASSERT_TRUE(WaitFor([&] { return Status(roots[0]) == "Copying... 0%" && Status(roots[1]) == "Copying... 0%"; }));
  ASSERT_TRUE(WaitFor([&] { return form().Label1->text().startsWith("Status: Copying...."); }));
  EXPECT_EQ(Status(roots[2]), "Ready");
  EXPECT_EQ(Status(roots[3]), "Ready");
  EXPECT_EQ(gate.calls().size(), 2u);

  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  const auto calls = gate.calls();
  ASSERT_EQ(calls.size(), 12u);
  // Source rows outer, batches of two drives inner.
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string source = dir / ("s" + std::to_string(i / 4 + 1) + ".txt");
    EXPECT_EQ(calls[i].first, source) << i;
    const size_t batch = (i % 4) / 2;
    const std::string dest = calls[i].second;
    EXPECT_TRUE(dest.rfind(roots[batch * 2], 0) == 0 || dest.rfind(roots[batch * 2 + 1], 0) == 0) << dest;
  }
}

TEST_F(Form6Run, StopLetsTheFilesBeingWrittenFinishThenSaysDone) {
  const auto roots = AddDrives(4);
  AddSources({dir.Write("s1.txt", "1"), dir.Write("s2.txt", "2")});
  Gate gate;
  form().copyRoutine = gate.routine();
  Start();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  form().PushButton19->click();  // "Eject All" while the sticks are written: refused
  EXPECT_EQ(prompts.messages(), QStringList({EjectRefusedWhileCopyingMessage()}));
  prompts.shown.clear();
  form().PushButton2->click();  // "Stop Copying"
  EXPECT_EQ(form().PushButton2->text(), "Stop Copying");  // until the run has ended
  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(gate.calls().size(), 2u);
  EXPECT_EQ(prompts.messages(), QStringList({"Done."}));
  for (const auto& root : roots) EXPECT_EQ(Status(root), "Stopped") << root;
  EXPECT_EQ(form().PushButton2->text(), "Start Copying");
  EXPECT_EQ(form().Label1->text(), "Status: Ready");
}

TEST_F(Form6Run, ClosingTheWindowStopsTheCopyAtOnce) {
  AddDrives(2);
  AddSources({dir.Write("s1.txt", "1")});
  Gate gate;  // never opened: only a cancel ends the copies
  form().copyRoutine = gate.routine();
  form().show();
  Start();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  form().close();
  EXPECT_FALSE(form().copying());
  EXPECT_EQ(programEnded, 1);
  // The copies stop at once, without the window waiting for them.
  EXPECT_TRUE(WaitFor([&] { return gate.inFlight() == 0; }));
  EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(30)));
  EXPECT_FALSE(DoneShown());
}

TEST_F(Form6Run, ClosingTheWindowDuringAFlushDoesNotWaitForIt) {
  AddDrives(1);
  AddSources({dir.Write("s1.txt", "1")});
  // A flush cannot be cut short: this one holds until the test lets it go (after a while, should
  // the window wait for it).
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> letGo{false};
  std::atomic<bool> flushing{false};
  form().syncDrive = [&flushing, released](const std::string&) {
    flushing = true;
    released.wait();
    return true;
  };
  form().show();
  Start();
  ASSERT_TRUE(WaitFor([&] { return flushing.load(); }));
  std::thread safety([&, released] {
    if (released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout && !letGo.exchange(true)) {
      release.set_value();
    }
  });
  form().close();
  const bool heldAtClose = !letGo.load();
  if (!letGo.exchange(true)) release.set_value();
  safety.join();
  EXPECT_TRUE(heldAtClose) << "the window closed while the flush still held";
  EXPECT_EQ(programEnded, 1);
  EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(30)));
  QCoreApplication::processEvents();
  EXPECT_FALSE(DoneShown()) << "a run cut short by the close reports nothing";
}

TEST_F(Form6Run, FailedDrivesReadFailedAndAreNamedUnderDone) {
  auto roots = AddDrives(3);
  const std::string a = dir.Write("src/a.txt", "a");
  const std::string b = dir.Write("src/b.txt", "b");
  AddSources({a, b});
  Gate gate;
  gate.outcome = [&](const std::string& src, const std::string& dst) {
    if (dst.rfind(roots[1], 0) == 0 && src == b) return CopyOutcome{false, false, "Cannot write b.txt: The drive is full."};
    return CopyOutcome{true, false, {}};
  };
  form().copyRoutine = gate.routine();
  Start();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  // The third drive is pulled out while the first batch is written; the list follows it.
  fs::remove_all(roots[2]);
  WaitFor([&] { return form().ListView2->rows()->count() == 2; }, 5000);
  // Rows that come back in another order still get their own statuses.
  form().ListView2->rows()->swapTexts(0, 1);
  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_EQ(prompts.messages()[0],
            QString::fromStdString("Done.\r\n" + roots[1] + " failed: Cannot write b.txt: The drive is full.\r\n" +
                                   roots[2] + " failed: the drive was removed."));
  EXPECT_EQ(Status(roots[0]), "Ready");
  EXPECT_EQ(Status(roots[1]), "Failed");
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(Form6Run, TheClosingMessageNamesAFailedDrivesPortWhereOneIsKnown) {
  dir.Write("drives/D1/.port", "Port_#0003.Hub_#0002\n");
  dir.Write("drives/D3/.port", "1-4\n");
  auto roots = AddDrives(3);
  EXPECT_EQ(form().ListView2->rows()->text(0, 2), QString::fromUtf8("Hub 2 \u00b7 Port 3"));
  const std::string a = dir.Write("src/a.txt", "a");
  const std::string b = dir.Write("src/b.txt", "b");
  AddSources({a, b});
  Gate gate;
  gate.outcome = [&](const std::string& src, const std::string&) {
    if (src == b) return CopyOutcome{false, false, "Cannot write b.txt: The drive is full."};
    return CopyOutcome{true, false, {}};
  };
  form().copyRoutine = gate.routine();
  Start();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  // The third drive goes while the first batch is written: its row is gone, its port is not.
  fs::remove_all(roots[2]);
  WaitFor([&] { return form().ListView2->rows()->count() == 2; }, 5000);
  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_EQ(prompts.messages()[0],
            QString::fromUtf8("Done.\r\nHub 2 \u00b7 Port 3 failed: Cannot write b.txt: The drive is full.\r\n") +
                QString::fromStdString(roots[1]) + " failed: Cannot write b.txt: The drive is full.\r\n" +
                QString::fromUtf8("Bus 1 \u00b7 Port 4 failed: the drive was removed."));
  EXPECT_EQ(Status(roots[0]), "Failed");
  EXPECT_EQ(Status(roots[1]), "Failed");
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(Form6Run, RefusalsComeBeforeAnythingStarts) {
  const auto roots = AddDrives(2);
  Gate gate;
  gate.open = true;
  form().copyRoutine = gate.routine();

  // Nothing in the preview.
  Start();
  EXPECT_EQ(prompts.messages(), QStringList({"No files added."}));

  // A batch size below 1.
  AddSources({dir.Write("a.txt", "a")});
  form().Option4->click();
  form().Text1->setText("0");
  prompts.shown.clear();
  Start();
  EXPECT_EQ(prompts.messages(), QStringList({kBatchTooSmallMessage}));

  // A batch size that is no number: the conversion is reported, then the run refused.
  form().Text1->setText("abc");
  prompts.shown.clear();
  Start();
  ASSERT_EQ(prompts.messages().size(), 2);
  EXPECT_TRUE(prompts.messages()[0].startsWith("Type mismatch\r\nin Kestrium2021/08/31.Form6.USBCopy at line 122\r\r"));
  EXPECT_EQ(prompts.messages()[1], kBatchTooSmallMessage);

  // A source folder that holds the drives.
  form().Text1->setText("2");
  form().ListView1->rows()->append({QString::fromStdString(dir / "drives/")});
  CorrelateListviewsWrapper();
  prompts.shown.clear();
  Start();
  EXPECT_EQ(prompts.messages(), QStringList({QString::fromStdString(SelfCopyMessage(dir / "drives/", roots[0]))}));

  EXPECT_TRUE(gate.calls().empty());
  EXPECT_EQ(form().PushButton2->text(), "Start Copying");
  EXPECT_FALSE(IsBusy(&form()));
  EXPECT_FALSE(form().Timer1->isActive() || form().Timer2->isActive());
}

TEST_F(Form6Run, AStalePreviewStartsARunThatCopiesNothing) {
  AddDrives(1);
  AddSources({dir.Write("a.txt", "a")});
  form().ListView1->rows()->clear();  // as the remove-by-text commands leave it: no rebuild
  Gate gate;
  gate.open = true;
  form().copyRoutine = gate.routine();
  Start();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(), QStringList({"Done."}));
  EXPECT_TRUE(gate.calls().empty());
}

TEST_F(Form6Run, AStickPluggedInDuringARunReadsNotCopiedAndIsNamedUnderDone) {
  const auto roots = AddDrives(2);
  AddSources({dir.Write("s1.txt", "1")});
  Gate gate;
  form().copyRoutine = gate.routine();
  form().show();
  Start();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  dir.MakeDir("drives/D3");
  const std::string late = dir / "drives/D3/";
  ASSERT_TRUE(WaitFor([&] { return form().ListView2->rows()->count() == 3; }));
  EXPECT_EQ(Status(late), "Not copied") << "a stick that is not part of the run never reads Ready";
  EXPECT_TRUE(Status(roots[0]).startsWith("Copying")) << "the drives of the run keep their state through the re-list";
  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(),
            QStringList{"Done.\r\n" + QString::fromStdString(late) + " was not copied: it was not ticked when the copy started."});
  EXPECT_EQ(Status(late), "Not copied");
  for (const auto& root : roots) EXPECT_EQ(Status(root), "Ready") << root;
  EXPECT_FALSE(fs::exists(late + "s1.txt"));
  // The next run takes it: it reads Ready as soon as the preview is rebuilt.
  CorrelateListviewsWrapper();
  EXPECT_EQ(Status(late), "Ready");
}

// "Retry Failed Drives": a drive fails for a cause on the drive itself (a folder stands where a
// file must go), the user fixes it, and the retry writes that drive alone with the same list and
// options. The good drives are probed by taking their files away after the first run: a retry
// that wrote them would put the files back.
TEST_F(Form6Run, RetryFailedDrivesFillsOnlyTheDriveThatFailed) {
  const auto roots = AddDrives(3);
  const std::string a = dir.Write("src/docs/a.txt", "alpha");
  const std::string b = dir.Write("src/docs/b.txt", "beta");
  dir.Write("drives/D2/docs/a.txt/mine.txt", "in the way");
  form().Text2->setText("1");
  form().Option2->click();  // 3 drives at a time
  AddSources({a, b});
  form().show();
  QPushButton* retry = Control<QPushButton>(&form(), "PushButton20");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), "Retry Failed Drives");
  EXPECT_FALSE(retry->isEnabled()) << "nothing to retry before a run";

  Start();
  EXPECT_FALSE(retry->isEnabled()) << "not while a run goes";
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_TRUE(prompts.messages()[0].contains(QString::fromStdString(roots[1]) + " failed")) << prompts.messages()[0].toStdString();
  EXPECT_EQ(Status(roots[1]), "Failed");
  EXPECT_TRUE(retry->isEnabled());
  for (const std::string& good : {roots[0], roots[2]}) {
    EXPECT_EQ(Status(good), "Verified");
    fs::remove_all(good + "docs");
  }

  // The user fixes the drive and changes the window: the retry takes the list and options of the run.
  fs::remove_all(roots[1] + "docs/a.txt");
  form().Text2->setText("0");
  form().ListView1->rows()->clear();
  CorrelateListviewsWrapper();
  const QString before[] = {Status(roots[0]), Status(roots[2])};
  EXPECT_EQ(before[0], "Ready") << "the preview's rebuild";
  prompts.shown.clear();
  retry->click();
  EXPECT_EQ(form().PushButton2->text(), "Stop Copying") << "a retry is stopped like any run";
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(), QStringList({"Done."}));
  EXPECT_EQ(ReadFile(roots[1] + "docs/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(roots[1] + "docs/b.txt"), "beta");
  EXPECT_EQ(Status(roots[1]), "Verified");
  for (size_t k : {0u, 2u}) {
    EXPECT_FALSE(fs::exists(roots[k] + "docs")) << roots[k] << " was written by the retry";
    EXPECT_EQ(Status(roots[k]), before[k / 2]) << "a drive the retry leaves alone keeps its state";
  }
  EXPECT_FALSE(retry->isEnabled()) << "nothing failed any more";
  EXPECT_EQ(form().PushButton2->text(), "Start Copying");
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

// Failed drives that were pulled out or unticked are not retried and are named; the button is
// enabled only while a failed drive is listed and ticked.
TEST_F(Form6Run, RetryNamesTheFailedDrivesItCannotReach) {
  const auto roots = AddDrives(4);
  const std::string a = dir.Write("src/a.txt", "alpha");
  for (const char* d : {"D2", "D3", "D4"}) dir.Write(std::string("drives/") + d + "/a.txt/mine.txt", "in the way");
  AddSources({a});
  QPushButton* retry = form().PushButton20;
  Start();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Status(roots[static_cast<size_t>(i)]), "Failed") << i;
  ASSERT_TRUE(retry->isEnabled());

  // D2 is fixed, D3 is pulled out, D4 is unticked (fixed, but the user keeps it out).
  fs::remove_all(roots[1] + "a.txt");
  fs::remove_all(roots[3] + "a.txt");
  fs::remove_all(roots[2]);
  ASSERT_TRUE(WaitFor([&] { return form().ListView2->rows()->count() == 3; }));
  ReportListModel* rows = form().ListView2->rows();
  for (int i = 0; i < rows->count(); ++i) {
    if (rows->text(i).toStdString() == roots[3]) rows->setChecked(i, false);
  }
  ASSERT_TRUE(retry->isEnabled()) << "D2 is still there to retry";
  prompts.shown.clear();
  retry->click();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(),
            QStringList{"Done.\r\n" + QString::fromStdString(roots[2]) +
                        " was not retried: it is no longer plugged in.\r\n" + QString::fromStdString(roots[3]) +
                        " was not retried: it is not ticked."});
  EXPECT_EQ(ReadFile(roots[1] + "a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(roots[3] + "a.txt")) << "an unticked drive is never written";
  EXPECT_EQ(Status(roots[3]), "Failed") << "a failed drive the retry left out still reads so";
  EXPECT_FALSE(retry->isEnabled()) << "the failed drives left are unticked or gone";

  // Ticking D4 again makes it a drive to retry; so does D3 coming back, fixed.
  for (int i = 0; i < rows->count(); ++i) {
    if (rows->text(i).toStdString() == roots[3]) rows->setChecked(i, true);
  }
  EXPECT_TRUE(retry->isEnabled());
  dir.MakeDir("drives/D3");
  ASSERT_TRUE(WaitFor([&] { return form().ListView2->rows()->count() == 4; }));
  prompts.shown.clear();
  retry->click();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(), QStringList({"Done."}));
  EXPECT_EQ(ReadFile(roots[2] + "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(roots[3] + "a.txt"), "alpha");
  EXPECT_FALSE(retry->isEnabled());

  // With nothing failed, a new run that fails nothing leaves nothing to retry either; a click on
  // the disabled button does nothing.
  prompts.shown.clear();
  retry->click();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_FALSE(form().copying());
}
