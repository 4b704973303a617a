// The system's drives on Windows for the windows: the drive letters, with volume arrival and
// removal from the broadcasts the event loop receives.
#include "platform/drive_backend.h"

#include <QGuiApplication>

#include "platform/qt/watched_drives.h"
#include "platform/qt/windows_volume_events.h"
#include "platform/windows/drive_provider.h"

namespace pellaro {

std::unique_ptr<DriveProvider> OpenSystemDrives(DriveUse use) {
  // A command reads the letters when it needs them: no broadcasts to listen to.
  if (use == DriveUse::OneCommand) return std::make_unique<win::WindowsDriveProvider>();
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
