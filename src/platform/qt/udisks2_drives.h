// Drives through the udisks2 service on the system bus: reads its objects once, then follows
// InterfacesAdded, InterfacesRemoved and PropertiesChanged. Linux only. The ready test touches
// each mount point, and a hung stick can hold it for minutes: it runs on a worker of its own,
// never on the thread that takes the service's signals (the window's).
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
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
  // Whether a mount point can be read (the ready test); empty: the system's access check.
  using ReadyTest = std::function<bool(const std::string& mountPoint)>;

  // Asks for the objects without waiting (the bus starts the service when it can); until the
  // answer comes the list is empty, and the drives found then are reported as arrivals.
  explicit Udisks2Drives(QDBusConnection bus, EjectRetryPolicy retry = {}, QObject* parent = nullptr,
                         ReadyTest ready = {});
  // Waits for a ready test under way a bounded time only.
  ~Udisks2Drives() override;

  // The list as of the last change the service signalled, ready test included; touches no
  // filesystem. Arrivals and removals are reported once the list holds them.
  std::vector<DriveInfo> Drives() override;

  // Unmounts every mounted filesystem of the drive (retrying while busy), then powers it off
  // (ejects optical media). Blocking calls: run it off the window's thread.
  int Eject(const std::string& root) override;

  // The first answer has come and its drives are listed.
  bool IsLoaded() const;

  // Where the port chains are looked up ("/sys"); tests point it at a fixture tree. The list is
  // made again with it, off this thread as always.
  void SetSysfsRoot(std::string root) {
    sysfsRoot_ = std::move(root);
    Changed();
  }

 signals:
  // The first answer came and is listed: `answered` false when the service is not there (or
  // failed).
  void loaded(bool answered);

 private slots:
  void OnInterfacesAdded(const QDBusMessage& message);
  void OnInterfacesRemoved(const QDBusMessage& message);
  void OnPropertiesChanged(const QDBusMessage& message);
  void OnManagedObjects(QDBusPendingCallWatcher* call);

 private:
  void Changed();  // the list is made again off this thread; Listed takes it back
  void Listed(std::vector<DriveInfo> list, std::uint64_t generation);

  struct Lister;  // the worker that makes the list; shared with it, so it outlives this object

  QDBusConnection bus_;
  EjectRetryPolicy retry_;
  mutable std::mutex mutex_;  // state_ is read by Eject on another thread, listed_ by Drives
  Udisks2State state_;
  std::vector<DriveInfo> listed_;
  bool loaded_ = false;
  std::uint64_t generation_ = 0;          // of the last state handed to the lister
  std::uint64_t answerGeneration_ = 0;    // of the state that took the first answer; 0 before
  bool answered_ = false;
  SeenRoots seen_;
  std::string sysfsRoot_ = "/sys";
  std::shared_ptr<Lister> lister_;
};

}  // namespace pellaro
