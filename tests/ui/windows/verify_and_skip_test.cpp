// The main window's "Verify after copying" and "Skip files that are already on the drive",
// offscreen on folder drives: what a click stores, and what the runs of both methods do with it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/single_slot/slot_session.h"
#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form6.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::test;

namespace {

class VerifyAndSkip : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    drives = QString::fromStdString(dir.MakeDir("drives"));
    UseFolderDrives(drives);
  }
  void TearDown() override {
    navigator.reset();  // the run windows wait for their workers as they go
    Form4::UseCopyTools({});
    GuiTest::TearDown();
  }

  Form6& form() { return windows().form6(); }
  QCheckBox* Box(const char* name) { return Control<QCheckBox>(&form(), name); }
  QString Stored(const char* key) { return ReadSetting(QString::fromLatin1(key), QStringLiteral("<none>")); }
  // Sets a box the way a user does: a click, only when it is not as wanted.
  void Tick(const char* name, bool on) {
    QCheckBox* box = Box(name);
    if (box->isChecked() != on) box->click();
    ASSERT_EQ(box->isChecked(), on);
  }

  // A stick that is in before the windows look at the drives.
  std::string Stick(const std::string& name) {
    dir.MakeDir("drives/" + name);
    UseFolderDrives(drives);
    return dir / ("drives/" + name + "/");
  }

  // "Start Copying" on the main window with these sources onto every listed drive; every
  // status a drive row shows during the run is written down.
  void RunMainWindow(const std::vector<std::string>& sources) {
    Form6& f = form();
    f.PushButton10->click();  // "Refresh List"
    for (const auto& s : sources) f.ListView1->rows()->append({QString::fromStdString(s)});
    CorrelateListviewsWrapper();
    f.show();
    seen.clear();
    const ReportListModel* rows = f.ListView2->rows();
    const auto connection = QObject::connect(rows, &ReportListModel::dataChanged, [&, rows](const QModelIndex& from) {
      if (from.column() == 3) seen << rows->text(from.row(), 3);
    });
    f.PushButton2->click();
    EXPECT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
    QObject::disconnect(connection);
  }
  bool DoneShown() {
    for (const QString& m : prompts.messages()) {
      if (m.startsWith("Done.")) return true;
    }
    return false;
  }
  QString Status(const std::string& root) {
    const ReportListModel* rows = form().ListView2->rows();
    for (int i = 0; i < rows->count(); ++i) {
      if (rows->text(i) == QString::fromStdString(root)) return rows->text(i, 3);
    }
    return "<no row>";
  }

  QString drives;
  QStringList seen;  // drive statuses shown during the last main-window run
};

// A file on the stick with its source's size and time but other bytes: left alone, it keeps
// them; written again, it gets the source's.
void PutMarker(const std::string& source, const std::string& onStick) {
  std::ofstream(onStick, std::ios::binary | std::ios::trunc) << "ALPHA";
  const auto time = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                                       std::chrono::hours(1));
  fs::last_write_time(source, time);
  fs::last_write_time(onStick, time);
}

// Holds every read-back on its worker until opened; opens itself when it goes.
class ReadBackGate {
 public:
  ~ReadBackGate() { Open(); }
  HashOutcome ReadBack(const std::string& path) {
    {
      std::unique_lock lock(mutex_);
      ++waiting_;
      cv_.wait(lock, [this] { return open_; });
    }
    return PlatformReadBackHash(path);
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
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

}  // namespace

TEST_F(VerifyAndSkip, EachBoxIsOnAtFirstAndAClickStoresItsStateForTheNextStart) {
  struct Case {
    const char* box;
    const char* key;
  };
  for (const Case c : {Case{"CheckBox1", "Verify"}, Case{"CheckBox2", "SkipUnchanged"}}) {
    SCOPED_TRACE(c.box);
    QCheckBox* box = Box(c.box);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Stored(c.key), "False");
    box->click();
    EXPECT_EQ(Stored(c.key), "True");
    box->click();
  }
  // Both off now: a window loaded afresh shows them off.
  SetNavigator(nullptr);
  navigator.reset();
  navigator = std::make_unique<Navigator>();
  navigator->SetEndProgram([this] { ++programEnded; });
  SetNavigator(navigator.get());
  EXPECT_FALSE(Box("CheckBox1")->isChecked());
  EXPECT_FALSE(Box("CheckBox2")->isChecked());
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(VerifyAndSkip, TheMainWindowsRunReadsBackOnlyWhenVerifyIsTicked) {
  const std::string a = dir.Write("src/a.txt", "alpha");
  const std::string stick = Stick("D1");
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "ticked" : "unticked");
    Tick("CheckBox1", verify);
    prompts.shown.clear();
    fs::remove(stick + "a.txt");
    RunMainWindow({a});
    EXPECT_EQ(ReadFile(stick + "a.txt"), "alpha");
    EXPECT_EQ(Status(stick), verify ? "Verified" : "Ready");
    if (!verify) {
      EXPECT_FALSE(seen.contains("Verifying")) << seen.join(", ").toStdString();
      EXPECT_FALSE(seen.contains("Verified")) << seen.join(", ").toStdString();
    }
    EXPECT_FALSE(seen.isEmpty()) << "the run showed the drive's progress";
  }
}

TEST_F(VerifyAndSkip, TheMainWindowsRunLeavesAFileAlreadyOnTheStickOnlyWhenSkipIsTicked) {
  const std::string a = dir.Write("src/a.txt", "alpha");
  const std::string b = dir.Write("src/b.txt", "bravo");
  const std::string stick = Stick("D1");
  struct Case {
    const char* name;
    bool skip;
    bool verify;
    std::string left;  // a.txt on the stick after the run
    QString status;
  };
  const Case cases[] = {
      {"skip", true, false, "ALPHA", "Ready"},
      {"no skip", false, false, "alpha", "Ready"},
      // A file left alone is read back too: its other bytes fail the stick.
      {"skip and verify", true, true, "ALPHA", "Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tick("CheckBox2", c.skip);
    Tick("CheckBox1", c.verify);
    prompts.shown.clear();
    PutMarker(a, stick + "a.txt");
    std::ofstream(stick + "b.txt", std::ios::binary | std::ios::trunc) << "old";
    RunMainWindow({a, b});
    EXPECT_EQ(ReadFile(stick + "a.txt"), c.left);
    EXPECT_EQ(ReadFile(stick + "b.txt"), "bravo");
    EXPECT_EQ(Status(stick), c.status);
  }
}

TEST_F(VerifyAndSkip, TheSingleSlotRunFollowsTheMainWindowsBoxes) {
  const std::string a = dir.Write("src/a.txt", "alpha");
  const std::string stick = Stick("stick1");
  const QString kNext = QString::fromLatin1(kLogInsertNext.data(), static_cast<int>(kLogInsertNext.size()));
  const QString verified = QString::fromStdString(UsbVerifiedLine(1));
  const QString copied = QString::fromStdString(a) + " copied";
  const QString left = QString::fromStdString(a) + " already on the drive";
  struct Case {
    const char* name;
    bool verify;
    bool skip;
    bool marker;  // a.txt on the stick beforehand, with other bytes
    QStringList log;  // after the first line
    std::string after;
  };
  const Case cases[] = {
      {"both ticked", true, true, false, {copied, verified, kNext}, "alpha"},
      {"verify unticked", false, true, false, {copied, kNext}, "alpha"},
      {"skip ticked, the stick holds the file", false, true, true, {left, kNext}, "ALPHA"},
      {"skip unticked, the stick holds the file", false, false, true, {copied, kNext}, "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tick("CheckBox1", c.verify);
    Tick("CheckBox2", c.skip);
    if (c.marker) {
      PutMarker(a, stick + "a.txt");
    } else {
      fs::remove(stick + "a.txt");
    }
    Form3& f3 = windows().form3();
    f3.ListView1->rows()->clear();
    f3.ListView1->rows()->append({QString::fromStdString(a)});
    f3.show();
    f3.PushButton2->click();  // "Next >": the run window fills the ticked stick
    ASSERT_TRUE(windows().hasForm4());
    Form4& f4 = windows().form4();
    QStringList log;
    ASSERT_TRUE(WaitFor([&] {
      log.clear();
      for (int i = 0; i < f4.ListView1->rows()->count(); ++i) log << f4.ListView1->rows()->text(i, 1);
      return !log.isEmpty() && log.last() == kNext;
    }));
    EXPECT_EQ(log.mid(1), c.log);
    EXPECT_EQ(ReadFile(stick + "a.txt"), c.after);
    f4.PushButton1->click();  // "Finished": back to the list window
    ASSERT_TRUE(WaitFor([&] { return f3.isVisible(); }));
  }
}

TEST_F(VerifyAndSkip, TheSingleSlotStatusSaysVerifyingWhileTheSticksFilesAreReadBack) {
  const std::string a = dir.Write("src/a.txt", "alpha");
  Stick("stick1");
  // The read-back is held: the run window shows what it is doing meanwhile.
  auto gate = std::make_shared<ReadBackGate>();
  SlotCopyTools tools;
  tools.readBack = [gate](const std::string& path) { return gate->ReadBack(path); };
  Form4::UseCopyTools(tools);
  Form3& f3 = windows().form3();
  f3.ListView1->rows()->append({QString::fromStdString(a)});
  f3.show();
  f3.PushButton2->click();
  ASSERT_TRUE(windows().hasForm4());
  Form4& f4 = windows().form4();
  ASSERT_TRUE(WaitFor([&] { return gate->waiting() == 1; }));
  const QString verifying = QString::fromLatin1(kStatusVerifying.data(), static_cast<int>(kStatusVerifying.size()));
  EXPECT_TRUE(WaitFor([&] { return f4.Label1->text() == verifying; })) << f4.Label1->text().toStdString();
  gate->Open();
  const QString kNext = QString::fromLatin1(kLogInsertNext.data(), static_cast<int>(kLogInsertNext.size()));
  ASSERT_TRUE(WaitFor([&] {
    const int n = f4.ListView1->rows()->count();
    return n > 0 && f4.ListView1->rows()->text(n - 1, 1) == kNext;
  }));
  const int n = f4.ListView1->rows()->count();
  ASSERT_GE(n, 2);
  EXPECT_EQ(f4.ListView1->rows()->text(n - 2, 1), QString::fromStdString(UsbVerifiedLine(1)));
  EXPECT_EQ(f4.Label1->text(), QString::fromLatin1(kStatusFinished.data()));
}
