// The destination list's commands, shared by Form6 and Form3, and the two list builders.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace pellaro {

class ReportList;

// Rebuild Form6's (ListDrives) or Form3's (ListDrives3) destination list, then its preview. A
// window that has not been opened yet is left alone: its load lists the drives.
void ListDrives();
void ListDrives3();

class DestinationListPanel : public QObject {
  Q_OBJECT
 public:
  // `objectName` is "Form6" or "Form3"; `seeAllButton` names the "I Don't See My Drive" button
  // ("PushButton18" in Form6, "PushButton14" in Form3); `listDrives` is the window's builder.
  DestinationListPanel(QWidget* window, ReportList* list, QString objectName, QString seeAllButton,
                       std::function<void()> listDrives, std::function<void()> rebuildPreview);

  // The list builder itself (ListDrives for Form6, ListDrives3 for Form3).
  void BuildList();

  void PushButton10_Click();  // Refresh List
  void PushButton7_Click();   // Clear List
  void PushButton3_Click();   // Check All
  void PushButton5_Click();   // Uncheck All
  void SeeAllDrives_Click();  // I Don't See My Drive
  void PushButton19_Click();  // Eject All (Form6 only)
  void ListView2_ItemCheck(int row);
  void ListView2_KeyDown();
  void ListView2_DblClick();
  // Volume arrival and removal, whether the window is shown or hidden.
  void SysInfo1_DeviceArrival(const QString& root);
  void SysInfo1_DeviceRemoveComplete(const QString& root);

 private:
  void SetAllTicks(const char* procedure, bool ticked);
  void VolumeChanged();

  QWidget* window_;
  ReportList* list_;
  QString object_;
  QString seeAllButton_;
  std::function<void()> listDrives_;
  std::function<void()> rebuildPreview_;
};

}  // namespace pellaro
