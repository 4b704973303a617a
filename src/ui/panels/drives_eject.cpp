// "Eject All": every ready removable drive prepared for removal, off the window thread.
#include "ui/panels/drives_eject.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/error_trap.h"
#include "engine/drives/copy_run_flag.h"
#include "engine/drives/eject_report.h"
#include "ui/common/background_work.h"
#include "ui/common/prompts.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"

namespace pellaro {

namespace {

std::vector<QPointer<QWidget>>& WindowsBusyWhileEjecting() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

// The windows that show the busy pointer while the drives are prepared, with the pointer
// each had before, so that a window that was already busy stays so.
struct BusyWindows {
  std::vector<std::pair<QPointer<QWidget>, bool>> saved;

  void Show() {
    for (const QPointer<QWidget>& w : WindowsBusyWhileEjecting()) {
      if (w) Add(w);
    }
  }
  void Restore() {
    for (auto& [w, wasBusy] : saved) {
      if (w) SetBusy(w, wasBusy);
    }
  }

 private:
  void Add(QWidget* w) {
    saved.emplace_back(w, IsBusy(w));
    SetBusy(w, true);
  }
};

struct EjectJob {
  std::shared_ptr<DriveProvider> provider;
  std::vector<DriveInfo> drives;
  std::vector<EjectOutcome> outcomes;
  std::vector<std::string> failures;  // descriptions of what went wrong on the worker
  BusyWindows busy;
};

void Finish(const std::shared_ptr<EjectJob>& job) {
  Trap trap("Drives", "DrivesEject");
  for (const std::string& failure : job->failures) {
    ReportApplicationError(failure, "Drives", "DrivesEject", 112);
  }
  const std::string report = trap.Value(124, std::string(), [&] { return EjectReport(job->outcomes); });
  trap.Do(126, [] { emit driveMonitor().drivesEjected(); });
  trap.Do(130, [&] { job->busy.Restore(); });
  driveMonitor().setEjecting(false);
  job->provider.reset();
  if (!report.empty()) trap.Do(134, [&] { prompts().Message(QString::fromStdString(report)); });
  emit driveMonitor().ejectFinished(QString::fromStdString(report));
}

}  // namespace

void ShowBusyWhileEjecting(QWidget* window) {
  auto& windows = WindowsBusyWhileEjecting();
  std::erase_if(windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
  windows.emplace_back(window);
}

QString EjectRefusedWhileCopyingMessage(bool runCanBeStopped) {
  return QStringLiteral(
             "The drives cannot be ejected while files are being copied onto them: that would damage the copies. "
             "Please wait until the copy has finished") +
         (runCanBeStopped ? QStringLiteral(" (or stop it)") : QString()) +
         QStringLiteral(", then press \"Eject All\" again.");
}

bool IsEjecting() { return driveMonitor().ejecting(); }

void DrivesEject(const QString& drive, bool runCanBeStopped) {
  if (IsEjecting()) return;
  Trap trap("Drives", "DrivesEject");
  if (IsCopyRunActive()) {
    trap.Do(100, [&] {
      prompts().Message(EjectRefusedWhileCopyingMessage(runCanBeStopped), QString(), Prompts::Buttons::Ok,
                        Prompts::Icon::Warning);
    });
    return;
  }
  auto job = std::make_shared<EjectJob>();
  trap.Do(102, [&] { job->busy.Show(); });
  trap.Do(104, [&] { job->provider = driveMonitor().provider(); });
  trap.Do(106, [&] { job->drives = DrivesToEject(driveMonitor().Drives(DriveScope::Removable), drive.toStdString()); });
  DriveMonitor& monitor = driveMonitor();
  monitor.setEjecting(true);
  if (!job->provider || job->drives.empty()) {
    Finish(job);
    return;
  }
  // Unmounting a busy drive takes seconds: the window thread only waits for the answer. The
  // worker touches nothing but the job.
  monitor.background().Run(
      [job](const std::atomic<bool>& stop) {
        for (const DriveInfo& d : job->drives) {
          // A monitor that goes (the program ends) prepares no further drive.
          if (stop.load()) break;
          EjectOutcome outcome{d, 0};
          try {
            outcome.code = job->provider->Eject(d.root);
          } catch (const std::exception& e) {
            job->failures.push_back(e.what());
          } catch (...) {
            job->failures.push_back("Unknown error");
          }
          job->outcomes.push_back(outcome);
        }
      },
      [job] { Finish(job); });
}

}  // namespace pellaro
