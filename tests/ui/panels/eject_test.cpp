// "Eject All": the report, the drives it touches, the lists after it, and when it refuses.
#include <QCoreApplication>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "engine/drives/copy_run_flag.h"
#include "platform/sim/folder_drives.h"
#include "support/drives_gui_fixture.h"
#include "ui/common/background_work.h"
#include "ui/common/window.h"
#include "ui/panels/drives_eject.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::Drive;
using pellaro::test::DrivesGuiTest;
using pellaro::test::WaitFor;

namespace {

// Fixture for the "Eject All" tests: the helper below presses the button and waits for the
// background ejection to finish.
class EjectTest : public DrivesGuiTest {
 protected:
  // Presses "Eject All" in Form6 and waits for the end.
  void EjectAll() {
    // PushButton19 is Form6's "Eject All" button. The click only starts the ejection, so the
    // helper polls IsEjecting for up to 60000 ms. Because ASSERT_TRUE sits in a helper, a timeout
    // returns from the helper alone and the calling test goes on to its own checks.
    windows().form6().PushButton19->click();
    ASSERT_TRUE(WaitFor([] { return !IsEjecting(); }, 60000));
  }
};

}  // namespace

TEST_F(EjectTest, TwoDrivesGiveOneBoxWithALineForEach) {
  // Only E and F are ejected. C is fixed, D is optical, and G's false flag marks it as an empty
  // drive. F's blank label still gives a line, because a letter drive is named by its letter: E's
  // line says "E", not "STICK".
  drives->drives = {Drive("C:\\", "SYSTEM", DriveKind::Fixed), Drive("E:\\", "STICK"), Drive("F:\\", ""),
                    Drive("G:\\", "", DriveKind::Removable, false), Drive("D:\\", "", DriveKind::Optical)};
  windows().form6().show();
  EjectAll();
  // Both drives share one message box. Each line is preceded by "\r\n", so the text starts with a
  // line break.
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_EQ(prompts.messages()[0], QStringLiteral("\r\nDrive E can safely be removed.\r\nDrive F can safely be removed."));
  EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Pellaro"));
  EXPECT_EQ(prompts.shown[0].buttons, Prompts::Buttons::Ok);
  // Drives are ejected in list order, E before F.
  EXPECT_EQ(drives->ejected(), (std::vector<std::string>{"E:\\", "F:\\"})) << "no fixed, optical or empty drive";
  // The busy pointer is gone once the ejection has finished.
  EXPECT_FALSE(IsBusy(&windows().form6()));
}

TEST_F(EjectTest, FolderDrivesAreNamedByLabelOrFolderAndDropOutOfBothLists) {
  // Each subfolder of "drives" acts as a drive. STICK-A's .label file names it "Sales Team", with
  // the trailing newline dropped. STICK-B has no label and is named by its folder.
  const std::string folder = dir.MakeDir("drives");
  dir.Write("drives/STICK-A/.label", "Sales Team\n");
  dir.MakeDir("drives/STICK-B");
  UseFolderDrives(QString::fromStdString(folder));
  // From here the monitor reads the folder provider, so the fixture's fake drives are no longer
  // used.
  drives = nullptr;
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  ASSERT_EQ(f6.ListView2->rows()->count(), 2);
  ASSERT_EQ(f3.ListView2->rows()->count(), 2);

  // The button is clicked directly, not through EjectAll, so the busy pointer can be checked
  // before the wait.
  f6.PushButton19->click();
  EXPECT_TRUE(IsBusy(&f6)) << "the window shows the busy pointer while the drives are prepared";
  ASSERT_TRUE(WaitFor([] { return !IsEjecting(); }, 60000));
  EXPECT_FALSE(IsBusy(&f6));
  EXPECT_EQ(prompts.messages(),
            QStringList{"\r\nDrive Sales Team can safely be removed.\r\nDrive STICK-B can safely be removed."});
  // Ejecting a folder drive leaves an .ejected file in its folder.
  EXPECT_TRUE(std::filesystem::exists(folder + "/STICK-A/.ejected"));
  // Both Form6 and Form3 rebuild their drive lists after the ejection, and the ejected drives drop
  // out of each.
  EXPECT_EQ(f6.ListView2->rows()->count(), 0);
  EXPECT_EQ(f3.ListView2->rows()->count(), 0);
}

TEST_F(EjectTest, ABusyDriveIsPassedOverInSilenceAndTheOthersStillEjected) {
  const std::string folder = dir.MakeDir("drives");
  dir.Write("drives/A/.busy", "");
  dir.MakeDir("drives/B");
  // Folder A holds a .busy file, so its ejection fails. The small retry numbers keep the retries
  // on A brief.
  driveMonitor().SetProvider(std::make_unique<FolderDrives>(folder, EjectRetryPolicy{10, std::chrono::milliseconds(5)}));
  drives = nullptr;
  Form6& f6 = windows().form6();
  EjectAll();
  // A gets no line in the report and no error box of its own, while B is still ejected and
  // reported.
  EXPECT_EQ(prompts.messages(), QStringList{"\r\nDrive B can safely be removed."});
  // A's row stays in Form6's drive list because it was never ejected.
  EXPECT_EQ(Rows(f6.ListView2), QStringList{QString::fromStdString(dir / "drives/A/") + "|A|Ready|x"});
}

TEST_F(EjectTest, NothingToEjectShowsNoBoxButRebuildsTheLists) {
  // The only drive is fixed, so nothing is ejected.
  drives->drives = {Drive("/", "", DriveKind::Fixed)};
  Form6& f6 = windows().form6();
  // The stale row shows that the list is rebuilt even when nothing was ejected.
  f6.ListView2->rows()->append({"stale", "", ""}, true);
  int finished = 0;
  // ejectFinished still fires once, with an empty report. Connecting with f6 as context ties the
  // lambda's lifetime to the window.
  QObject::connect(&driveMonitor(), &DriveMonitor::ejectFinished, &f6, [&](const QString& report) {
    EXPECT_TRUE(report.isEmpty());
    ++finished;
  });
  EjectAll();
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(f6.ListView2->rows()->count(), 0);
  EXPECT_TRUE(drives->ejected().empty());
}

TEST_F(EjectTest, NoDrivePreparedShowsNoBox) {
  drives->drives = {Drive("E:\\", "STICK")};
  // The provider is asked once for E but answers kEjectBusy. With no drive prepared, no box is
  // shown.
  drives->codes = {{"E:\\", kEjectBusy}};
  EjectAll();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(drives->ejected().size(), 1u);
}

TEST_F(EjectTest, RefusedWhileACopyRunIsWriting) {
  drives->drives = {Drive("E:\\", "STICK")};
  {
    // While the CopyRunScope lives, a copy run counts as writing. The click is refused at once: no
    // ejection starts, a warning holds the refusal text, and no drive is touched.
    CopyRunScope copying;
    windows().form6().PushButton19->click();
    EXPECT_FALSE(IsEjecting());
    ASSERT_EQ(prompts.messages(), QStringList{EjectRefusedWhileCopyingMessage()});
    // The main window stops a run with "Stop Copying": the refusal may say so.
    EXPECT_TRUE(prompts.messages()[0].contains("Please wait until the copy has finished (or stop it), then press"));
    EXPECT_EQ(prompts.shown[0].icon, Prompts::Icon::Warning);
    EXPECT_TRUE(drives->ejected().empty());
  }
  // Once the scope has ended, the same button ejects normally.
  EjectAll();
  EXPECT_EQ(drives->ejected().size(), 1u);
}

TEST_F(EjectTest, TheRunWindowShowsTheBusyPointerAndAFailureIsReported) {
  // This provider throws for E only, so F's ejection must still run after E's failure.
  struct Throwing : test::FakeDrives {
    int Eject(const std::string& root) override {
      if (root == "E:\\") throw std::runtime_error("Device not ready");
      return FakeDrives::Eject(root);
    }
  };
  auto throwing = std::make_unique<Throwing>();
  throwing->drives = {Drive("E:\\", "A"), Drive("F:\\", "B")};
  driveMonitor().SetProvider(std::move(throwing));
  drives = nullptr;
  Form4& f4 = windows().form4();
  // DrivesEject is called directly here, and the busy pointer shows on Form4.
  DrivesEject();
  EXPECT_TRUE(IsBusy(&f4));
  DrivesEject();  // a second press while the first runs does nothing
  ASSERT_TRUE(WaitFor([] { return !IsEjecting(); }, 60000));
  EXPECT_FALSE(IsBusy(&f4));
  // The exception becomes a single error box that starts with the exception's own message. F's
  // line is still reported in the normal message.
  ASSERT_EQ(prompts.errorBoxes().size(), 1);
  EXPECT_TRUE(prompts.errorBoxes()[0].startsWith(
      QStringLiteral("Device not ready\r\nin Kestrium2021/08/31.Drives.DrivesEject at line 112")));
  EXPECT_TRUE(prompts.messages().contains(QStringLiteral("\r\nDrive F can safely be removed.")));
}

namespace {

// Ejects that take their time: each waits until the test lets it go, or a short while.
struct SlowDrives : test::FakeDrives {
  // This is a shared_future, so every ejection can wait on the one promise. A default-constructed
  // future is not valid, so no ejection waits unless hold is set.
  std::shared_future<void> hold;  // when set, every ejection waits for it
  std::chrono::milliseconds pause{0};
  // The counters are atomic because Eject runs on the ejection thread while the test reads them
  // from the main thread.
  std::atomic<int> entered{0};
  std::atomic<int> ended{0};
  int Eject(const std::string& root) override {
    ++entered;
    if (hold.valid()) hold.wait();
    std::this_thread::sleep_for(pause);
    const int code = FakeDrives::Eject(root);
    ++ended;
    return code;
  }
};

// The monitor's backend, while the test keeps the drives: they outlive a monitor that goes.
void UseDrives(const std::shared_ptr<SlowDrives>& slow) {
  // Forward keeps a shared_ptr to the SlowDrives. When the monitor is deleted with its provider,
  // the counters and the ejected list survive for the test to read.
  struct Forward : DriveProvider {
    std::shared_ptr<SlowDrives> to;
    std::vector<DriveInfo> Drives() override { return to->Drives(); }
    int Eject(const std::string& root) override { return to->Eject(root); }
  };
  auto forward = std::make_unique<Forward>();
  forward->to = slow;
  driveMonitor().SetProvider(std::move(forward));
}

}  // namespace

TEST_F(EjectTest, TheEndOfTheProgramWaitsForAnEjectionUnderWay) {
  auto slow = std::make_shared<SlowDrives>();
  slow->drives = {Drive("E:\\", "STICK")};
  slow->pause = std::chrono::milliseconds(300);
  UseDrives(slow);
  drives = nullptr;
  DrivesEject();
  // The ejection has entered Eject and is sleeping for 300 ms when the monitor is deleted.
  ASSERT_TRUE(WaitFor([&] { return slow->entered.load() == 1; }));
  // The program ends: the application object takes its drive monitor with it.
  delete &driveMonitor();
  EXPECT_EQ(slow->ended.load(), 1) << "no ejection thread outlives the program";
  EXPECT_FALSE(IsEjecting()) << "a new monitor starts afresh";
}

TEST_F(EjectTest, AnEjectionStuckInTheSystemHoldsTheEndOfTheProgramABoundedTimeOnly) {
  auto slow = std::make_shared<SlowDrives>();
  slow->drives = {Drive("E:\\", "A"), Drive("F:\\", "B")};
  std::promise<void> release;
  slow->hold = release.get_future().share();
  UseDrives(slow);
  drives = nullptr;
  DrivesEject();
  // E's ejection is held on the promise, which is not yet set when the monitor goes.
  ASSERT_TRUE(WaitFor([&] { return slow->entered.load() == 1; }));
  // The delete returns while the ejection is still blocked, showing that the wait at the end of
  // the program is bounded.
  delete &driveMonitor();
  EXPECT_EQ(slow->ended.load(), 0) << "the monitor went while the ejection was still held";
  // After the release, the leftover work runs to its end within 30 seconds. It finishes E but does
  // not start F.
  release.set_value();
  EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(30)));
  EXPECT_EQ(slow->ejected(), std::vector<std::string>{"E:\\"}) << "no further drive after the program's end";
  // Processing any queued events shows that no report reaches a program whose monitor has gone.
  QCoreApplication::processEvents();
  EXPECT_TRUE(prompts.shown.empty()) << "nothing is reported to a program that has ended";
}
