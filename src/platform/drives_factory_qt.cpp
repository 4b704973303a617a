// Picking the drive backend for this run of the program.
#include "platform/drives_factory.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

#include "platform/sim/folder_drives.h"

namespace pellaro {

DriveBackend MakeDriveBackend(bool demo) {
  DriveBackend backend;
  const char* named = std::getenv(kFolderDrivesEnv);
  // An empty value counts as unset. The variable is checked before `demo`, so --demo with the
  // variable set uses the named folder and leaves demoFiles empty.
  if (named && *named) {
    backend.folder = named;
  } else if (demo) {
    const QString base = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                             .filePath(QStringLiteral("demo"));
    DemoFolders made;
    // When the demo folders cannot be prepared, `folder` stays empty and the run falls back to the
    // system's drives, even with --demo.
    if (PrepareDemoFolders(QDir::toNativeSeparators(base).toStdString(), made)) {
      backend.folder = made.drives;
      backend.demoFiles = made.files;
    }
  }
  if (!backend.folder.empty()) {
    backend.provider = MakeFolderDriveProvider(backend.folder);
  } else {
    backend.provider = MakeSystemDriveProvider();
  }
  return backend;
}

}  // namespace pellaro
