// The main window names every failure where the user looks (the closing message, each drive's
// row) and shows the progress of each drive while it is written. Offscreen, on folder drives.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/copy/copy_run.h"
#include "support/gui_fixture.h"
#include "support/scratch_mount.h"
#include "ui/common/report_list.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/windows/form6.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::GuiTest;
using pellaro::test::ScratchMount;
using pellaro::test::WaitFor;

namespace {

constexpr int kStatus = 3;

// A copy routine that holds every copy, reporting `held` of the file's bytes, until the test
// opens it; then `outcome` decides (the platform's own copy when it is empty).
class Gate {
 public:
  std::atomic<bool> open{false};
  std::uint64_t held = 0;
  std::function<CopyOutcome(const std::string& src, const std::string& dst, const CopyProgressFn&)> outcome;

  CopyRoutine routine() {
    return [this](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
      ++inFlight_;
      const std::uint64_t size = fs::file_size(src);
      while (!open.load()) {
        if (!progress(std::min(held, size), size)) {
          --inFlight_;
          return CopyOutcome{false, true, "Cancelled"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      --inFlight_;
      return outcome ? outcome(src, dst, progress) : PlatformCopyFile(src, dst, progress);
    };
  }
  int inFlight() const { return inFlight_.load(); }

 private:
  std::atomic<int> inFlight_{0};
};

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class Form6Failures : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    UseFolderDrives(QString::fromStdString(dir.MakeDir("drives")));
  }

  Form6& form() { return windows().form6(); }

  // Lists the folder drives D1..Dn ("Refresh List"); those made already (mounts) stay as they are.
  std::vector<std::string> ListDrives(int n) {
    std::vector<std::string> roots;
    for (int i = 1; i <= n; ++i) {
      const std::string name = "drives/D" + std::to_string(i);
      dir.MakeDir(name);
      roots.push_back(dir / (name + "/"));
    }
    form().PushButton10->click();
    EXPECT_EQ(form().ListView2->rows()->count(), n);
    return roots;
  }
  void AddSources(const std::vector<std::string>& sources) {
    for (const auto& s : sources) form().ListView1->rows()->append({QString::fromStdString(s)});
    CorrelateListviewsWrapper();
  }
  int Row(const std::string& root) {
    const ReportListModel* rows = form().ListView2->rows();
    for (int i = 0; i < rows->count(); ++i) {
      if (rows->text(i) == QString::fromStdString(root)) return i;
    }
    return -1;
  }
  QString Status(const std::string& root) {
    const int row = Row(root);
    return row < 0 ? QStringLiteral("<no row>") : form().ListView2->rows()->text(row, kStatus);
  }
  QString StatusTip(const std::string& root) {
    const int row = Row(root);
    if (row < 0) return QStringLiteral("<no row>");
    const QAbstractItemModel* model = form().ListView2->model();
    return model->data(model->index(row, kStatus), Qt::ToolTipRole).toString();
  }
  bool DoneShown() {
    for (const QString& m : prompts.messages()) {
      if (m.startsWith("Done.")) return true;
    }
    return false;
  }
  // Every drive side by side, no read-back: the drives' own outcomes, nothing else.
  void AllAtOnce(int drives) {
    form().Option4->click();
    form().Text1->setText(QString::number(drives));
    form().CheckBox1->setChecked(false);
  }
  // The row's menu as the right mouse button or the menu key opens it.
  QAction* FailedFilesAction(const std::string& root) {
    for (QMenu* old : form().findChildren<QMenu*>(QStringLiteral("DriveMenu"))) old->close();
    WaitFor([&] { return form().findChildren<QMenu*>(QStringLiteral("DriveMenu")).isEmpty(); }, 2000);
    const QRect cell = form().ListView2->visualRect(form().ListView2->model()->index(Row(root), kStatus));
    emit form().ListView2->customContextMenuRequested(cell.center());
    auto* menu = form().findChild<QMenu*>(QStringLiteral("DriveMenu"));
    return menu ? menu->findChild<QAction*>(QStringLiteral("ShowFailedFiles")) : nullptr;
  }
};

}  // namespace

// One run, a drive for each cause: the system's own refusals on real filesystems where the
// machine allows a mount, and the copy routine's reports for what cannot be staged here.
TEST_F(Form6Failures, TheClosingMessageNamesEachFailedDriveWithItsCause) {
  ScratchMount small(64 * 1024, dir / "drives/D2");
  ScratchMount locked(64 * 1024, dir / "drives/D3");
  if (!small.ok() || !locked.ok() || !locked.MakeReadOnly()) GTEST_SKIP() << "no right to mount a scratch filesystem";
  const auto roots = ListDrives(6);
  const std::string a = dir.Write("src/a.bin", std::string(200'000, 'a'));
  AddSources({a});
  AllAtOnce(6);
  Gate gate;
  gate.outcome = [&](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
    if (StartsWith(dst, roots[4])) return CopyOutcome{false, false, kSourceChanged, CopyFault::SourceChanged};
    if (StartsWith(dst, roots[5])) {
      return CopyOutcome{false, false, "Cannot write " + dst + ": The drive is full.", CopyFault::DriveFull};
    }
    return PlatformCopyFile(src, dst, progress);
  };
  form().copyRoutine = gate.routine();
  form().PushButton2->click();
  // D2 does not take the file and D3 refuses to be written: the four others get to the copy.
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 4; }));
  fs::remove_all(roots[3]);  // D4 is pulled out while its copy is under way
  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));

  const QStringList expected = {
      "Done.",
      QString::fromStdString(roots[1] + " failed: the files do not fit: needs 200.0 kB, has 65.5 kB free."),
      QString::fromStdString(roots[2] + " failed: the drive is write-protected."),
      QString::fromStdString(roots[3] + " failed: the drive was removed."),
      QString::fromStdString(roots[4] + " failed: " + a + " changed while being copied."),
      QString::fromStdString(roots[5] + " failed: the drive is full."),
  };
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_EQ(prompts.messages()[0].split("\r\n"), expected);
  EXPECT_EQ(Status(roots[0]), "Ready");
  for (int i : {1, 2, 4, 5}) EXPECT_EQ(Status(roots[static_cast<size_t>(i)]), "Failed") << roots[static_cast<size_t>(i)];
  EXPECT_TRUE(fs::exists(roots[0] + "a.bin"));
  EXPECT_FALSE(fs::exists(roots[1] + "a.bin"));
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(Form6Failures, AMissingSourceIsNamedByItsFileNotBlamedOnEachStick) {
  const auto roots = ListDrives(2);
  const std::string a = dir.Write("src/a.txt", "a");
  const std::string gone = dir.Write("src/gone.txt", "soon gone");
  AddSources({a, gone});
  AllAtOnce(2);
  fs::remove(gone);  // after it was listed, before the copy
  form().PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(),
            QStringList{QString::fromStdString("Done.\r\n" + gone + " was not copied: it does not exist.\r\n" + roots[0] +
                                               " failed: it did not get the file named above.\r\n" + roots[1] +
                                               " failed: it did not get the file named above.")});
  for (const auto& root : roots) {
    EXPECT_EQ(Status(root), "Failed") << "a stick without every file never reads as done";
    EXPECT_EQ(StatusTip(root), QString::fromStdString("Failed: " + gone + ": the source does not exist"));
    EXPECT_EQ(fs::exists(root + "a.txt"), true);
  }
}

TEST_F(Form6Failures, AFailedDrivesRowShowsItsFailedFilesAndCauses) {
  const auto roots = ListDrives(2);
  const std::string a = dir.Write("src/a.txt", "a");
  const std::string b = dir.Write("src/b.txt", "b");
  const std::string c = dir.Write("src/c.txt", "c");
  AddSources({a, b, c});
  AllAtOnce(2);
  Gate gate;
  gate.open = true;
  gate.outcome = [&](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
    if (StartsWith(dst, roots[1]) && src == b) return CopyOutcome{false, false, kSourceChanged, CopyFault::SourceChanged};
    if (StartsWith(dst, roots[1]) && src == c) {
      return CopyOutcome{false, false, "Cannot write " + dst + ": The drive is full.", CopyFault::DriveFull};
    }
    return PlatformCopyFile(src, dst, progress);
  };
  form().copyRoutine = gate.routine();
  form().show();
  form().PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  ASSERT_EQ(Status(roots[1]), "Failed");

  // The Status cell's tip names each failed file and its cause.
  EXPECT_EQ(StatusTip(roots[1]), QString::fromStdString("Failed: " + b + ": the source changed while being copied\n" + c +
                                                        ": the drive is full"));
  EXPECT_EQ(StatusTip(roots[0]), "") << "a drive that got everything has nothing to tell";

  // The row's menu lists them in a window of their own; a drive that got everything has none.
  QAction* none = FailedFilesAction(roots[0]);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->isEnabled());
  QAction* show = FailedFilesAction(roots[1]);
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), QString::fromUtf8("Show Failed Files\u2026"));
  ASSERT_TRUE(show->isEnabled());
  show->trigger();
  auto* dialog = form().findChild<QDialog*>(QStringLiteral("FailedFiles"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->parentWidget(), &form());
  EXPECT_EQ(dialog->windowTitle(), QString::fromStdString("Failed Files on " + roots[1]));
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("FailedFilesList"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromStdString(b));
  EXPECT_EQ(list->topLevelItem(0)->text(1), "the source changed while being copied");
  EXPECT_EQ(list->topLevelItem(1)->text(0), QString::fromStdString(c));
  EXPECT_EQ(list->topLevelItem(1)->text(1), "the drive is full");
  dialog->close();

  // The menu key, away from any row, opens the menu of the current row.
  for (QMenu* old : form().findChildren<QMenu*>(QStringLiteral("DriveMenu"))) old->close();
  ASSERT_TRUE(WaitFor([&] { return form().findChildren<QMenu*>(QStringLiteral("DriveMenu")).isEmpty(); }, 2000));
  form().ListView2->setCurrentIndex(form().ListView2->model()->index(Row(roots[1]), 0));
  emit form().ListView2->customContextMenuRequested(QPoint(2, form().ListView2->viewport()->height() - 2));
  auto* keyMenu = form().findChild<QMenu*>(QStringLiteral("DriveMenu"));
  ASSERT_NE(keyMenu, nullptr);
  QAction* byKey = keyMenu->findChild<QAction*>(QStringLiteral("ShowFailedFiles"));
  ASSERT_NE(byKey, nullptr);
  EXPECT_TRUE(byKey->isEnabled());

  // The menu leaves the rows as they were: removing one stays the double-click's.
  EXPECT_EQ(form().ListView2->rows()->count(), 2);
  // A rebuilt preview makes the row read "Ready" for the next run: its tip no longer speaks of a
  // failure, while the menu still lists what the last run could not copy.
  CorrelateListviewsWrapper();
  ASSERT_EQ(Status(roots[1]), "Ready");
  EXPECT_EQ(StatusTip(roots[1]), "");
  QAction* again = FailedFilesAction(roots[1]);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isEnabled());
}

TEST_F(Form6Failures, ARunInProgressShowsEachDrivesPercentAndTheTotal) {
  const auto roots = ListDrives(2);
  AddSources({dir.Write("src/k.bin", std::string(1000, 'k'))});
  AllAtOnce(2);
  Gate gate;
  gate.held = 500;  // half of each copy is written, then it waits
  form().copyRoutine = gate.routine();
  form().show();
  form().PushButton2->click();
  ASSERT_TRUE(WaitFor([&] { return gate.inFlight() == 2; }));
  const QRegularExpression halfway(QStringLiteral("^Copying\\.+ 50%$"));
  ASSERT_TRUE(WaitFor([&] {
    return halfway.match(Status(roots[0])).hasMatch() && halfway.match(Status(roots[1])).hasMatch();
  })) << Status(roots[0]).toStdString();
  for (const auto& root : roots) EXPECT_TRUE(StatusTip(root).startsWith("50% done: 500 B of 1.00 kB")) << StatusTip(root).toStdString();
  const QRegularExpression total(QStringLiteral("^Status: Copying\\.+ 50% \\(1\\.00 kB of 2\\.00 kB\\)$"));
  EXPECT_TRUE(WaitFor([&] { return total.match(form().Label1->text()).hasMatch(); })) << form().Label1->text().toStdString();

  gate.open = true;
  ASSERT_TRUE(WaitFor([&] { return DoneShown(); }, 60000));
  EXPECT_EQ(prompts.messages(), QStringList{"Done."});
  for (const auto& root : roots) {
    EXPECT_EQ(Status(root), "Ready");
    EXPECT_EQ(StatusTip(root), "") << "the figures of a finished drive are gone";
  }
  EXPECT_EQ(form().Label1->text(), "Status: Ready");
}
