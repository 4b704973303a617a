// The system's drives for the command line on Linux: the backends follow the system through Qt
// (udisks2 over D-Bus, the mount table's monitor), so a command gets a QCoreApplication of its
// own and lets udisks2 answer before it reads the list.
#include "cli/drive_access.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

#include "platform/drives_factory.h"
#include "platform/linux/system_drives_qt.h"

namespace pellaro::cli {

namespace {

constexpr int kUdisksAnswerMs = 5000;

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pellaro";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process: the D-Bus connection it carries may be used until then.
  new QCoreApplication(argc, argv);
  // The same names as the windows use.
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvello"));
  QCoreApplication::setApplicationName(QStringLiteral("Pellaro"));
}

// The system's drives start from the mount table and move to udisks2 when it answers, which
// comes through the event loop. A command waits for that, or keeps the mount table when the
// service is too slow to answer.
void WaitUntilSettled(DriveProvider& provider) {
  auto* system = dynamic_cast<SystemDrives*>(&provider);
  if (!system) return;  // folder drives answer at once
  QEventLoop loop;
  QObject::connect(system, &SystemDrives::settled, &loop, &QEventLoop::quit);
  QTimer::singleShot(kUdisksAnswerMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

std::unique_ptr<DriveProvider> OpenSystemDrives() {
  EnsureApplication();
  std::unique_ptr<DriveProvider> provider = MakeSystemDriveProvider();
  if (!provider) throw std::runtime_error("no drive backend could be opened");
  WaitUntilSettled(*provider);
  return provider;
}

}  // namespace pellaro::cli
