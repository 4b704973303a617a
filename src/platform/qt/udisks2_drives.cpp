// Drives through the udisks2 service on the system bus.
#include "platform/qt/udisks2_drives.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QVariantMap>

#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>

#include "platform/linux/block_devices.h"


namespace pellaro {

namespace {

// Change signals are subscribed at this object manager path, and the initial GetManagedObjects
// call is sent here too.
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kLoop = QStringLiteral("org.freedesktop.UDisks2.Loop");

constexpr int kUnmountTimeoutMs = 120000;  // flushing a slow stick's write cache takes a while
constexpr int kPowerOffTimeoutMs = 30000;

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Builds the service name from the header's constant on each call, so the bus subscriptions, the
// object query and the eject calls all name the same service.
QString ServiceName() { return QString::fromLatin1(kUdisks2Service); }

// Byte strings on the bus end in a NUL that is not part of the path.
std::string FromBytes(QByteArray bytes) {
  while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
  // All trailing NULs go, so "/media/x" followed by two NULs becomes "/media/x", and a buffer of
  // NULs alone becomes empty.
  return bytes.toStdString();
}

// MountPoints is a list of byte strings. When it still arrives marshalled, as a QDBusArgument, it
// is read out of that; otherwise the value is taken as a plain list. Each entry loses its trailing
// NULs.
std::vector<std::string> ByteStrings(const QVariant& value) {
  QList<QByteArray> list;
  if (value.canConvert<QDBusArgument>()) {
    value.value<QDBusArgument>() >> list;
  } else {
    list = value.value<QList<QByteArray>>();
  }
  std::vector<std::string> out;
  for (const QByteArray& b : list) out.push_back(FromBytes(b));
  return out;
}

// A value that holds no object path gives an empty path. It is read as "/", the path udisks2 uses
// for "no object", so both cases compare the same.
std::string ObjectPath(const QVariant& value) {
  const QString path = value.value<QDBusObjectPath>().path();
  return path.isEmpty() ? std::string("/") : path.toStdString();
}

// The changed-properties dictionary may come still marshalled as a QDBusArgument, and then it is
// demarshalled. Any other value goes through the variant's own map conversion.
QVariantMap ToMap(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
  }
  return value.toMap();
}

// Only keys that are present overwrite a field. A PropertiesChanged that carries only IdLabel
// therefore leaves the drive, type and device number as they were.
void ApplyBlock(Udisks2Block& b, const QVariantMap& p) {
  if (p.contains(QStringLiteral("Drive"))) b.drive = ObjectPath(p.value(QStringLiteral("Drive")));
  if (p.contains(QStringLiteral("CryptoBackingDevice"))) {
    b.cryptoBackingDevice = ObjectPath(p.value(QStringLiteral("CryptoBackingDevice")));
  }
  if (p.contains(QStringLiteral("IdLabel"))) b.label = p.value(QStringLiteral("IdLabel")).toString().toStdString();
  if (p.contains(QStringLiteral("HintIgnore"))) b.hintIgnore = p.value(QStringLiteral("HintIgnore")).toBool();
  if (p.contains(QStringLiteral("IdType"))) b.idType = p.value(QStringLiteral("IdType")).toString().toStdString();
  if (p.contains(QStringLiteral("DeviceNumber"))) {
    b.deviceNumber = p.value(QStringLiteral("DeviceNumber")).toULongLong();
  }
}

void ApplyFilesystem(Udisks2Block& b, const QVariantMap& p) {
  // The whole list is replaced, so an empty MountPoints marks the filesystem as not mounted.
  if (p.contains(QStringLiteral("MountPoints"))) b.mountPoints = ByteStrings(p.value(QStringLiteral("MountPoints")));
}

void ApplyDrive(Udisks2Drive& d, const QVariantMap& p) {
  if (p.contains(QStringLiteral("Removable"))) d.removable = p.value(QStringLiteral("Removable")).toBool();
  if (p.contains(QStringLiteral("ConnectionBus"))) {
    d.connectionBus = p.value(QStringLiteral("ConnectionBus")).toString().toStdString();
  }
  if (p.contains(QStringLiteral("Optical"))) d.optical = p.value(QStringLiteral("Optical")).toBool();
  if (p.contains(QStringLiteral("Serial"))) d.serial = p.value(QStringLiteral("Serial")).toString().toStdString();
  if (p.contains(QStringLiteral("Size"))) d.size = p.value(QStringLiteral("Size")).toULongLong();
  if (p.contains(QStringLiteral("MediaCompatibility"))) {
    // Cleared before refilling, so a new value replaces the old list instead of adding to it.
    d.mediaCompatibility.clear();
    for (const QString& m : p.value(QStringLiteral("MediaCompatibility")).toStringList()) {
      d.mediaCompatibility.push_back(m.toStdString());
    }
  }
}

// operator[] creates the entry for a path the first time it is seen. The Block, Filesystem and
// Loop interfaces of one path merge into a single Udisks2Block, while Drive objects go to their
// own map. Any other interface is ignored.
void ApplyInterfaces(Udisks2State& state, const std::string& path, const InterfaceMap& interfaces) {
  for (auto it = interfaces.begin(); it != interfaces.end(); ++it) {
    if (it.key() == kBlock) {
      ApplyBlock(state.blocks[path], it.value());
    } else if (it.key() == kFilesystem) {
      Udisks2Block& b = state.blocks[path];
      b.hasFilesystem = true;
      ApplyFilesystem(b, it.value());
    } else if (it.key() == kLoop) {
      state.blocks[path].isLoop = true;
    } else if (it.key() == kDrive) {
      ApplyDrive(state.drives[path], it.value());
    }
  }
}

// Needs both read and search permission on the mount point. access() checks this against the
// process's real user and group.
bool Readable(const std::string& mountPoint) { return access(mountPoint.c_str(), R_OK | X_OK) == 0; }

// Maps the reply of an Unmount call to an outcome. NotMounted, and an object or method that no
// longer exists, count as Gone because nothing is left mounted there. The NotAuthorized test uses
// a prefix, so longer error names that begin with it also give NoRight.
UnmountOutcome OutcomeOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return UnmountOutcome::Done;
  const QString name = reply.errorName();
  if (name == QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy")) return UnmountOutcome::Busy;
  if (name == QStringLiteral("org.freedesktop.UDisks2.Error.NotMounted") ||
      name == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
      name == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
    return UnmountOutcome::Gone;
  }
  if (name.startsWith(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized"))) return UnmountOutcome::NoRight;
  // Older services word a busy target only in the message.
  if (reply.errorMessage().contains(QStringLiteral("busy"), Qt::CaseInsensitive)) return UnmountOutcome::Busy;
  // Any other error name whose message does not mention "busy" ends as Failed.
  return UnmountOutcome::Failed;
}

// How long the adapter, when it goes, waits for a ready test under way.
constexpr std::chrono::milliseconds kListerWait{1000};

}  // namespace

// One worker per adapter: it takes the newest state (changes that come while it tests are
// folded into one), tests the mount points, and posts the list back to the adapter's thread.
struct Udisks2Drives::Lister {
  // Guards owner, pending, quit and exited, which the worker and the adapter's thread both touch.
  std::mutex mutex;
  std::condition_variable cv;
  Udisks2Drives* owner = nullptr;  // null once the adapter has gone
  ReadyTest ready;
  struct Pending {
    Udisks2State state;
    // Set from the adapter's counter when the state is handed over, and passed back with the list,
    // so Listed can tell which state a list came from.
    std::uint64_t generation;
    std::string sysfsRoot;
  };
  // Holds at most one state. Changed overwrites it, so states that arrive while a test runs are
  // dropped in favour of the newest.
  std::optional<Pending> pending;
  bool quit = false;
  // Set by the worker as it leaves Loop, so the destructor can tell whether join() would return at
  // once.
  bool exited = false;
  std::thread thread;

  // Takes the shared pointer by reference from the thread's own copy, so the Lister stays alive
  // even when the adapter is gone and the thread was detached.
  static void Loop(const std::shared_ptr<Lister>& self) {
    std::unique_lock<std::mutex> lock(self->mutex);
    for (;;) {
      // quit is checked first, so a state still pending at shutdown is never listed.
      self->cv.wait(lock, [&] { return self->quit || self->pending; });
      if (self->quit) break;
      Pending next = std::move(*self->pending);
      self->pending.reset();
      // The lock is released for the slow part, so Changed on the adapter's thread never waits for
      // a ready test.
      lock.unlock();
      // The ready test, the port chain and the free space all touch the filesystem.
      Udisks2Probes probes;
      probes.readable = self->ready;
      // The service does not name the USB port; sysfs does, by the block's device number.
      probes.portPath = [root = next.sysfsRoot](std::uint64_t number) {
        const auto devno = static_cast<dev_t>(number);
        return DescribeBlockDevice(root, major(devno), minor(devno), {}).portPath;
      };
      probes.freeBytes = FreeBytesAt;
      std::vector<DriveInfo> list = ListUdisks2Drives(next.state, probes);
      const std::uint64_t generation = next.generation;
      // Relocked before reading owner, so this check and the destructor's clearing of owner cannot
      // interleave.
      lock.lock();
      if (self->owner) {
        // Posted while the lock is held, and only while owner is set. A call already queued is
        // dropped by Qt if its context object is destroyed before the call runs.
        QMetaObject::invokeMethod(
            self->owner,
            [owner = self->owner, list = std::move(list), generation]() mutable {
              owner->Listed(std::move(list), generation);
            },
            Qt::QueuedConnection);
      }
    }
    // Still under the lock taken back before the break, so the destructor's wait sees exited
    // together with the notification.
    self->exited = true;
    self->cv.notify_all();
  }
};

// The worker starts before any signal is subscribed, so the first Changed already has a thread to
// hand its state to.
Udisks2Drives::Udisks2Drives(QDBusConnection bus, EjectRetryPolicy retry, QObject* parent, ReadyTest ready)
    : QObject(parent), bus_(std::move(bus)), retry_(retry), lister_(std::make_shared<Lister>()) {
  lister_->owner = this;
  lister_->ready = ready ? std::move(ready) : ReadyTest(Readable);
  // The thread's lambda holds its own copy of the shared pointer.
  lister_->thread = std::thread([lister = lister_] { Lister::Loop(lister); });
  // Follow the changes before asking for the objects, so that none falls in between.
  bus_.connect(ServiceName(), kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(OnInterfacesAdded(QDBusMessage)));
  bus_.connect(ServiceName(), kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(OnInterfacesRemoved(QDBusMessage)));
  // An empty path subscribes to PropertiesChanged from every object of the service, not only the
  // manager.
  bus_.connect(ServiceName(), QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(OnPropertiesChanged(QDBusMessage)));
  const QDBusMessage call =
      QDBusMessage::createMethodCall(ServiceName(), kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
  // The watcher is parented to this adapter, so if the adapter is deleted before the reply comes,
  // the watcher goes with it and OnManagedObjects is not called.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &Udisks2Drives::OnManagedObjects);
}

// Clears owner and sets quit under the lister's lock, so no list is posted after this point. It
// then waits at most kListerWait: a ready test blocked on a hung stick makes wait_for return false
// after one second.
Udisks2Drives::~Udisks2Drives() {
  std::unique_lock<std::mutex> lock(lister_->mutex);
  lister_->owner = nullptr;
  lister_->quit = true;
  lister_->cv.notify_all();
  const bool exited = lister_->cv.wait_for(lock, kListerWait, [&] { return lister_->exited; });
  lock.unlock();
  if (exited) {
    lister_->thread.join();
  } else {
    // Stuck in the kernel on a hung stick: it cannot be joined. It touches only the lister it
    // shares, and posts nothing once the owner is gone.
    lister_->thread.detach();
  }
}

bool Udisks2Drives::IsLoaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_;
}

// deleteLater is used because the watcher is the sender of this call. On an error reply, or a
// reply with no arguments, fresh stays empty, so the list becomes empty and loaded(false) follows.
void Udisks2Drives::OnManagedObjects(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusMessage reply = call->reply();
  Udisks2State fresh;
  const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
  if (answered) {
    ManagedObjects objects;
    reply.arguments().at(0).value<QDBusArgument>() >> objects;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      ApplyInterfaces(fresh, it.key().path().toStdString(), it.value());
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The answer already holds every change signalled before it was sent.
    state_ = std::move(fresh);
  }
  // Written on this thread before Changed, and read by Listed, which also runs on this thread.
  answered_ = answered;
  Changed();
  // Taken after Changed has incremented generation_, so it is at least 1. For example, three
  // signals before the answer use generations 1 to 3, and the answer uses 4. Only a list built
  // from generation 4 or later marks the adapter as loaded.
  answerGeneration_ = generation_;
}

// The arguments are the object path and its interfaces with their properties. A message with fewer
// than two arguments is ignored. The properties merge into any entry already held for that path.
void Udisks2Drives::OnInterfacesAdded(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  InterfaceMap interfaces;
  args.at(1).value<QDBusArgument>() >> interfaces;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ApplyInterfaces(state_, args.at(0).value<QDBusObjectPath>().path().toStdString(), interfaces);
  }
  Changed();
}

// Removing Block drops the whole block entry. Removing Filesystem or Loop only clears those parts
// of an entry that remains. Removing Drive erases the drive entry with the same path.
void Udisks2Drives::OnInterfacesRemoved(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const std::string path = args.at(0).value<QDBusObjectPath>().path().toStdString();
  const QStringList interfaces = args.at(1).toStringList();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (interfaces.contains(kBlock)) {
      state_.blocks.erase(path);
    } else if (auto b = state_.blocks.find(path); b != state_.blocks.end()) {
      if (interfaces.contains(kFilesystem)) {
        b->second.hasFilesystem = false;
        b->second.mountPoints.clear();
      }
      if (interfaces.contains(kLoop)) b->second.isLoop = false;
    }
    if (interfaces.contains(kDrive)) state_.drives.erase(path);
  }
  Changed();
}

// The arguments are the interface, the changed properties, and an invalidated list that is not
// read. A change for an object that is not yet known, or for any other interface, returns early
// without calling Changed, because only InterfacesAdded or the first answer create entries.
void Udisks2Drives::OnPropertiesChanged(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const QString interface = args.at(0).toString();
  const QVariantMap changed = ToMap(args.at(1));
  const std::string path = message.path().toStdString();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (interface == kBlock || interface == kFilesystem) {
      auto b = state_.blocks.find(path);
      if (b == state_.blocks.end()) return;
      if (interface == kBlock) {
        ApplyBlock(b->second, changed);
      } else {
        ApplyFilesystem(b->second, changed);
      }
    } else if (interface == kDrive) {
      auto d = state_.drives.find(path);
      if (d == state_.drives.end()) return;
      ApplyDrive(d->second, changed);
    } else {
      return;
    }
  }
  Changed();
}

// Copies the state under mutex_ and only then takes the lister's lock, so the two locks are never
// held together here. The generation is incremented as the copy is handed over, replacing any
// state still pending.
void Udisks2Drives::Changed() {
  Udisks2State copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    copy = state_;
  }
  std::lock_guard<std::mutex> lock(lister_->mutex);
  lister_->pending = Lister::Pending{std::move(copy), ++generation_, sysfsRoot_};
  lister_->cv.notify_all();
}

// Runs on the adapter's thread through the queued call. Events are sent after mutex_ is released,
// so a listener that calls Drives does not deadlock. loaded is emitted once only, guarded by
// loaded_.
void Udisks2Drives::Listed(std::vector<DriveInfo> list, std::uint64_t generation) {
  bool nowLoaded = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listed_ = list;
    // answerGeneration_ is 0 until the first answer is in, so lists made from signals that came
    // before the answer never set loaded.
    if (!loaded_ && answerGeneration_ != 0 && generation >= answerGeneration_) nowLoaded = loaded_ = true;
  }
  for (const DriveChange& c : seen_.Update(list)) Notify(c.event, c.root);
  if (nowLoaded) emit loaded(answered_);
}

std::vector<DriveInfo> Udisks2Drives::Drives() {
  std::lock_guard<std::mutex> lock(mutex_);
  return listed_;
}

// Plans from the state under mutex_, then makes every bus call with no lock held, since each call
// can block for minutes. A nonzero refusal is returned unchanged.
int Udisks2Drives::Eject(const std::string& root) {
  Udisks2EjectPlan plan;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plan = PlanUdisks2Eject(state_, root);
  }
  if (plan.refusal != 0) return plan.refusal;
  std::vector<std::string> mountPoints;
  for (const auto& u : plan.unmounts) mountPoints.push_back(u.mountPoint);
  // Finds the block object for a mount point in the plan. If two entries share a mount point, the
  // last one wins.
  auto unmount = [&](const std::string& mountPoint) {
    QString block;
    for (const auto& u : plan.unmounts) {
      if (u.mountPoint == mountPoint) block = QString::fromStdString(u.block);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), block, kFilesystem, QStringLiteral("Unmount"));
    call << QVariantMap();
    // Lets the authorization service ask the user instead of refusing outright.
    call.setInteractiveAuthorizationAllowed(true);
    return OutcomeOf(bus_.call(call, QDBus::Block, kUnmountTimeoutMs));
  };
  // Calls Eject for optical media and PowerOff otherwise. Its reply is not examined.
  auto powerOff = [&] {
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), QString::fromStdString(plan.drive), kDrive,
                                                       plan.optical ? QStringLiteral("Eject") : QStringLiteral("PowerOff"));
    call << QVariantMap();
    call.setInteractiveAuthorizationAllowed(true);
    bus_.call(call, QDBus::Block, kPowerOffTimeoutMs);  // the filesystems are safe already
  };
  // UnmountAndPowerOff runs the unmounts, retrying busy ones as retry_ allows, then the power-off
  // step.
  return UnmountAndPowerOff(mountPoints, unmount, powerOff, retry_);
}

}  // namespace pellaro
