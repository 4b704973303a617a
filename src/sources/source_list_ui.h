// The source list's commands, shared by the two list windows (Form6 and Form3): both carry the
// same list ListView1 and the same eight buttons with the same names.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace pellaro {

class ReportList;

class SourceListPanel : public QObject {
  Q_OBJECT
 public:
  // `objectName` is the window's name for location tags ("Form6", "Form3"); `rebuildPreview`
  // is the window's preview rebuild.
  SourceListPanel(QWidget* window, ReportList* list, QString objectName, std::function<void()> rebuildPreview);

  void PushButton1_Click();   // Add Files
  void PushButton4_Click();   // Add All Files In Folder
  void PushButton12_Click();  // Add Folder
  void PushButton8_Click();   // Load List Of Files From Text File
  void PushButton6_Click();   // Clear List
  void PushButton17_Click();  // Remove Filenames Containing X
  void PushButton11_Click();  // Remove Filenames Not Contain.X
  void PushButton9_Click();   // Load Sample/Example Files
  void ListView1_DblClick();

 private:
  QWidget* window_;
  ReportList* list_;
  QString object_;
  std::function<void()> rebuildPreview_;
};

}  // namespace pellaro
