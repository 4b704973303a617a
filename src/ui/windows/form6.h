// The simultaneous-copy main window: source list, destination drives, preview, copy options.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "engine/copy/progress_copy.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QTimer;

namespace pellaro {

class ReportList;
class SourceListPanel;
class DestinationListPanel;
class PreviewTextBox;
class SimultaneousRun;

class Form6 : public QWidget {
  Q_OBJECT
 public:
  explicit Form6(QWidget* parent = nullptr);
  ~Form6() override;

  void Form_Load();
  void PushButton16_Click();  // < Back
  void PushButton13_Click();  // preserve-depth help
  void PushButton14_Click();  // general help
  void PushButton15_Click();  // "?" on copying to several drives at once
  void PushButton2_Click();   // Start Copying / Stop Copying

  // The run: starts it (or refuses) and returns at once; it ends in the window's own time with
  // "Status: Ready" and "Done.".
  void USBCopy();
  void RefreshList();    // Timer1, every 300 ms while a run goes
  void Timer2_Timer();   // Timer2, every 100 ms: the copying indicator

  void Option_Click();     // any of the four options
  void Text1_Change();
  void Text1_GotFocus();
  void Text1_LostFocus();
  void Text2_Change();
  void Text2_LostFocus();

  // True from the start of a run until its "Done.".
  bool copying() const { return run_ != nullptr; }

  // The copy routine of the next runs; empty for the platform's. Tests record with it.
  CopyRoutine copyRoutine;

  QPushButton* PushButton16;
  QPushButton* PushButton14;
  ReportList* ListView1;
  QGroupBox* Frame1;
  QLineEdit* Text2;
  QPushButton* PushButton13;
  QPushButton* PushButton1;
  QPushButton* PushButton4;
  QPushButton* PushButton12;
  QPushButton* PushButton6;
  QPushButton* PushButton8;
  QPushButton* PushButton9;
  QPushButton* PushButton17;
  QPushButton* PushButton11;
  ReportList* ListView2;
  QPushButton* PushButton10;
  QPushButton* PushButton7;
  QPushButton* PushButton18;
  QPushButton* PushButton3;
  QPushButton* PushButton5;
  QPushButton* PushButton19;
  QGroupBox* Frame4;
  PreviewTextBox* Text4;
  QGroupBox* Frame2;
  QRadioButton* Option1;
  QRadioButton* Option2;
  QRadioButton* Option3;
  QRadioButton* Option4;
  QCheckBox* CheckBox1;  // "Verify after copying": read every file back from the drive
  QCheckBox* CheckBox2;  // "Skip files that are already on the drive": top up instead of copying again
  QLineEdit* Text1;
  QPushButton* PushButton15;
  QPushButton* PushButton2;
  QLabel* Label1;
  ReportList* ListView3;
  QTimer* Timer1;
  QTimer* Timer2;

  SourceListPanel* sources() const { return sources_; }
  DestinationListPanel* destinations() const { return destinations_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BatchStarted(const QStringList& roots);
  void DriveFinished(const QString& root, bool failed, bool stopped, bool verified);
  void RunFinished();
  void EndRun();
  void SetDriveStatus(const QString& root, const QString& text);

  SourceListPanel* sources_ = nullptr;
  DestinationListPanel* destinations_ = nullptr;

  std::unique_ptr<SimultaneousRun> run_;
  bool stopRequested_ = false;
  short dotCount_ = 1;
  QStringList batchRoots_;  // the drives of the batch being written
};

}  // namespace pellaro
