// The system's drives on Linux: the mount table (with its monitor descriptor in the event loop)
// from the first moment, replaced by udisks2 as soon as, and only if, that service answers on
// the system bus. Nothing here waits on the bus.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/eject_steps.h"
#include "platform/linux/mount_table_drives.h"

namespace pellaro {

class Udisks2Drives;

class SystemDrives : public QObject, public DriveProvider {
  Q_OBJECT
 public:
  // `retry` is the policy of both backends (it replaces the one in `mountTable`).
  SystemDrives(QDBusConnection bus, MountTableOptions mountTable = {}, EjectRetryPolicy retry = {},
               QObject* parent = nullptr);
  ~SystemDrives() override;

  std::vector<DriveInfo> Drives() override;
  int Eject(const std::string& root) override;

  bool UsesUdisks2() const;

 signals:
  // udisks2 answered (it is used from now on) or did not (the mount table stays).
  void settled();

 private:
  void OnUdisks2Loaded(bool answered);
  void Forward(const DriveProvider* from, VolumeEvent event, const std::string& root);
  std::shared_ptr<DriveProvider> Current() const;

  std::shared_ptr<DriveProvider> mountTable_;
  std::shared_ptr<Udisks2Drives> udisks_;
  mutable std::mutex mutex_;  // current_ is read by Eject on a worker
  std::shared_ptr<DriveProvider> current_;
  std::vector<std::shared_ptr<DriveProvider>> retired_;  // kept to the end: an ejection may still use one
};

}  // namespace pellaro
