// The simultaneous-copy main window: source list, destination drives, preview, copy options.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "engine/copy/copy_run.h"
#include "engine/copy/progress_copy.h"
#include "engine/copy/run_progress.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QTimer;

namespace pellaro {

class ReportList;
class SourceListPanel;
class DestinationListPanel;
class PreviewPanel;
class PreviewTextBox;
class SimultaneousRun;
class Trap;
struct SharedModels;

class Form6 : public QWidget {
  Q_OBJECT
 public:
  explicit Form6(SharedModels& models, QWidget* parent = nullptr);
  ~Form6() override;

  void Form_Load();
  void PushButton16_Click();  // < Back
  void PushButton13_Click();  // preserve-depth help
  void PushButton14_Click();  // general help
  void PushButton15_Click();  // "?" on copying to several drives at once
  void PushButton2_Click();   // Start Copying / Stop Copying
  // Retry Failed Drives: the last run's sources and options again, onto its failed drives that are
  // still listed and ticked. Stopped like any run, with "Stop Copying".
  void PushButton20_Click();

  // The run: starts it (or refuses) and returns at once; it ends in the window's own time with
  // "Status: Ready" and "Done.".
  void USBCopy();
  void RefreshList();    // Timer1, every 300 ms while a run goes
  void Timer2_Timer();   // Timer2, every 100 ms: the copying indicator

  // The menu of a drive row (right click, the menu key), at a point of the list's viewport:
  // "Show Failed Files…" once the last run failed on that drive. A double-click stays what it was.
  void ListView2_ContextMenu(const QPoint& pos);
  // The failed files of a drive in the last run and their causes, in a small window of its own.
  void ShowFailedFiles(const QString& root);

  void Option_Click();     // any of the four options
  void Text1_Change();
  void Text1_GotFocus();
  void Text1_LostFocus();
  void Text2_Change();
  void Text2_LostFocus();

  // True from the start of a run until its "Done.".
  bool copying() const { return run_ != nullptr; }

  // The preview anew (CorrelateListviewsWrapper); during a run the drives keep the states the run
  // gave them, and a ticked drive that is not part of the run reads "Not copied", never "Ready".
  void RebuildPreview();

  // The copy routine and the flush of the next runs; empty for the platform's. Tests record with
  // them.
  CopyRoutine copyRoutine;
  std::function<bool(const std::string&)> syncDrive;

  QPushButton* PushButton16;  // "< Back"
  QPushButton* PushButton14;  // "Help"
  ReportList* ListView1;  // source files
  QGroupBox* Frame1;  // the preserve-depth question
  QLineEdit* Text2;  // preserve depth (subfolders kept)
  QPushButton* PushButton13;  // help on the preserve depth
  QPushButton* PushButton1;  // "Add Files"
  QPushButton* PushButton4;  // "Add All Files In Folder"
  QPushButton* PushButton12;  // "Add Folder"
  QPushButton* PushButton6;  // "Clear List" (sources)
  QPushButton* PushButton8;  // "Load List Of Files From Text File"
  QPushButton* PushButton9;  // "Load Sample/Example Files"
  QPushButton* PushButton17;  // "Remove Filenames Containing X"
  QPushButton* PushButton11;  // "Remove Filenames Not Contain.X"
  ReportList* ListView2;  // destination drives, ticked to be written
  QPushButton* PushButton10;  // "Refresh List" (drives)
  QPushButton* PushButton7;  // "Clear List" (drives)
  QPushButton* PushButton18;  // "I Don't See My Drive"
  QPushButton* PushButton3;  // "Check All"
  QPushButton* PushButton5;  // "Uncheck All"
  QPushButton* PushButton19;  // "Eject All"
  QGroupBox* Frame4;  // "Summary/Preview Before Copying"
  PreviewTextBox* Text4;  // the preview as text
  QGroupBox* Frame2;  // "Copy Options"
  QRadioButton* Option1;  // 2 drives at a time
  QRadioButton* Option2;  // 3 drives at a time
  QRadioButton* Option3;  // 5 drives at a time
  QRadioButton* Option4;  // the number of drives in Text1 at a time
  QCheckBox* CheckBox1;  // "Verify after copying": read every file back from the drive
  QCheckBox* CheckBox2;  // "Skip files that are already on the drive": top up instead of copying again
  QLineEdit* Text1;  // drives at a time (Option4)
  QPushButton* PushButton15;  // "?" on copying to several drives at once
  QPushButton* PushButton2;  // "Start Copying" / "Stop Copying"
  QPushButton* PushButton20;  // "Retry Failed Drives": enabled while a failed drive of the last run is there to retry
  QLabel* Label1;  // status line
  ReportList* ListView3;  // preview lines (off-screen; Text4 shows them)
  QTimer* Timer1;  // run refresh, 300 ms
  QTimer* Timer2;  // copying indicator, 100 ms

  SourceListPanel* sources() const { return sources_; }
  DestinationListPanel* destinations() const { return destinations_; }
  PreviewPanel* preview() const { return preview_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Starts the run of `options` (or refuses it with a message); `spared` are listed drives the
  // run leaves alone on purpose (a retry's other drives), with the status each keeps meanwhile.
  void StartRun(RunOptions options, const QHash<QString, QString>& spared, Trap& trap);
  void UpdateRetryButton();
  void BatchStarted(const QStringList& roots);
  void DriveFinished(const QString& root, bool failed, bool stopped, bool verified);
  void DriveFailures(const QString& root, const QStringList& files, const QStringList& causes);
  // Percent, bytes, speed and time left of every drive of the run and of the whole.
  void ShowProgress(const RunSnapshot& snapshot, const QString& dots);
  // A state of the copying indicator with the drive's percent, cut to fit the Status column.
  QString WithPercent(const QString& state, const QString& root) const;
  void SetDriveTip(const QString& root, const QString& tip);
  void ShowFailureTips();
  QString DriveName(const QString& root) const;
  void RunFinished();
  void EndRun();
  void SetDriveStatus(const QString& root, const QString& text);
  void ShowRunStatuses();
  QStringList NotCopiedDrives() const;
  // The constructor's parts: the controls by area, then the panels and the wiring.
  void MakeSourceControls();
  void MakeDriveControls();
  void MakeOptionControls();
  void MakePanels();
  void Wire();

  SharedModels& models_;
  SourceListPanel* sources_ = nullptr;
  DestinationListPanel* destinations_ = nullptr;
  std::unique_ptr<PreviewPanel> preview_;

  std::unique_ptr<SimultaneousRun> run_;
  QStringList runRoots_;                // the drives of the run going on
  QHash<QString, QString> runStatuses_;  // the states the run has given its drives
  QHash<QString, QString> runPorts_;     // the port each drive of the run was listed on
  QHash<QString, QString> runTips_;      // the progress tips of the drives of the run going on
  // The failed files of each drive of the last run and their causes, in the same order.
  struct FailedFiles {
    QStringList files;
    QStringList causes;
  };
  QHash<QString, FailedFiles> failedFiles_;
  RunSnapshot progress_;              // the run's figures as last read
  QHash<QString, SpeedMeter> speeds_;  // by drive root
  SpeedMeter totalSpeed_;
  QElapsedTimer runClock_;
  bool runPressed_ = false;  // from "Start Copying" to the end of that run: the button stops it
  bool loading_ = false;     // Form_Load sets the stored options: nothing is stored back
  // For "Retry Failed Drives": what the last run copied, and its drives that did not get it all
  // (those a retry could not reach stay in the list until a retry reaches them).
  RunOptions lastRun_;
  QStringList retryRoots_;
  QStringList runSpared_;     // listed drives the run going on leaves alone (a retry's good drives)
  QStringList notRetried_;    // the closing message's lines on failed drives a retry could not reach
  QStringList unreached_;     // their roots
  short dotCount_ = 1;
};

}  // namespace pellaro
