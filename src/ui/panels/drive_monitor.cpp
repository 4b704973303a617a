// The program's one view of the drives, with volume events as signals on the window thread.
#include "ui/panels/drive_monitor.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>
#include <utility>

#include "platform/drive_backend.h"
#include "ui/common/background_work.h"

namespace pellaro {

namespace {
QPointer<DriveMonitor>& Current() {
  static QPointer<DriveMonitor> monitor;
  return monitor;
}
}  // namespace

DriveMonitor::DriveMonitor(QObject* parent) : QObject(parent), background_(new BackgroundJobs(this)) {}

DriveMonitor::~DriveMonitor() {
  if (provider_) provider_->SetListener({});
}

void DriveMonitor::Listen(DriveProvider& provider) {
  QPointer<DriveMonitor> self(this);
  provider.SetListener([self](VolumeEvent event, const std::string& root) {
    if (!self) return;
    const QString r = QString::fromStdString(root);
    // Backends report on the window thread; a queued hop keeps it so if one ever does not.
    QMetaObject::invokeMethod(
        self.data(),
        [self, event, r] {
          if (!self) return;
          self->heldEvents_.emplace_back(event, r);
          emit self->drivesChanged();
          if (self->listings_ == 0) self->DeliverHeldEvents();
        },
        Qt::AutoConnection);
  });
}

void DriveMonitor::DeliverHeldEvents() {
  // A listener may start a listing, or a new event may come in, while these are delivered.
  const std::vector<std::pair<VolumeEvent, QString>> events = std::exchange(heldEvents_, {});
  for (const auto& [event, root] : events) {
    if (event == VolumeEvent::Arrived) {
      emit volumeArrived(root);
    } else {
      emit volumeRemoved(root);
    }
  }
}

std::shared_ptr<DriveProvider> DriveMonitor::provider() {
  if (!provider_) SetProvider(OpenDriveBackend(false, DriveUse::FollowChanges).provider);
  return provider_;
}

void DriveMonitor::SetProvider(std::unique_ptr<DriveProvider> provider) {
  if (provider_) provider_->SetListener({});
  provider_ = std::move(provider);
  if (provider_) Listen(*provider_);
}

std::vector<DriveInfo> DriveMonitor::Drives(DriveScope scope) {
  try {
    const std::shared_ptr<DriveProvider> p = provider();
    return p ? p->DrivesIn(scope) : std::vector<DriveInfo>{};
  } catch (const std::exception&) {
    return {};  // as when the system cannot list its drives: an empty list, no message
  }
}

void DriveMonitor::ListDrives(DriveScope scope, QObject* context, Listed done) {
  // Made here, on the window thread: a backend that follows changes makes Qt objects.
  const std::shared_ptr<DriveProvider> p = provider();
  auto listed = std::make_shared<std::vector<DriveInfo>>();
  QPointer<QObject> receiver(context);
  ++listings_;
  background_->Run(
      [p, scope, listed](const std::atomic<bool>&) {
        if (!p) return;
        try {
          *listed = p->DrivesIn(scope);
        } catch (...) {
          listed->clear();  // as when the system cannot list its drives: an empty list, no message
        }
      },
      // The backend is let go here as well: a backend replaced meanwhile goes on this thread.
      [this, p, receiver, listed, done = std::move(done)] {
        if (receiver) done(std::move(*listed));
        if (--listings_ == 0) DeliverHeldEvents();
      });
}

DriveMonitor& driveMonitor() {
  if (!Current()) Current() = new DriveMonitor(QCoreApplication::instance());
  return *Current();
}

void UseFolderDrives(const QString& folder) {
  driveMonitor().SetProvider(OpenFolderDrives(folder.toStdString(), DriveUse::FollowChanges));
}

QString UseDemoDrives() {
  DriveBackend backend = OpenDriveBackend(true, DriveUse::FollowChanges);
  driveMonitor().SetProvider(std::move(backend.provider));
  if (!backend.folder.empty()) {
    qInfo("Demo: every folder in %s is a USB drive (make or delete one to plug or pull it).",
          backend.folder.c_str());
  }
  if (!backend.demoFiles.empty()) qInfo("Demo: files to copy are in %s", backend.demoFiles.c_str());
  return QString::fromStdString(backend.demoFiles);
}

}  // namespace pellaro
