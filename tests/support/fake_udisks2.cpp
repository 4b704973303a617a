// A private bus with a fake udisks2 service on it.
#include "support/fake_udisks2.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUuid>

#include "support/gui_fixture.h"

namespace pellaro::test {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A session-style bus that lets anyone own any name: the fake claims udisks2's.
const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}  // namespace

FakeUdisks2::FakeUdisks2() = default;

// Clears the named connection first, then stops the service before the daemon whose bus it runs
// on. Each process that is still running gets a polite stop, then up to 5 s to end, then a kill
// and another 5 s wait. A process that was never started is skipped by the state check.
FakeUdisks2::~FakeUdisks2() {
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  for (QProcess* p : {&service_, &daemon_}) {
    if (p->state() != QProcess::NotRunning) {
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }
}

// Checks run in order and the first missing tool is the one reported; an empty string means all
// are present. A probe that takes over 30 s, or exits non-zero, counts as dbusmock missing.
QString FakeUdisks2::MissingTools() {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return QStringLiteral("no dbus-daemon");
  if (!QFile::exists(kPython)) return QStringLiteral("no /usr/bin/python3");
  QProcess probe;
  probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return QStringLiteral("python3-dbusmock is not installed");
  return {};
}

// The daemon is told to print its address on stdout, so the first line it writes is the address to
// connect to.
bool FakeUdisks2::Start(QString& error, bool withService) {
  const QString config = QString::fromStdString(dir_ / "bus.conf");
  {
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
      error = QStringLiteral("cannot write the bus configuration");
      return false;
    }
    // `%1` becomes the scratch folder, so the bus socket lives in `dir_` and goes away with it.
    f.write(QString::fromLatin1(kBusConfig).arg(QString::fromStdString(dir_.path())).toUtf8());
  }
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  // The wait also ends when the daemon exits, so the second `canReadLine()` tells a daemon that is
  // up from one that died.
  if (!WaitFor([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }, 30000) ||
      !daemon_.canReadLine()) {
    error = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
    return false;
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  // A fresh UUID makes the connection name unique to this object, which the destructor relies on
  // to disconnect only its own bus.
  connectionName_ = QStringLiteral("fake-udisks2-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bus_ = QDBusConnection::connectToBus(address_, connectionName_);
  if (!bus_.isConnected()) {
    error = QStringLiteral("cannot connect to the private bus: ") + bus_.lastError().message();
    return false;
  }
  // Without the service the test gets a bare private bus.
  if (!withService) return true;

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The service's system bus is the private bus, so what it registers there is reached through
  // `bus_`.
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
  service_.setProcessEnvironment(env);
  // The service's error output goes straight to the test's stderr, where its startup failures can
  // be seen.
  service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service_.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                           QStringLiteral(PELLARO_FAKE_UDISKS2_TEMPLATE)});

  // Up once it answers for its objects (the name is taken before the template has loaded).
  const bool up = WaitFor(
      [&] {
        // A service that exited ends the wait early; the check after the wait turns that into a
        // failure.
        if (service_.state() == QProcess::NotRunning) return true;
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), kRoot,
                                                                 kMock, QStringLiteral("GetCalls"));
        // Each probe blocks for up to 2 s, within the 60 s overall limit.
        return bus_.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
      },
      60000);
  if (!up || service_.state() == QProcess::NotRunning) {
    error = QStringLiteral("the fake udisks2 service did not come up");
    return false;
  }
  return true;
}

// Sends every control call to the fake's name on the mock interface. A call that gets no reply
// adds a non-fatal test failure and returns an invalid QVariant, so the `toString()` callers get
// an empty string. Only the first reply argument is returned.
QVariant FakeUdisks2::Mock(const QString& path, const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), path, kMock, method);
  call.setArguments(args);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, 20000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return {};
  }
  return reply.arguments().value(0);
}

QString FakeUdisks2::AddDrive(const QString& name, bool removable, const QString& connectionBus,
                              const QStringList& media) {
  return Mock(kRoot, QStringLiteral("AddDrive"), {name, removable, connectionBus, media}).toString();
}

QString FakeUdisks2::AddFilesystem(const QString& name, const QString& drive, const QString& label,
                                   const QString& mountPoint, const QString& kind) {
  return Mock(kRoot, QStringLiteral("AddFilesystem"), {name, drive, label, mountPoint, kind}).toString();
}

void FakeUdisks2::SetMountPoint(const QString& name, const QString& mountPoint) {
  Mock(kRoot, QStringLiteral("SetMountPoint"), {name, mountPoint});
}

void FakeUdisks2::SetProperties(const QString& path, const QString& interface, const QVariantMap& properties) {
  Mock(kRoot, QStringLiteral("SetProperties"), {path, interface, properties});
}

void FakeUdisks2::FailUnmount(const QString& name, const QString& errorName, int times) {
  Mock(kRoot, QStringLiteral("FailUnmount"), {name, errorName, times});
}

void FakeUdisks2::Remove(const QString& path) { Mock(kRoot, QStringLiteral("Remove"), {path}); }

// The call log is asked of the object itself, not of the root.
int FakeUdisks2::Calls(const QString& objectPath, const QString& method) {
  const QVariant calls = Mock(objectPath, QStringLiteral("GetMethodCalls"), {method});
  // a(tav): count the entries without unpacking them
  const QDBusArgument arg = calls.value<QDBusArgument>();
  int n = 0;
  arg.beginArray();
  while (!arg.atEnd()) {
    arg.beginStructure();
    // Both fields of each entry are read even though they are unused, because reading them is what
    // moves the argument past the entry.
    qulonglong when = 0;
    arg >> when;
    QVariantList args;
    arg >> args;
    arg.endStructure();
    ++n;
  }
  arg.endArray();
  return n;
}

}  // namespace pellaro::test
