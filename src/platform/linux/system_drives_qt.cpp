// The system's drives on Linux: udisks2 when it answers on the system bus, otherwise the mount
// table, whose monitor descriptor runs in the event loop.
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/drives_factory.h"
#include "platform/linux/mount_table_drives.h"
#include "platform/linux/udisks2_drives_qt.h"
#include "platform/watched_drives_qt.h"

namespace pellaro {

namespace {
constexpr int kPollMs = 2000;  // when the kernel's monitor is not available
}

std::unique_ptr<DriveProvider> MakeSystemDriveProvider() {
  const QDBusConnection bus = QDBusConnection::systemBus();
  if (Udisks2Available(bus)) return std::make_unique<Udisks2Drives>(bus);

  auto watched = std::make_unique<WatchedDrives<MountTableDrives>>(std::make_unique<MountTableDrives>());
  MountTableDrives& table = watched->backend();
  if (table.MonitorFd() >= 0) {
    auto* notifier = new QSocketNotifier(table.MonitorFd(), QSocketNotifier::Read, watched->watchers());
    QObject::connect(notifier, &QSocketNotifier::activated, watched->watchers(),
                     [&table] { table.OnMonitorReadable(); });
  } else {
    auto* poll = new QTimer(watched->watchers());
    poll->setInterval(kPollMs);
    QObject::connect(poll, &QTimer::timeout, watched->watchers(), [&table] { table.Rescan(); });
    poll->start();
  }
  return watched;
}

}  // namespace pellaro
