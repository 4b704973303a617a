// The source list's commands, shared by the two list windows (Form6 and Form3): both carry the
// same list ListView1 and the same eight buttons with the same names. Folder scans and list
// files are read off the window thread, one job at a time in the order asked; the window shows
// the busy pointer meanwhile and the rows arrive in one piece when a job ends. When the window
// goes, a running scan is asked to stop and waited for a bounded time only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include "engine/sources/folder_scan.h"

class QPoint;
class QPushButton;
class QWidget;

namespace pellaro {

class BackgroundJobs;

class ReportList;
class Trap;

// The eight buttons the panel drives, handed over by its window (same names in both windows).
struct SourceButtons {
  QPushButton* addFiles;             // PushButton1 "Add Files"
  QPushButton* addAllInFolder;       // PushButton4 "Add All Files In Folder"
  QPushButton* addFolder;            // PushButton12 "Add Folder"
  QPushButton* loadList;             // PushButton8 "Load List Of Files From Text File"
  QPushButton* clear;                // PushButton6 "Clear List"
  QPushButton* removeContaining;     // PushButton17 "Remove Filenames Containing X"
  QPushButton* removeNotContaining;  // PushButton11 "Remove Filenames Not Contain.X"
  QPushButton* samples;              // PushButton9 "Load Sample/Example Files"
};

class SourceListPanel : public QObject {
  Q_OBJECT
 public:
  // `objectName` is the window's name for location tags ("Form6", "Form3"); `rebuildPreview`
  // is the window's preview rebuild.
  SourceListPanel(QWidget* window, ReportList* list, QString objectName, const SourceButtons& buttons,
                  std::function<void()> rebuildPreview);
  ~SourceListPanel() override;

  void PushButton1_Click();   // Add Files
  void PushButton4_Click();   // Add All Files In Folder
  void PushButton12_Click();  // Add Folder
  void PushButton8_Click();   // Load List Of Files From Text File
  void PushButton6_Click();   // Clear List
  void PushButton17_Click();  // Remove Filenames Containing X
  void PushButton11_Click();  // Remove Filenames Not Contain.X
  void PushButton9_Click();   // Load Sample/Example Files
  void ListView1_DblClick();

  // Drop of files and folders, and the row drag (positions in the list's viewport).
  void ListView1_OLEDragDrop(const QStringList& entries);
  void ListView1_ItemClick(int row);
  void ListView1_MouseDown();
  void ListView1_MouseMove(const QPoint& pos);
  void ListView1_MouseUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a worker job hands back: rows to append, the scan's own failures, and failures of the
  // command's statements (description, step).
  struct JobResult {
    QStringList rows;
    std::vector<ScanFailure> scanFailures;
    std::vector<ScanFailure> failures;
  };
  struct Job {
    int step;                                            // the command's statement that runs it
    std::function<void(JobResult&, ScanContext&)> work;  // on the worker thread
    std::function<void(JobResult&)> done;                // back on the window's thread
  };

  void Enqueue(Job job);
  void StartNextJob();
  void BeginBusy();
  void EndBusy();
  void RemoveCommand(const char* procedure, const QString& question, bool containing);
  void RemoveRows(const QString& text, bool containing);
  std::string Object() const { return object_.toStdString(); }
  // The scan's own failures under its tag, then the failures of the command's statements.
  static void ReportFailures(Trap& trap, const JobResult& result);

  QWidget* window_;
  ReportList* list_;
  QString object_;
  std::function<void()> rebuildPreview_;

  std::deque<Job> jobs_;
  bool jobRunning_ = false;
  BackgroundJobs* background_;  // a child: it goes first, stopping the scan
  int busyDepth_ = 0;
  bool busyBefore_ = false;

  bool mouseDown_ = false;
  QPersistentModelIndex dragRow_;
};

}  // namespace pellaro
