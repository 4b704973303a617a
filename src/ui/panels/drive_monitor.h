// The program's one view of the drives: the platform's backend, with its volume arrivals and
// removals turned into signals on the window thread. Form3, Form4 and Form6 listen to it.
// A volume event first has the destination lists listed anew (off the window thread); its
// listeners hear of it once those listings are back, and see the lists as the event left them.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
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
  // Asks each drive whether it is ready, which takes seconds on a failing one: the destination
  // lists and "Eject All" list through ListDrives or on their worker instead.
  std::vector<DriveInfo> Drives(DriveScope scope = DriveScope::All);

  // The same listing on a worker, then `done` with it on the window thread, unless `context` has
  // gone by then. The window thread never waits for a drive. Volume events wait for it.
  using Listed = std::function<void(std::vector<DriveInfo> drives)>;
  void ListDrives(DriveScope scope, QObject* context, Listed done);

  // The backend in use (made on first use: folder drives when kFolderDrivesEnv is set, the
  // system's drives otherwise). Shared so that an ejection running on a worker keeps it alive.
  std::shared_ptr<DriveProvider> provider();

  // Replaces the backend; its events come from now on.
  void SetProvider(std::unique_ptr<DriveProvider> provider);

  // The monitor's work off the window thread (listing, ejection); it goes with the monitor,
  // which waits for it a bounded time.
  BackgroundJobs& background() { return *background_; }
  // "Eject All" is preparing the drives.
  bool ejecting() const { return ejecting_; }
  void setEjecting(bool on) { ejecting_ = on; }

 signals:
  // A volume came or went: the destination lists list the drives anew.
  void drivesChanged();
  // Then, once every listing on its way is back, the event itself.
  void volumeArrived(const QString& root);
  void volumeRemoved(const QString& root);
  // "Eject All" has prepared its drives: every destination list lists the drives anew.
  void drivesEjected();
  // "Eject All" has finished: both lists are rebuilt and the report (possibly empty) shown.
  void ejectFinished(const QString& report);

 private:
  void Listen(DriveProvider& provider);
  // The volume events held back while listings are on their way, in their order.
  void DeliverHeldEvents();
  std::shared_ptr<DriveProvider> provider_;
  int listings_ = 0;  // on their way
  std::vector<std::pair<VolumeEvent, QString>> heldEvents_;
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
