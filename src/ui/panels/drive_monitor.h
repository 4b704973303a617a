// The program's one view of the drives: the platform's backend, with its volume arrivals and
// removals turned into signals on the window thread. Form3, Form4 and Form6 listen to it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "platform/drives.h"

namespace pellaro {

class BackgroundJobs;

class DriveMonitor : public QObject {
  Q_OBJECT
 public:
  explicit DriveMonitor(QObject* parent = nullptr);
  ~DriveMonitor() override;

  // The drives of the scope as the backend lists them now; empty when the backend cannot tell.
  std::vector<DriveInfo> Drives(DriveScope scope = DriveScope::All);

  // The backend in use (made on first use: folder drives when kFolderDrivesEnv is set, the
  // system's drives otherwise). Shared so that an ejection running on a worker keeps it alive.
  std::shared_ptr<DriveProvider> provider();

  // Replaces the backend; its events come from now on.
  void SetProvider(std::unique_ptr<DriveProvider> provider);

  // The monitor's work off the window thread (ejection); it goes with the monitor, which waits
  // for it a bounded time.
  BackgroundJobs& background() { return *background_; }
  // "Eject All" is preparing the drives.
  bool ejecting() const { return ejecting_; }
  void setEjecting(bool on) { ejecting_ = on; }

 signals:
  void volumeArrived(const QString& root);
  void volumeRemoved(const QString& root);
  // "Eject All" has prepared its drives: every destination list lists the drives anew.
  void drivesEjected();
  // "Eject All" has finished: both lists are rebuilt and the report (possibly empty) shown.
  void ejectFinished(const QString& report);

 private:
  void Listen(DriveProvider& provider);
  std::shared_ptr<DriveProvider> provider_;
  BackgroundJobs* background_;  // a child
  bool ejecting_ = false;
};

// The monitor of this program (made on first use, owned by the application object).
DriveMonitor& driveMonitor();

// Folder drives over `folder` from now on: every subfolder is a removable drive.
void UseFolderDrives(const QString& folder);

// --demo: folder drives, as named by kFolderDrivesEnv or made under the user's cache folder
// with three drives and a folder of files to copy. Returns that folder ("" when not made).
QString UseDemoDrives();

}  // namespace pellaro
