// A private bus with a fake udisks2 service on it (python-dbusmock, fake_udisks2.py), for the
// tests of the udisks2 adapter.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

#include "support/temp_dir.h"

namespace pellaro::test {

class FakeUdisks2 {
 public:
  FakeUdisks2();
  ~FakeUdisks2();

  // Why the fake cannot run here ("" when it can): dbus-daemon or python3-dbusmock missing.
  static QString MissingTools();

  // Starts the bus and (unless `withService` is false) the service on it; false (with `error`)
  // when either did not come up.
  bool Start(QString& error, bool withService = true);

  QDBusConnection bus() const { return bus_; }
  // The private bus's address, for a program started as a child (DBUS_SYSTEM_BUS_ADDRESS).
  const QString& address() const { return address_; }

  // Remote control of the fake (methods of fake_udisks2.py).
  QString AddDrive(const QString& name, bool removable, const QString& connectionBus,
                   const QStringList& media = {});
  QString AddFilesystem(const QString& name, const QString& drive, const QString& label,
                        const QString& mountPoint, const QString& kind = {});
  void SetMountPoint(const QString& name, const QString& mountPoint);
  // Sets (and signals) properties of one interface of an object: a drive's Serial and Size, a
  // block's IdType and DeviceNumber. Numbers the service sends as 't' are given as qulonglong.
  void SetProperties(const QString& path, const QString& interface, const QVariantMap& properties);
  void FailUnmount(const QString& name, const QString& errorName, int times);
  void Remove(const QString& path);

  // How often a method of one object was called.
  int Calls(const QString& objectPath, const QString& method);

 private:
  QVariant Mock(const QString& path, const QString& method, const QVariantList& args);

  TempDir dir_;
  QProcess daemon_;
  QProcess service_;
  QString address_;
  QString connectionName_;
  QDBusConnection bus_{QString()};
};

}  // namespace pellaro::test
