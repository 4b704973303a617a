// The single-slot run window: fills each drive as it arrives and keeps the run log.
#include "ui/windows/form4.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTemporaryFile>

#include <memory>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "base/utilities.h"
#include "engine/drives/port_name.h"
#include "platform/file_system.h"
#include "ui/common/background_work.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/shared_models.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"
#include "ui/panels/log_export.h"
#include "ui/windows/navigator.h"

namespace pellaro {

namespace {

SlotCopyTools& CopyTools() {
  static SlotCopyTools tools;
  return tools;
}

// Shown while "Finished" or the close box waits for the file being written.
const QString kStatusClosing = QStringLiteral("Finishing the file being copied, then closing...");

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void Form4::UseCopyTools(SlotCopyTools tools) { CopyTools() = std::move(tools); }

Form4::Form4(SharedModels& models, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form4"));
  setFixedSize(Twips(8040), Twips(4575));
  Label1 = MakeLabel(this, QStringLiteral("Label1"), QString(), 120, 120, 7800, 300);
  ListView1 = new ReportList(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(TwipsRect(120, 500, 7800, 2955));
  ListView1->setToolTip(QStringLiteral(
      "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal "
      "full names."));
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("Save Log To Text File"), 120, 3550,
                           3840, 405);
  PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Save Log To Excel File"), 4080, 3550,
                           3840, 405);
  PushButton4 = MakeButton(this, QStringLiteral("PushButton4"), QStringLiteral("Eject All"), 120, 4065, 3840, 405);
  PushButton1 = MakeButton(this, QStringLiteral("PushButton1"), QStringLiteral("Finished"), 4080, 4060, 3840, 405);
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
  connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });

  steps_ = std::make_unique<BackgroundJobs>();
  SlotSession::Hooks hooks;
  hooks.tickedDrives = [&models] { return models.slot.TickedRoots(); };
  hooks.sources = [&models] { return models.slot.SourceTexts(); };
  hooks.driveRoots = [] {
    std::vector<std::string> roots;
    for (const DriveInfo& d : driveMonitor().Drives()) roots.push_back(d.root);
    return roots;
  };
  // The log line names the stick's port and serial, so a failed stick can be found in a hub.
  hooks.driveIdentity = [](const std::string& root) {
    for (const DriveInfo& d : driveMonitor().Drives()) {
      if (d.root == root) return DriveIdentityText(d);
    }
    return std::string();
  };
  // The depth the list window's preview was built with.
  hooks.depth = [&models] { return models.depth.value(); };
  hooks.log = [this](const std::string& text) { AddLogItem(ToQ(text)); };
  hooks.status = [this](const std::string& text) { Label1->setText(ToQ(text)); };
  hooks.message = [](const std::string& text) { prompts().Message(ToQ(text)); };
  hooks.busy = [this](bool on) {
    runBusy_ = on;
    UpdateBusy();
  };
  hooks.rebuildPreview = [] { CorrelateListviewsWrapper3(); };
  hooks.closeWhenStopped = [this] { close(); };
  // The main window's check boxes hold for this run too; both are on until the user turns them off.
  hooks.verify = [] { return SettingToBool(ReadSetting(QStringLiteral("Verify"), QStringLiteral("True")).toStdString()); };
  hooks.skipUnchanged = [] {
    return SettingToBool(ReadSetting(QStringLiteral("SkipUnchanged"), QStringLiteral("True")).toStdString());
  };
  session_ = std::make_unique<SlotSession>(std::move(hooks), steps_->runner(), CopyTools());

  ShowBusyWhileEjecting(this);
  connect(&driveMonitor(), &DriveMonitor::volumeArrived, this, &Form4::SysInfo1_DeviceArrival);
  connect(&driveMonitor(), &DriveMonitor::volumeRemoved, this, &Form4::SysInfo1_DeviceRemoveComplete);
}

Form4::~Form4() {
  // The file in hand is abandoned (the drive keeps its old file), the workers are waited for a
  // bounded time (a flush cannot be cut short), then the run goes.
  session_->Abandon();
  steps_.reset();
  session_.reset();
}

void Form4::Form_Load() {
  Trap trap("Form4", "Form_Load");
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { UseHandCursor(this); });
  trap.Do(104, [&] { SetStandardCaption(this); });
  trap.Do(106, [&] { SetWhiteBackground(Label1); });
  trap.Do(108, [&] {
    ListView1->addColumn(QStringLiteral("Time"), 2500);
    ListView1->addColumn(QStringLiteral("Action"), 4500);
  });
}

void Form4::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Activation is the window being shown by the program, not the desktop restoring it; it
  // runs once the showing is over, so the list window has gone by then.
  if (!event->spontaneous()) QMetaObject::invokeMethod(this, [this] { Form_Activate(); }, Qt::QueuedConnection);
}

void Form4::Form_Activate() {
  Trap trap("Form4", "Form_Activate");
  trap.Do(100, [&] { session_->resetUsbCounter(); });
  trap.Do(102, [&] { CopyFiles(); });
}

void Form4::CopyFiles() { session_->CopyFiles(); }

void Form4::AddLogItem(const QString& LogStr) {
  ListView1->rows()->append({GeneralDateTimeText(QDateTime::currentDateTime()), LogStr});
  // The newest row comes into view once per turn of the event loop: scrolling after every row
  // lays the whole list out again each time.
  if (!scrollPending_) {
    scrollPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          scrollPending_ = false;
          ListView1->scrollToBottom();
        },
        Qt::QueuedConnection);
  }
}

void Form4::SysInfo1_DeviceArrival(const QString& root) { session_->VolumeArrived(root.toStdString()); }

void Form4::SysInfo1_DeviceRemoveComplete(const QString& root) { session_->VolumeRemoved(root.toStdString()); }

void Form4::PushButton1_Click() {
  Trap trap("Form4", "PushButton1_Click");
  trap.When(100, [&] { return !IsBusy(this); }, [&] { ListView1->rows()->clear(); });
  trap.Do(102, [&] { session_->resetUsbCounter(); });
  trap.Do(104, [&] { close(); });
}

void Form4::closeEvent(QCloseEvent* event) {
  // A run in progress ends after the file being written; the window closes then.
  if (!session_->RequestClose()) {
    event->ignore();
    Label1->setText(kStatusClosing);
    return;
  }
  event->accept();
  Form_QueryUnload();
}

void Form4::Form_QueryUnload() {
  Trap trap("Form4", "Form_QueryUnload");
  trap.Do(100, [&] { windows().Show(3); });
  trap.Do(102, [&] { hide(); });
  // The run window closes for good: its log goes, and the next run loads a fresh one.
  trap.When(104, [&] { return windows().hasForm4() && &windows().form4() == this; },
            [&] { windows().discardForm4(); });
}

void Form4::PushButton4_Click() {
  Trap trap("Form4", "PushButton4_Click");
  // Refused, with a message, while the run writes: ejecting a drive being written damages it.
  // This window has no command that stops a run and stays open ("Finished" closes it).
  trap.Do(100, [&] { DrivesEject(QString(), /*runCanBeStopped=*/false); });
}

void Form4::UpdateBusy() { SetBusy(this, runBusy_ || exporting_); }

std::vector<LogCells> Form4::LogRows() const {
  const ReportListModel* rows = ListView1->rows();
  std::vector<LogCells> out;
  out.reserve(static_cast<size_t>(rows->count()));
  for (int i = 0; i < rows->count(); ++i) {
    LogCells cells;
    for (int k = 0; k < rows->columnCount(); ++k) cells.push_back(rows->text(i, k).toStdString());
    out.push_back(std::move(cells));
  }
  return out;
}

void Form4::PushButton2_Click() {
  if (exporting_) return;
  Trap trap("Form4", "PushButton2_Click");
  const QString file = trap.Value(100, QString(), [&] {
    return prompts().SaveFile(this, QStringLiteral("Save"), QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
  });
  if (file.isEmpty()) return;
  if (trap.Test(102, [&] { return FileExists(file.toStdString()); })) {
    const auto answer = trap.Value(104, Prompts::Answer::No, [&] {
      return prompts().Message(QStringLiteral("Are you sure you wish to overwrite ") + file + QStringLiteral(" ?"),
                               QString(), Prompts::Buttons::YesNo);
    });
    if (answer != Prompts::Answer::Yes) return;
  }
  exporting_ = true;
  UpdateBusy();
  // The rows as they are now; rows logged while the file is written are not in it.
  // In the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
  const std::string text = trap.Value(106, std::string(), [&] {
    return QString::fromStdString(LogText(LogRows())).toLocal8Bit().toStdString();
  });
  auto error = std::make_shared<std::string>();
  steps_->Run([error, path = file.toStdString(), text](const std::atomic<bool>&) {
                *error = WriteFileReplacing(path, text);
              },
              [this, error] {
                Trap done("Form4", "PushButton2_Click");
                // "Done." only for a file that is complete on the disk.
                if (!error->empty()) {
                  done.Do(108, [&] { throw AppError(*error); });
                } else {
                  done.Do(110, [&] { prompts().Message(QStringLiteral("Done.")); });
                }
                exporting_ = false;
                UpdateBusy();
              });
}

void Form4::PushButton3_Click() {
  if (exporting_) return;
  exporting_ = true;
  SaveResultsAsExcelFileIsExcelInstalled([this](bool installed) { SaveExcelFile(installed); });
}

void Form4::SaveResultsAsExcelFileIsExcelInstalled(std::function<void(bool)> answer) {
  SpreadsheetAppProbe()(this, [answer = std::move(answer)](bool found) {
    if (!found) {
      prompts().Message(QStringLiteral(
          "Excel is not installed on this computer. You need to have it installed to use this software without "
          "error."));
    }
    answer(found);
  });
}

void Form4::SaveExcelFile(bool installed) {
  Trap trap("Form4", "PushButton3_Click");
  if (!installed) {
    trap.Do(100, [&] {
      prompts().Message(QStringLiteral(
          "Excel is not installed on this computer. You need to have it installed to use this feature."));
    });
    exporting_ = false;
    return;
  }
  if (ListView1->rows()->count() == 0) {
    exporting_ = false;
    return;
  }
  std::vector<std::string> captions;
  for (int k = 0; k < ListView1->rows()->columnCount(); ++k) {
    captions.push_back(ListView1->rows()->columnTitle(k).toStdString());
  }
  const auto sheet = trap.Value(102, std::vector<std::vector<std::string>>{},
                                [&] { return LogSheet(captions, LogRows()); });
  // The workbook is handed to the spreadsheet application as a new file in the temporary
  // folder; saving it elsewhere is up to the user there.
  const QString path = trap.Value(104, QString(), [&] {
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("Pellaro log XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open()) throw AppError("Cannot create a file in " + QDir::tempPath().toStdString());
    return file.fileName();
  });
  if (path.isEmpty()) {
    exporting_ = false;
    return;
  }
  UpdateBusy();
  auto error = std::make_shared<std::string>();
  steps_->Run([error, target = path.toStdString(), sheet](const std::atomic<bool>&) {
                *error = WriteSheetWorkbook(target, sheet);
              },
              [this, error, path] {
                Trap done("Form4", "PushButton3_Click");
                if (!error->empty()) {
                  QFile::remove(path);
                  done.Do(106, [&] { throw AppError(*error); });
                } else {
                  done.Do(108, [&] {
                    if (!prompts().OpenExternal(path)) {
                      throw AppError("No application could be started to open " + path.toStdString());
                    }
                  });
                }
                exporting_ = false;
                UpdateBusy();
              });
}

}  // namespace pellaro
