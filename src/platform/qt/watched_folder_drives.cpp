// Folder drives followed through the event loop: a folder watcher for quick notice, and a slow
// look every second for what a watcher misses (a folder that did not exist yet, network folders).
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include "platform/drive_backend.h"
#include "platform/qt/watched_drives.h"
#include "platform/sim/folder_drives.h"

namespace pellaro {

namespace {
constexpr int kPollMs = 1000;

void WatchFolders(QFileSystemWatcher* watcher, FolderDrives& drives) {
  // Paths as the watcher keeps them, without a trailing separator.
  QStringList wanted;
  const QString folder = QDir::cleanPath(QString::fromStdString(drives.folder()));
  if (QFileInfo(folder).isDir()) wanted << folder;
#ifndef _WIN32
  // Windows holds a watched folder open, and a drive's folder could not go while it is: there
  // the folder of drives alone is watched, and the look every second sees a changed label.
  for (const DriveInfo& d : drives.Drives()) wanted << QDir::cleanPath(QString::fromStdString(d.root));
#endif
  // Only the difference: a folder dropped from the watch and added again could miss a change.
  QStringList gone;
  for (const QString& p : watcher->directories()) {
    if (!wanted.contains(p)) gone << p;
  }
  QStringList added;
  for (const QString& p : wanted) {
    if (!watcher->directories().contains(p)) added << p;
  }
  if (!gone.isEmpty()) watcher->removePaths(gone);
  if (!added.isEmpty()) watcher->addPaths(added);
}
}  // namespace

std::unique_ptr<DriveProvider> OpenFolderDrives(const std::string& folder, DriveUse use) {
  if (use == DriveUse::OneCommand) return std::make_unique<FolderDrives>(folder);
  auto watched = std::make_unique<WatchedDrives<FolderDrives>>(std::make_unique<FolderDrives>(folder));
  FolderDrives& drives = watched->backend();
  auto* watcher = new QFileSystemWatcher(watched->watchers());
  WatchFolders(watcher, drives);
  auto look = [watcher, &drives] {
    drives.Rescan();
    WatchFolders(watcher, drives);
  };
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watched->watchers(), look);
  auto* poll = new QTimer(watched->watchers());
  poll->setInterval(kPollMs);
  QObject::connect(poll, &QTimer::timeout, watched->watchers(), look);
  poll->start();
  return watched;
}

}  // namespace pellaro
