// Drives through the udisks2 service on the system bus: reads its objects once, then follows
// InterfacesAdded, InterfacesRemoved and PropertiesChanged. Linux only.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <mutex>
#include <string>
#include <vector>

#include "platform/drive_events.h"
#include "platform/drives.h"
#include "platform/eject_steps.h"
#include "platform/linux/udisks2_model.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace pellaro {

inline constexpr const char* kUdisks2Service = "org.freedesktop.UDisks2";

class Udisks2Drives : public QObject, public DriveProvider {
  Q_OBJECT
 public:
  // Asks for the objects without waiting (the bus starts the service when it can); until the
  // answer comes the list is empty, and the drives found then are reported as arrivals.
  explicit Udisks2Drives(QDBusConnection bus, EjectRetryPolicy retry = {}, QObject* parent = nullptr);

  std::vector<DriveInfo> Drives() override;

  // Unmounts every mounted filesystem of the drive (retrying while busy), then powers it off
  // (ejects optical media). Blocking calls: run it off the window's thread.
  int Eject(const std::string& root) override;

  bool IsLoaded() const;

  // Where the port chains are looked up ("/sys"); tests point it at a fixture tree. Set it
  // before the first Drives().
  void SetSysfsRoot(std::string root) { sysfsRoot_ = std::move(root); }

 signals:
  // The first answer came: `answered` false when the service is not there (or failed).
  void loaded(bool answered);

 private slots:
  void OnInterfacesAdded(const QDBusMessage& message);
  void OnInterfacesRemoved(const QDBusMessage& message);
  void OnPropertiesChanged(const QDBusMessage& message);
  void OnManagedObjects(QDBusPendingCallWatcher* call);

 private:
  void Changed();  // recompute the list and report what came and went

  QDBusConnection bus_;
  EjectRetryPolicy retry_;
  mutable std::mutex mutex_;  // state_ is read by Eject on another thread
  Udisks2State state_;
  bool loaded_ = false;
  SeenRoots seen_;
  std::string sysfsRoot_ = "/sys";
};

}  // namespace pellaro
