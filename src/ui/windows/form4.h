// The single-slot run window: fills each drive as it arrives and keeps the run log.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "engine/single_slot/run_log.h"
#include "engine/single_slot/slot_session.h"

class QLabel;
class QPushButton;

namespace pellaro {

class ReportList;
class BackgroundJobs;
struct SharedModels;

class Form4 : public QWidget {
  Q_OBJECT
 public:
  // Copies the single-slot lists of `models` with their preserve depth.
  explicit Form4(SharedModels& models, QWidget* parent = nullptr);
  ~Form4() override;

  void Form_Load();
  // Shown: the USB counter restarts at 1, then CopyFiles.
  void Form_Activate();
  void CopyFiles();
  // Appends one log row: the locale's date and time, then `LogStr`.
  void AddLogItem(const QString& LogStr);

  void PushButton1_Click();  // Finished
  void PushButton2_Click();  // Save Log To Text File
  void PushButton3_Click();  // Save Log To Excel File
  void PushButton4_Click();  // Eject All

  // Volume notifications of the drive monitor.
  void SysInfo1_DeviceArrival(const QString& root);
  void SysInfo1_DeviceRemoveComplete(const QString& root);

  // Answers whether an application for .xlsx files is there; when none is, says so first.
  void SaveResultsAsExcelFileIsExcelInstalled(std::function<void(bool)> answer);

  int usbCounter() const { return session_->usbCounter(); }
  QString arrivedDrive() const { return QString::fromStdString(session_->arrivedDrive()); }
  bool copying() const { return session_->running(); }

  // The copy engine's parts the run windows use from now on; tests put in doubles, empty
  // tools restore the engine's own.
  static void UseCopyTools(SlotCopyTools tools);

  QLabel* Label1;  // status line
  ReportList* ListView1;  // run log (time, action)
  QPushButton* PushButton2;  // "Save Log To Text File"
  QPushButton* PushButton3;  // "Save Log To Excel File"
  QPushButton* PushButton4;  // "Eject All"
  QPushButton* PushButton1;  // "Finished"

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_QueryUnload();
  void UpdateBusy();
  std::vector<LogCells> LogRows() const;
  void SaveExcelFile(bool installed);

  std::unique_ptr<BackgroundJobs> steps_;  // the run's steps and the log exports
  std::unique_ptr<SlotSession> session_;
  bool runBusy_ = false;
  bool exporting_ = false;
  bool scrollPending_ = false;
};

}  // namespace pellaro
