// The destination lists of Form6 and Form3: building, the commands on them, volume events, and
// folder drives end to end.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/drives_gui_fixture.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/drives_eject.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::Drive;
using pellaro::test::DrivesGuiTest;
using pellaro::test::Native;
using pellaro::test::WaitFor;
using pellaro::test::WaitForDriveLists;

namespace {

// Every test starts from these six fake drives. Only MY STICK and sdc1 appear under the default
// setting: the card is removable too, but it is built with false as its last argument and shows in
// neither kRemovable nor kEvery.
class DestinationListTest : public DrivesGuiTest {
 protected:
  void SetUp() override {
    DrivesGuiTest::SetUp();
    drives->drives = {
        Drive("/", "", DriveKind::Fixed),
        Drive("/media/ann/CD/", "FILMS", DriveKind::Optical),
        Drive("/media/ann/MY STICK/", "Sales Team"),
        Drive("/media/ann/card/", "", DriveKind::Removable, false),
        Drive("/media/ann/sdc1/", ""),
        Drive("/net/share/", "share", DriveKind::Network),
    };
  }

  // Only a press is sent, with no release. sendEvent delivers it before returning, so a test can
  // check the rows on the very next line.
  void PressKey(ReportList* list, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
  }
  // A negative row aims at a point 5 px in from the left and 3 px above the bottom of the
  // viewport, which is meant to fall below the last row, where a double-click hits no row at all.
  void DoubleClick(ReportList* list, int row) {
    const QPoint at = row < 0 ? QPoint(5, list->viewport()->height() - 3)
                              : list->visualRect(list->rows()->index(row, 0)).center();
    QMouseEvent e(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    // Item views take mouse input on their viewport, not on the list itself, so both the event and
    // its global position go through the viewport.
    QApplication::sendEvent(list->viewport(), &e);
  }
};

// Each row is root|label|status|tick. In kEvery, the fixed, optical and network drives carry no
// status and no tick; only the removable, listed drives get Ready and x.
const QStringList kRemovable = {"/media/ann/MY STICK/|Sales Team|Ready|x", "/media/ann/sdc1/||Ready|x"};
const QStringList kEvery = {"/|||-", "/media/ann/CD/|FILMS||-", "/media/ann/MY STICK/|Sales Team|Ready|x",
                            "/media/ann/sdc1/||Ready|x", "/net/share/|share||-"};

}  // namespace

// AllDrives is read by its leading number: "1" and "2 drives" are nonzero, so every drive is
// shown; "0" and "yes" (no number) show only the removable ones. The caption of each window's
// toggle button follows the same choice.
TEST_F(DestinationListTest, BothWindowsListTheDrivesAsTheShowAllSettingSays) {
  struct Case {
    const char* stored;
    const QStringList& rows;
    const char* caption;
  };
  const Case cases[] = {
      {nullptr, kRemovable, "I Don't See My Drive"},
      {"0", kRemovable, "I Don't See My Drive"},
      {"1", kEvery, "Show Only USB Drives In List"},
      {"2 drives", kEvery, "Show Only USB Drives In List"},
      {"yes", kRemovable, "I Don't See My Drive"},  // no leading number counts as 0
  };
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  // The cases share one store and run in order. The never-stored case comes first, so it sees the
  // unset default rather than a value left by an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(never stored)");
    if (c.stored) WriteSetting(QStringLiteral("AllDrives"), QString::fromLatin1(c.stored));
    // Both windows are re-listed after each write; Rows then waits for the listings to come back
    // before it reads.
    ListDrives();
    ListDrives3();
    EXPECT_EQ(Rows(f6.ListView2), c.rows);
    EXPECT_EQ(Rows(f3.ListView2), c.rows);
    EXPECT_EQ(f6.PushButton18->text(), QString::fromLatin1(c.caption));
    EXPECT_EQ(f3.PushButton14->text(), QString::fromLatin1(c.caption));
    // Listing the drives never sets the window's busy pointer, whatever the setting says.
    EXPECT_FALSE(IsBusy(&f6));
  }
  EXPECT_EQ(f6.ListView2->toolTip(), QStringLiteral("Double-click item to remove it."));
  EXPECT_TRUE(prompts.shown.empty());
}

// The backend throws from Drives(). A refresh then empties both the list and the prompt log, so
// the failure stays silent.
TEST_F(DestinationListTest, ABackendThatCannotListGivesAnEmptyListWithoutAMessage) {
  struct Failing : test::FakeDrives {
    std::vector<DriveInfo> Drives() override { throw std::runtime_error("no drives today"); }
  };
  Form6& f6 = windows().form6();
  // The list is checked as full first, so an empty list afterwards can only come from the failed
  // refresh.
  ASSERT_EQ(Rows(f6.ListView2), kRemovable);
  driveMonitor().SetProvider(std::make_unique<Failing>());
  f6.PushButton10->click();
  EXPECT_TRUE(Rows(f6.ListView2).isEmpty());
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DestinationListTest, CommandsOnTheList) {
  // Both windows use the same object names for their list and buttons, so one loop finds the
  // controls of each by name.
  for (QWidget* w : {static_cast<QWidget*>(&windows().form6()), static_cast<QWidget*>(&windows().form3())}) {
    SCOPED_TRACE(w->objectName().toStdString());
    auto* list = Control<ReportList>(w, "ListView2");
    auto click = [&](const char* name) { Control<QPushButton>(w, name)->click(); };
    ASSERT_TRUE(WaitForDriveLists());
    click("PushButton5");  // Uncheck All
    // Unticking a row also clears its Ready status, and Check All brings back both the tick and
    // the status.
    EXPECT_EQ(Rows(list), (QStringList{"/media/ann/MY STICK/|Sales Team||-", "/media/ann/sdc1/|||-"}));
    click("PushButton3");  // Check All
    EXPECT_EQ(Rows(list), kRemovable);
    click("PushButton7");  // Clear List
    EXPECT_TRUE(Rows(list).isEmpty());
    click("PushButton3");  // Check All on an empty list
    EXPECT_TRUE(Rows(list).isEmpty());
    click("PushButton10");  // Refresh List
    EXPECT_EQ(Rows(list), kRemovable);
  }
  // Only error boxes are checked here; other prompts are allowed.
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(DestinationListTest, DeleteKeyAndDoubleClickRemoveTheSelectedRowUnlessBusy) {
  Form6& f6 = windows().form6();
  ReportList* list = f6.ListView2;
  f6.show();
  ASSERT_TRUE(WaitForDriveLists());
  // The two rows are the fixture's removable drives, MY STICK and sdc1.
  ASSERT_EQ(list->rows()->count(), 2);

  PressKey(list, Qt::Key_Delete);  // nothing selected
  EXPECT_EQ(list->rows()->count(), 2);
  list->selectRow(0);
  PressKey(list, Qt::Key_Backspace);  // only the Delete key removes
  EXPECT_EQ(list->rows()->count(), 2);
  // The busy flag stands for a copy run: while it is set, both the Delete key and a double-click
  // leave the rows alone.
  SetBusy(&f6, true);
  PressKey(list, Qt::Key_Delete);
  DoubleClick(list, 0);
  EXPECT_EQ(list->rows()->count(), 2) << "the busy pointer means: hands off the list";
  SetBusy(&f6, false);
  list->selectRow(0);
  PressKey(list, Qt::Key_Delete);
  // Deleting row 0 removes MY STICK, so sdc1 moves up to row 0 for the double-click below.
  EXPECT_EQ(Rows(list), QStringList{"/media/ann/sdc1/||Ready|x"});
  DoubleClick(list, 0);
  EXPECT_TRUE(Rows(list).isEmpty());
}

TEST_F(DestinationListTest, EachChangeRebuildsTheWindowsPreview) {
  // A panel on a bare window, counting the preview rebuilds.
  QWidget window;
  window.setObjectName(QStringLiteral("Form6"));
  // A lone list on a bare window named Form6 lets the test count the preview callback directly,
  // without going through the real window.
  auto* list = new ReportList(&window, QStringLiteral("ListView2"), true);
  window.resize(400, 300);
  list->setGeometry(0, 0, 400, 300);
  list->addColumn(QStringLiteral("Destination Drive"), 1850);
  auto button = [&](const char* name) {
    return MakeButton(&window, QString::fromLatin1(name), QString::fromLatin1(name), 0, 0, 100, 100);
  };
  // The five buttons are made by name, so the Control lookups in the steps below find them on this
  // window.
  const DestinationButtons buttons{button("PushButton10"), button("PushButton7"), button("PushButton3"),
                                   button("PushButton5"), button("PushButton18")};
  int previews = 0;
  // The list builder rebuilds the preview once: a refresh or a volume event shows as one rebuild.
  auto* panel = new DestinationListPanel(&window, list, QStringLiteral("Form6"), buttons, [] {}, [&] { ++previews; });
  // Each step notes the count, runs its action, waits for any listing, then expects exactly
  // morePreviews new rebuilds: a missing rebuild or a doubled one fails, under the step's name.
  auto step = [&](const char* what, const std::function<void()>& action, int morePreviews) {
    SCOPED_TRACE(what);
    const int before = previews;
    action();
    ASSERT_TRUE(WaitForDriveLists());
    EXPECT_EQ(previews - before, morePreviews);
  };
  window.show();
  step("list built", [&] { panel->BuildList(); }, 1);
  step("refresh", [&] { Control<QPushButton>(&window, "PushButton10")->click(); }, 1);
  step("check all", [&] { Control<QPushButton>(&window, "PushButton3")->click(); }, 1);
  step("uncheck all", [&] { Control<QPushButton>(&window, "PushButton5")->click(); }, 1);
  step("tick one", [&] { list->rows()->setData(list->rows()->index(0, 0), Qt::Checked, Qt::CheckStateRole); }, 1);
  // The Delete key with no row selected does nothing at all: no rebuild.
  step("delete key, nothing selected", [&] { PressKey(list, Qt::Key_Delete); }, 0);
  // A double-click on empty space removes no row (the count stays 2), yet it still rebuilds the
  // preview once, unlike the Delete key.
  step("double-click, nothing selected", [&] { DoubleClick(list, -1); }, 1);
  ASSERT_EQ(list->rows()->count(), 2);
  list->selectRow(1);
  step("delete key", [&] { PressKey(list, Qt::Key_Delete); }, 1);
  // The fake's drive vector is not changed, so this arrival re-lists the same two drives, yet it
  // still counts as one rebuild.
  step("volume arrival", [&] { drives->Emit(VolumeEvent::Arrived, "/media/ann/new/"); }, 1);
  step("clear", [&] { Control<QPushButton>(&window, "PushButton7")->click(); }, 1);
  EXPECT_TRUE(Rows(list).isEmpty());
}

TEST_F(DestinationListTest, EveryVolumeEventRebuildsBothListsEvenHiddenFromDefaults) {
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  f6.show();
  // Form3 stays hidden, and the checks below show that a hidden list is re-listed just the same.
  EXPECT_FALSE(f3.isVisible());
  ASSERT_TRUE(WaitForDriveLists());
  f3.ListView2->rows()->removeRow(1);  // a removed row comes back with the next re-list

  // The drive goes into the fake's vector before the event, so the re-list that the event starts
  // finds it there.
  drives->drives.push_back(Drive("/media/ann/NEW/", "New"));
  drives->Emit(VolumeEvent::Arrived, "/media/ann/NEW/");
  const QStringList three = kRemovable + QStringList{"/media/ann/NEW/|New|Ready|x"};
  EXPECT_EQ(Rows(f6.ListView2), three);
  EXPECT_EQ(Rows(f3.ListView2), three);

  // Index 2 of the fixture's vector is MY STICK, after "/" and the CD.
  drives->drives.erase(drives->drives.begin() + 2);  // MY STICK pulled
  drives->Emit(VolumeEvent::Removed, "/media/ann/MY STICK/");
  EXPECT_EQ(Rows(f3.ListView2), (QStringList{"/media/ann/sdc1/||Ready|x", "/media/ann/NEW/|New|Ready|x"}));

  // A flood of notices about one drive: one row for it, never two.
  for (int i = 0; i < 200; ++i) drives->Emit(VolumeEvent::Arrived, "/media/ann/NEW/");
  EXPECT_EQ(Rows(f6.ListView2), Rows(f3.ListView2));
  // Two rows, sdc1 and NEW: the 200 arrivals for NEW leave a single row for it.
  EXPECT_EQ(f6.ListView2->rows()->count(), 2);
}

TEST_F(DestinationListTest, AVolumeEventDuringACopyRunKeepsTheBusyPointer) {
  Form6& f6 = windows().form6();
  // The busy pointer is set, and neither a volume event nor a refresh clears it; once it is
  // cleared, an arrival does not set it again. Listings leave the copy run's pointer alone.
  SetBusy(&f6, true);
  drives->Emit(VolumeEvent::Removed, "/media/ann/sdc1/");
  EXPECT_TRUE(IsBusy(&f6));
  f6.PushButton10->click();
  EXPECT_TRUE(IsBusy(&f6));
  SetBusy(&f6, false);
  drives->Emit(VolumeEvent::Arrived, "/media/ann/sdc1/");
  EXPECT_FALSE(IsBusy(&f6));
}

namespace {

// A backend whose listing is held until the test lets it go (only a listing that begins while
// `hold` is set), and which records the thread each listing ran on.
struct HeldDrives : test::FakeDrives {
  std::vector<DriveInfo> Drives() override {
    // Everything happens under the mutex. wait_for releases the lock while it waits, so Release
    // and the test can still take it.
    std::unique_lock<std::mutex> lock(mutex);
    threads.push_back(std::this_thread::get_id());
    // The drives are copied before the wait, so a held listing returns the drives as they were
    // when it began, even if the test changes them in the meantime.
    const std::vector<DriveInfo> now = drives;
    // Bounded: a listing on the window thread must fail the test, not hang it.
    if (hold) released.wait_for(lock, std::chrono::seconds(5), [&] { return !hold; });
    ++returned;
    return now;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // hold is cleared under the lock and the waiters are woken after it is released; the
      // predicate given to wait_for sees the cleared flag, so a wake-up cannot be missed.
      hold = false;
    }
    released.notify_all();
  }
  int Started() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(threads.size());
  }
  // returned is counted after the wait, so it gives the number of listings that have finished,
  // while Started gives the number that have begun.
  int Returned() {
    std::lock_guard<std::mutex> lock(mutex);
    return returned;
  }

  std::mutex mutex;
  std::condition_variable released;
  // hold starts out set, so the first listing after this backend is installed waits.
  bool hold = true;
  std::vector<std::thread::id> threads;
  int returned = 0;
};

}  // namespace

TEST_F(DestinationListTest, TheDrivesAreListedOffTheWindowThreadWhileTheWindowShowsBusy) {
  Form6& f6 = windows().form6();
  ASSERT_EQ(Rows(f6.ListView2), kRemovable);
  auto owned = std::make_unique<HeldDrives>();
  // The monitor takes ownership of the backend; the raw pointer lets the test keep driving the
  // backend afterwards.
  HeldDrives* held = owned.get();
  held->drives = {Drive("/media/ann/NEW/", "New")};
  driveMonitor().SetProvider(std::move(owned));

  f6.PushButton10->click();
  // The refresh returns at once; the test waits here until the listing has begun on its worker
  // thread.
  ASSERT_TRUE(WaitFor([&] { return held->Started() == 1; }));
  // The listing waits on a worker; the window goes on, its list busy, showing what it listed
  // before and taking no removal.
  EXPECT_NE(held->threads[0], std::this_thread::get_id());
  // While the listing is out, the panel reports it as listing and puts a wait cursor on the list's
  // viewport only.
  EXPECT_TRUE(f6.destinations()->listing());
  EXPECT_EQ(f6.ListView2->viewport()->cursor().shape(), Qt::WaitCursor);
  EXPECT_FALSE(IsBusy(&f6)) << "the window's pointer is a copy run's";
  f6.ListView2->selectRow(0);
  // A removal is refused while the listing is out, even with a row selected.
  PressKey(f6.ListView2, Qt::Key_Delete);
  EXPECT_EQ(f6.ListView2->rows()->count(), 2);

  held->Release();
  // Once released, the listing comes back with only NEW, replacing the two rows that were shown,
  // and the cursor is restored.
  EXPECT_EQ(Rows(f6.ListView2), QStringList{"/media/ann/NEW/|New|Ready|x"});
  EXPECT_NE(f6.ListView2->viewport()->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(prompts.shown.empty());
}

// Form4 takes the ticked drives from Form3's list when a stick arrives: the event's listeners
// hear of it only once both lists show it.
TEST_F(DestinationListTest, AVolumeEventReachesItsListenersOnceBothListsShowIt) {
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  ASSERT_TRUE(WaitForDriveLists());
  auto roots = [](const ReportList* list) {  // as they are, without waiting
    QStringList out;
    for (int r = 0; r < list->rows()->count(); ++r) out << list->rows()->text(r);
    return out;
  };
  QStringList heard;
  // Each handler takes a snapshot of both lists at the moment the signal arrives, so the log shows
  // what the lists held when listeners were told.
  QObject::connect(&driveMonitor(), &DriveMonitor::volumeArrived, &f6, [&](const QString& root) {
    heard << root + " in " + roots(f6.ListView2).join(",") + " and " + roots(f3.ListView2).join(",");
  });
  QObject::connect(&driveMonitor(), &DriveMonitor::volumeRemoved, &f6, [&](const QString& root) {
    heard << root + " out of " + roots(f6.ListView2).join(",") + " and " + roots(f3.ListView2).join(",");
  });
  drives->drives.push_back(Drive("/media/ann/NEW/", "New"));
  drives->Emit(VolumeEvent::Arrived, "/media/ann/NEW/");
  drives->drives.erase(drives->drives.begin() + 2);
  drives->Emit(VolumeEvent::Removed, "/media/ann/MY STICK/");
  // The arrival is heard only once NEW is in both lists (three roots); the removal is heard only
  // once MY STICK is gone from both (two roots).
  const QString three = "/media/ann/MY STICK/,/media/ann/sdc1/,/media/ann/NEW/";
  const QString two = "/media/ann/sdc1/,/media/ann/NEW/";
  EXPECT_EQ(heard, (QStringList{"/media/ann/NEW/ in " + three + " and " + three,
                                "/media/ann/MY STICK/ out of " + two + " and " + two}));
}

TEST_F(DestinationListTest, ALateListingNeverOverwritesANewerOne) {
  Form6& f6 = windows().form6();
  ASSERT_EQ(Rows(f6.ListView2), kRemovable);
  auto owned = std::make_unique<HeldDrives>();
  HeldDrives* held = owned.get();
  held->drives = {Drive("/media/ann/OLD/", "Old")};
  driveMonitor().SetProvider(std::move(owned));

  f6.PushButton10->click();  // held with the old drives
  ASSERT_TRUE(WaitFor([&] { return held->Started() == 1; }));
  {
    // The worker reads hold and drives under this mutex. The held listing has already copied OLD,
    // so the change only affects listings that begin later.
    std::lock_guard<std::mutex> lock(held->mutex);
    held->hold = false;  // the next listing answers at once, with the drives as they are now
    held->drives = {Drive("/media/ann/NEW/", "New")};
  }
  // The arrival starts a second listing, which returns NEW at once because hold is now cleared.
  held->Emit(VolumeEvent::Arrived, "/media/ann/NEW/");
  const QStringList now = {"/media/ann/NEW/|New|Ready|x"};
  EXPECT_EQ(Rows(f6.ListView2), now);

  held->Release();  // the first listing comes back last, with what was plugged in before
  // Returned reaching 2 means the held listing, with OLD, has now finished too, after the newer
  // one.
  ASSERT_TRUE(WaitFor([&] { return held->Returned() == 2; }));
  WaitFor([] { return false; }, 200);  // its answer reaches the window's queue
  // The late answer carrying OLD is dropped, and the list keeps NEW.
  EXPECT_EQ(Rows(f6.ListView2), now);
  EXPECT_FALSE(IsBusy(&f6));
}

TEST_F(DestinationListTest, FolderDrivesComeAndGoInBothLists) {
  const std::string folder = dir.MakeDir("drives");
  // Each subfolder of the drives folder is a drive. A .label file gives its label; without one, as
  // with STICK-B below, the folder name is used.
  dir.Write("drives/STICK-A/.label", "Sales\n");
  UseFolderDrives(QString::fromStdString(folder));
  // With the fixture's fake gone, no test event can be emitted: the lists must notice the folder
  // changes on their own, so the checks below poll.
  drives = nullptr;
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  const QString a = QString::fromStdString(dir / "drives/STICK-A/") + "|Sales|Ready|x";
  EXPECT_EQ(Rows(f6.ListView2), QStringList{a});

  dir.MakeDir("drives/STICK-B");
  const QString b = QString::fromStdString(dir / "drives/STICK-B/") + "|STICK-B|Ready|x";
  ASSERT_TRUE(WaitFor([&] { return Rows(f6.ListView2) == QStringList({a, b}) && Rows(f3.ListView2) == QStringList({a, b}); }));

  std::filesystem::remove_all(folder + "/STICK-A");
  ASSERT_TRUE(WaitFor([&] { return Rows(f6.ListView2) == QStringList{b} && Rows(f3.ListView2) == QStringList{b}; }));
  EXPECT_TRUE(prompts.shown.empty());
}

namespace {

// Of the filled lists, as Rows.
QStringList Ports(const ReportList* list) {
  EXPECT_TRUE(WaitForDriveLists());
  QStringList out;
  // Column 2 is the Port column, as the titles below show.
  for (int r = 0; r < list->rows()->count(); ++r) out << list->rows()->text(r, 2);
  return out;
}

QStringList Names(const ReportList* list) {
  EXPECT_TRUE(WaitForDriveLists());
  QStringList out;
  // The last part of each root is the folder's name, which makes the order easy to read.
  for (int r = 0; r < list->rows()->count(); ++r) out << QDir(list->rows()->text(r)).dirName();
  return out;
}

// A click on a header section, as the user gives it.
void ClickHeader(ReportList* list, int section) {
  QHeaderView* header = list->header();
  // A press and then a release at the centre of the section, sent to the header's viewport; the
  // press carries the left button and the release carries none, as a real click does.
  const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &e);
  }
}

// The text a cell shows in the width its column has now.
QString ShownText(ReportList* list, int row, int column) {
  // Peek makes initStyleOption reachable, so the cell's option can be built the way the delegate
  // builds it.
  struct Peek : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
  };
  const QModelIndex index = list->rows()->index(row, column);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = list->visualRect(index);
  // The check indicator is added so the text rect leaves room for the tick box, as it does in
  // these lists.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  static_cast<Peek*>(static_cast<QStyledItemDelegate*>(list->itemDelegateForIndex(index)))->initStyleOption(&option, index);
  const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
  // The text is elided to the width of the text rect, which gives what the cell actually shows,
  // not the full root.
  return option.fontMetrics.elidedText(option.text, option.textElideMode, text.width());
}

}  // namespace

TEST_F(DestinationListTest, FolderDrivesShowTheirPortsAndSortByPhysicalPortInBothLists) {
  const std::string folder = dir.MakeDir("drives");
  // Text order would put "1-2.10" before "1-2.3": the sort goes by the numbers.
  dir.Write("drives/A/.port", "1-2.10\n");
  dir.Write("drives/A/.serial", "SERIAL-A\n");
  dir.MakeDir("drives/B");  // the system tells no port
  // A port given in this other form shows as Hub 2 · Port 1.
  dir.Write("drives/C/.port", "Port_#0001.Hub_#0002\n");
  dir.Write("drives/D/.port", "1-2.3\n");
  UseFolderDrives(QString::fromStdString(folder));
  drives = nullptr;
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  f6.show();
  f3.show();
  // The ports in name order A to D; B, which has no port, shows an empty cell.
  const QStringList ports = {QString::fromUtf8("Hub 1-2 \u00b7 Port 10"), "", QString::fromUtf8("Hub 2 \u00b7 Port 1"),
                             QString::fromUtf8("Hub 1-2 \u00b7 Port 3")};
  for (ReportList* list : {f6.ListView2, f3.ListView2}) {
    SCOPED_TRACE(list->window()->objectName().toStdString());
    const QStringList titles = {"Destination Drive", "Drive Label", "Port", "Status"};
    ASSERT_EQ(list->rows()->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c) EXPECT_EQ(list->rows()->columnTitle(c), titles[c]);
    EXPECT_EQ(Names(list), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(Ports(list), ports);
  }

  // The user unticks A and a drive shows a status: both travel with their rows.
  f6.ListView2->rows()->setData(f6.ListView2->rows()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  // Row 3 is D; its status goes in the last column.
  SetDriveStatus(*f6.ListView2->rows(), 3, QStringLiteral("Failed"));
  const QStringList before = Rows(f6.ListView2);
  ClickHeader(f6.ListView2, 1);  // the label header sorts nothing
  EXPECT_EQ(Rows(f6.ListView2), before);
  ClickHeader(f6.ListView2, 2);
  // Sorted by port: D (1-2.3) before A (1-2.10) by number, both on hub 1-2 before C on hub 2, and
  // B with no port last.
  EXPECT_EQ(Names(f6.ListView2), QStringList({"D", "A", "C", "B"}));
  // Each row carries its tick and its status along with it: A stays unticked and D keeps Failed.
  EXPECT_EQ(Rows(f6.ListView2), QStringList({before[3], before[0], before[2], before[1]}));
  EXPECT_EQ(Ports(f6.ListView2), QStringList({ports[3], ports[0], ports[2], ports[1]}));
  EXPECT_EQ(Names(f3.ListView2), QStringList({"A", "B", "C", "D"})) << "each list is sorted on its own";

  // A stick plugged into the first port takes its place; the order holds through re-listings.
  dir.Write("drives/E/.port", "1-1\n");
  // No event is sent: the test waits until both lists have found E by themselves.
  ASSERT_TRUE(WaitFor([&] { return f6.ListView2->rows()->count() == 5 && f3.ListView2->rows()->count() == 5; }));
  // E on port 1-1 sorts ahead of hub 1-2, and Form6's list keeps its sort through the re-listing.
  EXPECT_EQ(Names(f6.ListView2), QStringList({"E", "D", "A", "C", "B"}));
  // After the sort, row 2 is A.
  EXPECT_FALSE(f6.ListView2->rows()->checked(2)) << "A stays unticked";
  // Form3 was never sorted, so E is simply added after D in name order.
  EXPECT_EQ(Names(f3.ListView2), QStringList({"A", "B", "C", "D", "E"}));
  ClickHeader(f3.ListView2, 2);
  EXPECT_EQ(Names(f3.ListView2), QStringList({"E", "D", "A", "C", "B"}));
  // A refresh rebuilds the list but keeps the port order.
  f6.PushButton10->click();
  EXPECT_EQ(Names(f6.ListView2), QStringList({"E", "D", "A", "C", "B"}));
  EXPECT_TRUE(prompts.shown.empty());
  // For a look at the window by eye: PELLARO_SCREENSHOT_DIR names where the picture goes.
  if (const QString out = qEnvironmentVariable("PELLARO_SCREENSHOT_DIR"); !out.isEmpty()) {
    EXPECT_TRUE(f6.grab().save(out + "/form6-ports.png"));
  }
}

TEST_F(DestinationListTest, ALongRootKeepsTheMountFoldersNameInSight) {
  // The deep path makes the root longer than its column can show.
  const std::string folder = dir.MakeDir("a rather long folder name/that holds the drives of the sales team/drives");
  dir.MakeDir("a rather long folder name/that holds the drives of the sales team/drives/SALES-STICK-0001");
  UseFolderDrives(QString::fromStdString(folder));
  drives = nullptr;
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  f6.show();
  f3.show();
  for (ReportList* list : {f6.ListView2, f3.ListView2}) {
    SCOPED_TRACE(list->window()->objectName().toStdString());
    ASSERT_TRUE(WaitForDriveLists());
    ASSERT_EQ(list->rows()->count(), 1);
    const QString shown = ShownText(list, 0, 0);
    EXPECT_NE(shown, list->rows()->text(0)) << "the root is too long for its column: this test needs it cut";
    // The text is cut away from its end, so the mount folder's own name stays visible. Native
    // gives the path in the platform's separators.
    EXPECT_TRUE(shown.endsWith(QString::fromStdString(Native("/SALES-STICK-0001/")))) << shown.toStdString();
    EXPECT_GT(list->columnWidth(0), 150) << "the root column was widened";
  }
}

TEST_F(DestinationListTest, DemoDrivesAreMadeUnderTheCacheFolderOrTakenFromTheVariable) {
  // The test harness points the cache folder at a private place, and names an empty folder of
  // drives, which this test sets aside to see the demo drives made.
  const QByteArray harnessDrives = qgetenv(kFolderDrivesEnv);
  qunsetenv(kFolderDrivesEnv);
  // With the variable unset, demo drives are made under the cache folder, and the folder of demo
  // files is returned.
  const QString files = UseDemoDrives();
  ASSERT_FALSE(files.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(files.toStdString() + "/Read me first.txt"));
  Form6& f6 = windows().form6();
  ASSERT_TRUE(WaitForDriveLists());
  // Three demo drives are listed, the first labelled Demo A.
  EXPECT_EQ(f6.ListView2->rows()->count(), 3);
  EXPECT_EQ(f6.ListView2->rows()->text(0, 1), QStringLiteral("Demo A"));

  const std::string folder = dir.MakeDir("mine");
  dir.MakeDir("mine/ONLY");
  qputenv(kFolderDrivesEnv, QByteArray::fromStdString(folder));
  // With the variable set, nothing is made and the empty return says so.
  EXPECT_TRUE(UseDemoDrives().isEmpty()) << "the named folder is used as it is";
  qunsetenv(kFolderDrivesEnv);
  // The variable is already unset, yet the refresh still lists mine/ONLY: the folder was taken
  // when UseDemoDrives ran, not read again at each listing.
  f6.PushButton10->click();
  EXPECT_EQ(Rows(f6.ListView2), QStringList{QString::fromStdString(dir / "mine/ONLY/") + "|ONLY|Ready|x"});
  // The harness's own folder is put back for the tests that follow.
  qputenv(kFolderDrivesEnv, harnessDrives);
}

TEST_F(DestinationListTest, AutomaticRelistsKeepTheUsersUntickedDrivesAndTickNewOnes) {
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  auto tickedRoots = [](const ReportList* list) {
    EXPECT_TRUE(WaitForDriveLists());
    QStringList out;
    for (int r = 0; r < list->rows()->count(); ++r) {
      if (list->rows()->checked(r)) out << list->rows()->text(r);
    }
    out.sort();
    return out;
  };
  // plug adds the drive before announcing it, and pull removes it before announcing it, so each
  // re-list sees the change.
  auto plug = [&](const std::string& root, const std::string& label) {
    drives->drives.push_back(Drive(root, label));
    drives->Emit(VolumeEvent::Arrived, root);
  };
  auto pull = [&](const std::string& root) {
    std::erase_if(drives->drives, [&](const DriveInfo& d) { return d.root == root; });
    drives->Emit(VolumeEvent::Removed, root);
  };
  // The user unticks their own stick, as a click on its box does.
  ReportListModel* rows = f6.ListView2->rows();
  ASSERT_TRUE(WaitForDriveLists());
  // MY STICK is row 0; the assert after setData confirms that the untick went to it.
  rows->setData(rows->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  ASSERT_EQ(rows->text(0), "/media/ann/MY STICK/");

  plug("/media/ann/NEW/", "New");
  // The re-list keeps MY STICK unticked and ticks the newcomer NEW along with sdc1.
  EXPECT_EQ(tickedRoots(f6.ListView2), (QStringList{"/media/ann/NEW/", "/media/ann/sdc1/"}));
  EXPECT_EQ(Rows(f6.ListView2).first(), "/media/ann/MY STICK/|Sales Team||-") << "unticked, so no status";
  EXPECT_EQ(tickedRoots(f3.ListView2), (QStringList{"/media/ann/MY STICK/", "/media/ann/NEW/", "/media/ann/sdc1/"}))
      << "the other window's list keeps its own choices";

  pull("/media/ann/sdc1/");
  // Pulling sdc1 removes its tick along with its row; MY STICK stays unticked.
  EXPECT_EQ(tickedRoots(f6.ListView2), QStringList{"/media/ann/NEW/"});

  // Pulled and plugged in again, the stick is a new arrival: ticked.
  pull("/media/ann/MY STICK/");
  plug("/media/ann/MY STICK/", "Sales Team");
  EXPECT_EQ(tickedRoots(f6.ListView2), (QStringList{"/media/ann/MY STICK/", "/media/ann/NEW/"}));

  // "Uncheck All" is a choice too; "Refresh List" builds the list afresh, as its load does.
  f6.PushButton5->click();
  plug("/media/ann/THIRD/", "Third");
  EXPECT_EQ(tickedRoots(f6.ListView2), QStringList{"/media/ann/THIRD/"});
  // Refresh forgets the remembered unticks, so all three present drives are ticked again.
  f6.PushButton10->click();
  EXPECT_EQ(tickedRoots(f6.ListView2), (QStringList{"/media/ann/MY STICK/", "/media/ann/NEW/", "/media/ann/THIRD/"}));
  f6.PushButton5->click();
  // Check All after Uncheck All ticks all three rows again.
  f6.PushButton3->click();
  EXPECT_EQ(tickedRoots(f6.ListView2).size(), 3);
}
