// The system's drives on Windows for the windows: the drive letters, with volume arrival and
// removal from the broadcasts the event loop receives.
#include "platform/drives_factory.h"

#include <QGuiApplication>

#include "platform/watched_drives_qt.h"
#include "platform/windows/drive_provider.h"
#include "platform/windows/volume_events_qt.h"

namespace pellaro {

std::unique_ptr<DriveProvider> MakeSystemDriveProvider() {
  auto watched = std::make_unique<WatchedDrives<win::WindowsDriveProvider>>(
      std::make_unique<win::WindowsDriveProvider>());
  // The window that hears the broadcasts needs the windows' application object; a command run
  // from the command line has none and needs no events. Owned by the watchers, so it stops
  // listening before the provider goes.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    new win::WindowsVolumeEvents(watched->backend(), watched->watchers());
  }
  return watched;
}

}  // namespace pellaro
