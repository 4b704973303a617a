// The destination list's commands, shared by Form6 and Form3, and the two list builders.
#include "ui/panels/destination_list.h"

#include <QPushButton>
#include <QWidget>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "engine/drives/drive_rows.h"
#include "ui/common/navigator.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"
#include "ui/windows/form3.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"

namespace pellaro {

void ListDrives() {
  if (windows().hasForm6()) windows().form6().destinations()->BuildList();
}

void ListDrives3() {
  if (windows().hasForm3()) windows().form3().destinations()->BuildList();
}

DestinationListPanel::DestinationListPanel(QWidget* window, ReportList* list, QString objectName,
                                           QString seeAllButton, std::function<void()> listDrives,
                                           std::function<void()> rebuildPreview)
    : QObject(window), window_(window), list_(list), object_(std::move(objectName)),
      seeAllButton_(std::move(seeAllButton)), listDrives_(std::move(listDrives)),
      rebuildPreview_(std::move(rebuildPreview)) {
  list_->setToolTip(QStringLiteral("Double-click item to remove it."));
  auto wire = [this](const QString& name, void (DestinationListPanel::*handler)()) {
    if (auto* b = window_->findChild<QPushButton*>(name)) {
      connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
  };
  wire(QStringLiteral("PushButton10"), &DestinationListPanel::PushButton10_Click);
  wire(QStringLiteral("PushButton7"), &DestinationListPanel::PushButton7_Click);
  wire(QStringLiteral("PushButton3"), &DestinationListPanel::PushButton3_Click);
  wire(QStringLiteral("PushButton5"), &DestinationListPanel::PushButton5_Click);
  wire(seeAllButton_, &DestinationListPanel::SeeAllDrives_Click);
  if (object_ == QStringLiteral("Form6")) wire(QStringLiteral("PushButton19"), &DestinationListPanel::PushButton19_Click);
  connect(list_->rows(), &ReportListModel::checkToggled, this, [this](int row) { ListView2_ItemCheck(row); });
  connect(list_, &ReportList::deleteKeyPressed, this, [this] { ListView2_KeyDown(); });
  connect(list_, &ReportList::rowDoubleClicked, this, [this](int) { ListView2_DblClick(); });
  connect(&driveMonitor(), &DriveMonitor::volumeArrived, this, &DestinationListPanel::SysInfo1_DeviceArrival);
  connect(&driveMonitor(), &DriveMonitor::volumeRemoved, this, &DestinationListPanel::SysInfo1_DeviceRemoveComplete);
}

void DestinationListPanel::BuildList() {
  Trap trap("Drives", object_ == QStringLiteral("Form3") ? "ListDrives3" : "ListDrives");
  // A window that was busy already (a copy run) stays busy: the pointer is its busy flag.
  const bool wasBusy = IsBusy(window_);
  trap.Do(100, [&] { SetBusy(window_, true); });
  auto* seeAll = window_->findChild<QPushButton*>(seeAllButton_);
  const bool showAll = trap.Test(104, [] {
    return LeadingNumber(ReadSetting(QStringLiteral("AllDrives"), 0).toStdString()) != 0;
  });
  if (showAll) {
    trap.Do(106, [&] { if (seeAll) seeAll->setText(QStringLiteral("Show Only USB Drives In List")); });
  } else {
    trap.Do(110, [&] { if (seeAll) seeAll->setText(QStringLiteral("I Don't See My Drive")); });
  }
  const std::vector<DriveInfo> drives = trap.Value(114, std::vector<DriveInfo>{}, [] { return driveMonitor().Drives(); });
  trap.Do(118, [&] { list_->rows()->clear(); });
  trap.Do(120, [&] {
    for (const DestinationRow& row : DestinationRows(drives, showAll)) {
      list_->rows()->append({QString::fromStdString(row.root), QString::fromStdString(row.label), QString()},
                            row.ticked);
    }
  });
  trap.Do(140, [&] { rebuildPreview_(); });
  trap.Do(144, [&] { SetBusy(window_, wasBusy); });
}

void DestinationListPanel::PushButton10_Click() {
  Trap trap(object_.toStdString(), "PushButton10_Click");
  trap.Do(100, [&] { listDrives_(); });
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
  Trap trap(object_.toStdString(), (seeAllButton_ + QStringLiteral("_Click")).toStdString());
  trap.Do(100, [] { windows().form5().show(); });
  trap.Do(102, [&] { windows().form5().OpenForm1 = object_ == QStringLiteral("Form6"); });
  trap.Do(104, [&] { window_->hide(); });
}

void DestinationListPanel::PushButton19_Click() {
  Trap trap(object_.toStdString(), "PushButton19_Click");
  trap.Do(100, [] { DrivesEject(QString()); });
}

void DestinationListPanel::ListView2_ItemCheck(int) { rebuildPreview_(); }

void DestinationListPanel::ListView2_KeyDown() {
  if (IsBusy(window_) || list_->rows()->count() == 0) return;
  const int row = list_->selectedRow();
  if (row < 0) return;
  list_->rows()->removeRow(row);
  rebuildPreview_();
}

void DestinationListPanel::ListView2_DblClick() {
  if (!IsBusy(window_) && list_->rows()->count() > 0) {
    const int row = list_->selectedRow();
    if (row >= 0) list_->rows()->removeRow(row);
  }
  rebuildPreview_();
}

void DestinationListPanel::VolumeChanged() {
  const bool wasBusy = IsBusy(window_);
  SetBusy(window_, true);
  listDrives_();
  SetBusy(window_, wasBusy);
}

void DestinationListPanel::SysInfo1_DeviceArrival(const QString&) { VolumeChanged(); }
void DestinationListPanel::SysInfo1_DeviceRemoveComplete(const QString&) { VolumeChanged(); }

}  // namespace pellaro
