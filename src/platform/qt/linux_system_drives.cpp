// The system's drives on Linux: the mount table at once, udisks2 once it answers.
#include "platform/qt/linux_system_drives.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/drive_backend.h"
#include "platform/drive_events.h"
#include "platform/qt/udisks2_drives.h"
#include "platform/qt/watched_drives.h"

namespace pellaro {

namespace {

constexpr int kPollMs = 2000;  // when the kernel's monitor is not available

std::shared_ptr<WatchedDrives<MountTableDrives>> WatchedMountTable(MountTableOptions options) {
  auto watched = std::make_shared<WatchedDrives<MountTableDrives>>(std::make_unique<MountTableDrives>(std::move(options)));
  MountTableDrives& table = watched->backend();
  if (table.MonitorFd() >= 0) {
    auto* notifier = new QSocketNotifier(table.MonitorFd(), QSocketNotifier::Read, watched->watchers());
    QObject::connect(notifier, &QSocketNotifier::activated, watched->watchers(), [&table] { table.OnMonitorReadable(); });
  } else {
    auto* poll = new QTimer(watched->watchers());
    poll->setInterval(kPollMs);
    QObject::connect(poll, &QTimer::timeout, watched->watchers(), [&table] { table.Rescan(); });
    poll->start();
  }
  return watched;
}

}  // namespace

SystemDrives::SystemDrives(QDBusConnection bus, MountTableOptions mountTable, EjectRetryPolicy retry, QObject* parent)
    : QObject(parent) {
  mountTable.retry = retry;
  mountTable_ = WatchedMountTable(std::move(mountTable));
  current_ = mountTable_;  // no worker yet: no lock needed
  mountTable_->SetListener([this](VolumeEvent e, const std::string& root) { Forward(mountTable_.get(), e, root); });
  if (bus.isConnected()) {
    udisks_ = std::make_shared<Udisks2Drives>(bus, retry);
    udisks_->SetListener([this](VolumeEvent e, const std::string& root) { Forward(udisks_.get(), e, root); });
    connect(udisks_.get(), &Udisks2Drives::loaded, this, &SystemDrives::OnUdisks2Loaded);
  } else {
    QTimer::singleShot(0, this, &SystemDrives::settled);
  }
}

SystemDrives::~SystemDrives() {
  if (mountTable_) mountTable_->SetListener({});
  if (udisks_) udisks_->SetListener({});
}

std::shared_ptr<DriveProvider> SystemDrives::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

bool SystemDrives::UsesUdisks2() const { return udisks_ && Current() == udisks_; }

void SystemDrives::Forward(const DriveProvider* from, VolumeEvent event, const std::string& root) {
  if (from == Current().get()) Notify(event, root);
}

void SystemDrives::OnUdisks2Loaded(bool answered) {
  if (!answered) {
    // No service: its signals will not come, and the object is not needed.
    udisks_->SetListener({});
    retired_.push_back(udisks_);
    udisks_.reset();
    emit settled();
    return;
  }
  // Only what the two views disagree on counts as coming or going.
  SeenRoots seen;
  seen.Remember(Current()->Drives());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = udisks_;
  }
  static_cast<WatchedDrives<MountTableDrives>*>(mountTable_.get())->StopWatching();
  mountTable_->SetListener({});
  for (const DriveChange& c : seen.Update(udisks_->Drives())) Notify(c.event, c.root);
  emit settled();
}

std::vector<DriveInfo> SystemDrives::Drives() { return Current()->Drives(); }

int SystemDrives::Eject(const std::string& root) {
  // On a worker: the backend it starts with lives on (members and retired_) until this object goes.
  return Current()->Eject(root);
}

namespace {

constexpr int kUdisksAnswerMs = 5000;

// A command has no application object of its own; the backends need one for D-Bus and timers.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pellaro";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process: the D-Bus connection it carries may be used until then.
  new QCoreApplication(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvello"));
  QCoreApplication::setApplicationName(QStringLiteral("Pellaro"));
}

// The list starts from the mount table and moves to udisks2 when it answers, which comes through
// the event loop. A command waits for that, or keeps the mount table when the service is slow.
void WaitUntilSettled(SystemDrives& system) {
  QEventLoop loop;
  QObject::connect(&system, &SystemDrives::settled, &loop, &QEventLoop::quit);
  QTimer::singleShot(kUdisksAnswerMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

std::unique_ptr<DriveProvider> OpenSystemDrives(DriveUse use) {
  if (use == DriveUse::OneCommand) EnsureApplication();
  auto drives = std::make_unique<SystemDrives>(QDBusConnection::systemBus());
  if (use == DriveUse::OneCommand) WaitUntilSettled(*drives);
  return drives;
}

}  // namespace pellaro
