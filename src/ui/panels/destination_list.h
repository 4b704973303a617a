// The destination list's commands, shared by Form6 and Form3, its builder, and the one writer of
// a drive's Status.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "platform/drives.h"

class QPushButton;
class QWidget;

namespace pellaro {

class ReportList;
class ReportListModel;

// The Status cell of a drive row: every status the windows show goes through here.
void SetDriveStatus(ReportListModel& drives, int row, const QString& text);
// By root, not by position: the list may have been re-listed since a run started. A root no
// longer listed is left alone.
void SetDriveStatus(ReportListModel& drives, const QString& root, const QString& text);

// The Port cell of a drive row ("Hub 2 · Port 3"; "" when the system does not tell).
QString DrivePort(const ReportListModel& drives, int row);

// The buttons the panel drives, handed over by its window.
struct DestinationButtons {
  QPushButton* refresh;     // PushButton10 "Refresh List"
  QPushButton* clear;       // PushButton7 "Clear List"
  QPushButton* checkAll;    // PushButton3 "Check All"
  QPushButton* uncheckAll;  // PushButton5 "Uncheck All"
  QPushButton* seeAll;      // "I Don't See My Drive" (PushButton18 in Form6, PushButton14 in Form3)
  QPushButton* ejectAll = nullptr;  // PushButton19 "Eject All" (Form6 only)
};

class DestinationListPanel : public QObject {
  Q_OBJECT
 public:
  // `objectName` is "Form6" or "Form3"; `showAllDrives` opens the all-drives dialog for this
  // window; `rebuildPreview` is the window's preview rebuild.
  DestinationListPanel(QWidget* window, ReportList* list, QString objectName, DestinationButtons buttons,
                       std::function<void()> showAllDrives, std::function<void()> rebuildPreview);

  // The list builder itself (ListDrives for Form6, ListDrives3 for Form3): every drive as the
  // defaults tick it. The drives are listed off the window thread: the list shows the busy
  // pointer, and takes no removal, until it is filled from the window's event queue.
  void BuildList();
  // An automatic re-list (a volume came or went, drives were ejected): as BuildList, but a drive
  // the user unticked stays unticked while it stays plugged in; a new one arrives ticked.
  void Relist();
  // A listing is on its way: the list shows what was listed before.
  bool listing() const;

  void PushButton10_Click();  // Refresh List
  void PushButton7_Click();   // Clear List
  void PushButton3_Click();   // Check All
  void PushButton5_Click();   // Uncheck All
  void SeeAllDrives_Click();  // I Don't See My Drive
  void PushButton19_Click();  // Eject All (Form6 only)
  void ListView2_ItemCheck(int row);
  void ListView2_KeyDown();
  void ListView2_DblClick();
  // A click on the Port header: the rows stand in the order of the physical ports from now on,
  // re-listings included.
  void SortByPort();
  // A volume came or went, whether the window is shown or hidden.
  void VolumeChanged();

 private:
  void Build(bool keepUnticked);
  void Fill(const char* procedure, const std::vector<DriveInfo>& drives, bool showAll, bool keepUnticked);
  void SetAllTicks(const char* procedure, bool ticked);
  void ApplyPortOrder();

  QWidget* window_;
  ReportList* list_;
  QString object_;
  DestinationButtons buttons_;
  std::function<void()> showAllDrives_;
  std::function<void()> rebuildPreview_;
  QHash<QString, QString> portPaths_;  // root -> port path, as last listed
  bool byPort_ = false;
  quint64 listings_ = 0;     // listings asked for; only the latest fills the list
  bool listing_ = false;     // the latest has not filled the list yet
};

}  // namespace pellaro
