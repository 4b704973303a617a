// Folder drives followed through the event loop: a folder watcher for quick notice, and a slow
// look every second for what a watcher misses (a folder that did not exist yet, network folders).
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include "platform/drives_factory.h"
#include "platform/sim/folder_drives.h"
#include "platform/watched_drives_qt.h"

namespace pellaro {

namespace {
constexpr int kPollMs = 1000;

void WatchFolders(QFileSystemWatcher* watcher, FolderDrives& drives) {
  QStringList wanted;
  if (QFileInfo(QString::fromStdString(drives.folder())).isDir()) wanted << QString::fromStdString(drives.folder());
  for (const DriveInfo& d : drives.Drives()) wanted << QString::fromStdString(d.root);
  const QStringList old = watcher->directories();
  if (!old.isEmpty()) watcher->removePaths(old);
  if (!wanted.isEmpty()) watcher->addPaths(wanted);
}
}  // namespace

std::unique_ptr<DriveProvider> MakeFolderDriveProvider(const std::string& folder) {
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
