// The destination list's commands, shared by Form6 and Form3, its builder, and the one writer of
// a drive's Status.
#include "ui/panels/destination_list.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <algorithm>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "engine/drives/drive_rows.h"
#include "engine/drives/port_name.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"

namespace pellaro {

namespace {
constexpr int kRootColumn = 0;
constexpr int kPortColumn = 2;
constexpr int kStatusColumn = 3;

// Mount folders share their start ("/media/ann/"): what tells two drives apart is the last name,
// so a root too long for its column loses its start, never its end.
class RootDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
  }
};
}  // namespace

void SetDriveStatus(ReportListModel& drives, int row, const QString& text) {
  drives.setText(row, kStatusColumn, text);
}

QString DrivePort(const ReportListModel& drives, int row) { return drives.text(row, kPortColumn); }

void SetDriveStatus(ReportListModel& drives, const QString& root, const QString& text) {
  for (int i = 0; i < drives.count(); ++i) {
    if (drives.text(i) == root) {
      SetDriveStatus(drives, i, text);
      return;
    }
  }
}

DestinationListPanel::DestinationListPanel(QWidget* window, ReportList* list, QString objectName,
                                           DestinationButtons buttons, std::function<void()> showAllDrives,
                                           std::function<void()> rebuildPreview)
    : QObject(window), window_(window), list_(list), object_(std::move(objectName)), buttons_(buttons),
      showAllDrives_(std::move(showAllDrives)), rebuildPreview_(std::move(rebuildPreview)) {
  list_->setToolTip(QStringLiteral("Double-click item to remove it."));
  list_->setItemDelegateForColumn(kRootColumn, new RootDelegate(list_));
  list_->header()->setSectionsClickable(true);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == kPortColumn) SortByPort();
  });
  auto wire = [this](QPushButton* b, void (DestinationListPanel::*handler)()) {
    if (b) connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  wire(buttons_.refresh, &DestinationListPanel::PushButton10_Click);
  wire(buttons_.clear, &DestinationListPanel::PushButton7_Click);
  wire(buttons_.checkAll, &DestinationListPanel::PushButton3_Click);
  wire(buttons_.uncheckAll, &DestinationListPanel::PushButton5_Click);
  wire(buttons_.seeAll, &DestinationListPanel::SeeAllDrives_Click);
  wire(buttons_.ejectAll, &DestinationListPanel::PushButton19_Click);
  connect(list_->rows(), &ReportListModel::checkToggled, this, [this](int row) { ListView2_ItemCheck(row); });
  connect(list_, &ReportList::deleteKeyPressed, this, [this] { ListView2_KeyDown(); });
  connect(list_, &ReportList::rowDoubleClicked, this, [this](int) { ListView2_DblClick(); });
  // Re-listed before the event's other listeners hear of it (Form4 takes the ticked drives from
  // Form3's list).
  connect(&driveMonitor(), &DriveMonitor::drivesChanged, this, &DestinationListPanel::VolumeChanged);
  // After "Eject All" every list shows what is left.
  connect(&driveMonitor(), &DriveMonitor::drivesEjected, this, &DestinationListPanel::Relist);
}

void DestinationListPanel::BuildList() { Build(false); }

void DestinationListPanel::Relist() { Build(true); }

void DestinationListPanel::Build(bool keepUnticked) {
  const char* procedure = object_ == QStringLiteral("Form3") ? "ListDrives3" : "ListDrives";
  Trap trap("Drives", procedure);
  // The list, not the window, is busy until it is filled: the window stays in use meanwhile, and
  // its busy pointer stays a copy run's own.
  trap.Do(100, [&] { list_->viewport()->setCursor(Qt::WaitCursor); });
  listing_ = true;
  QPushButton* seeAll = buttons_.seeAll;
  const bool showAll = trap.Test(104, [] {
    return LeadingNumber(ReadSetting(QStringLiteral("AllDrives"), 0).toStdString()) != 0;
  });
  if (showAll) {
    trap.Do(106, [&] { if (seeAll) seeAll->setText(QStringLiteral("Show Only USB Drives In List")); });
  } else {
    trap.Do(110, [&] { if (seeAll) seeAll->setText(QStringLiteral("I Don't See My Drive")); });
  }
  // Asking the drives whether they are ready takes seconds on a failing one: off the window
  // thread. Only the latest listing fills the list.
  const quint64 listing = ++listings_;
  const bool asked = trap.Do(114, [&] {
    driveMonitor().ListDrives(showAll ? DriveScope::All : DriveScope::Removable, this,
                              [this, listing, showAll, keepUnticked, procedure](std::vector<DriveInfo> drives) {
                                if (listing == listings_) Fill(procedure, drives, showAll, keepUnticked);
                              });
  });
  if (!asked) Fill(procedure, {}, showAll, keepUnticked);  // the error box has named it; the list is empty
}

void DestinationListPanel::Fill(const char* procedure, const std::vector<DriveInfo>& drives, bool showAll,
                                bool keepUnticked) {
  Trap trap("Drives", procedure);
  // The user's own choice: a stick left unticked (their own, with their own files) is never
  // written because another one was plugged in.
  QSet<QString> unticked;
  if (keepUnticked) {
    const ReportListModel* rows = list_->rows();
    for (int i = 0; i < rows->count(); ++i) {
      if (!rows->checked(i)) unticked.insert(rows->text(i));
    }
  }
  trap.Do(118, [&] {
    list_->rows()->clear();
    portPaths_.clear();
  });
  trap.Do(120, [&] {
    for (const DestinationRow& row : DestinationRows(drives, showAll)) {
      const QString root = QString::fromStdString(row.root);
      portPaths_.insert(root, QString::fromStdString(row.portPath));
      list_->rows()->append({root, QString::fromStdString(row.label), QString::fromStdString(row.port), QString()},
                            row.ticked && !unticked.contains(root));
    }
    if (byPort_) ApplyPortOrder();
  });
  trap.Do(140, [&] { rebuildPreview_(); });
  listing_ = false;
  trap.Do(144, [&] { list_->viewport()->unsetCursor(); });
}

bool DestinationListPanel::listing() const { return listing_; }

void DestinationListPanel::PushButton10_Click() {
  Trap trap(object_.toStdString(), "PushButton10_Click");
  trap.Do(100, [&] { BuildList(); });
}

void DestinationListPanel::PushButton7_Click() {
  Trap trap(object_.toStdString(), "PushButton7_Click");
  trap.Do(100, [&] { list_->rows()->clear(); });
  trap.Do(102, [&] { rebuildPreview_(); });
}

void DestinationListPanel::SetAllTicks(const char* procedure, bool ticked) {
  Trap trap(object_.toStdString(), procedure);
  trap.Do(100, [&] {
    for (int row = 0; row < list_->rows()->count(); ++row) list_->rows()->setChecked(row, ticked);
  });
  trap.Do(104, [&] { rebuildPreview_(); });
}

void DestinationListPanel::PushButton3_Click() { SetAllTicks("PushButton3_Click", true); }
void DestinationListPanel::PushButton5_Click() { SetAllTicks("PushButton5_Click", false); }

void DestinationListPanel::SeeAllDrives_Click() {
  Trap trap(object_.toStdString(), (buttons_.seeAll->objectName() + QStringLiteral("_Click")).toStdString());
  trap.Do(100, [&] { showAllDrives_(); });
  trap.Do(104, [&] { window_->hide(); });
}

void DestinationListPanel::PushButton19_Click() {
  Trap trap(object_.toStdString(), "PushButton19_Click");
  trap.Do(100, [] { DrivesEject(QString()); });
}

void DestinationListPanel::ListView2_ItemCheck(int) { rebuildPreview_(); }

void DestinationListPanel::ListView2_KeyDown() {
  if (IsBusy(window_) || listing_ || list_->rows()->count() == 0) return;
  const int row = list_->selectedRow();
  if (row < 0) return;
  list_->rows()->removeRow(row);
  rebuildPreview_();
}

void DestinationListPanel::ListView2_DblClick() {
  if (!IsBusy(window_) && !listing_ && list_->rows()->count() > 0) {
    const int row = list_->selectedRow();
    if (row >= 0) list_->rows()->removeRow(row);
  }
  rebuildPreview_();
}

void DestinationListPanel::SortByPort() {
  Trap trap(object_.toStdString(), "ListView2_ColumnClick");
  byPort_ = true;
  trap.Do(100, [&] { ApplyPortOrder(); });
}

void DestinationListPanel::ApplyPortOrder() {
  ReportListModel* rows = list_->rows();
  struct Taken {
    QStringList cells;
    bool checked;
    std::string portPath;
  };
  std::vector<Taken> taken;
  for (int i = 0; i < rows->count(); ++i) {
    QStringList cells;
    for (int c = 0; c < rows->columnCount(); ++c) cells << rows->text(i, c);
    taken.push_back({cells, rows->checked(i), portPaths_.value(rows->text(i)).toStdString()});
  }
  // Stable: drives on no known port keep the platform's order among themselves.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Taken& a, const Taken& b) { return PortBefore(a.portPath, b.portPath); });
  rows->clear();
  for (const Taken& t : taken) rows->append(t.cells, t.checked);
}

void DestinationListPanel::VolumeChanged() { Relist(); }

}  // namespace pellaro
